#pragma once

#include <QFont>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <vector>

#include "GridText.h"
#include "platform/ui/Units.h"

class ListHost;
class NewVScroll;
class QTimer;

// The drawn one-column pick list: one row label per visible row position, the program's own
// scroll bar at the right edge (outside the control while every item fits), and one current
// row shown in the highlight colours. Hovering over a row makes it current, a click raises
// Click, the arrow and page keys move the current row, a letter jumps to the next item that
// begins with it, and the wheel scrolls only while the pointer is over the list and the host
// window (ListHost) is active.
//
// Rows are numbered from 1; Row 0 means no current row. The scroll bar's value is the current
// row minus 1. Events reach the host before the write that raised them returns.
class NewListBox : public QWidget {
    Q_OBJECT
    // The colour themes recolour the program's own controls through this property.
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)

public:
    using OleColor = platform::ui::OleColor;

    static constexpr OleColor kDefaultListColor = 0x00C0C0C0;
    static constexpr int kLabelHeight = 195;
    static constexpr int kPitch3D = 210;
    static constexpr int kPitchFlat = 195;
    static constexpr int kHoverInterval = 100;

    explicit NewListBox(QWidget* parent = nullptr);
    ~NewListBox() override;

    // A negative count is taken as 0.
    int Rows() const { return m_rows; }
    void setRows(int rows);
    int ListCount() const { return m_rows; }

    int Row() const { return m_row; }
    void setRow(int row);
    int ListIndex() const { return m_row - 1; }
    void setListIndex(int index);

    // 0 left, 1 right, 2 centre; with 0 every item is stored with one leading blank.
    int ColAlignment() const { return m_colAlignment; }
    void setColAlignment(int alignment);

    QString CellData(int rowNumber) const;
    void setCellData(int rowNumber, const QVariant& value);

    // Writing Enabled is QWidget::setEnabled.
    bool Enabled() const { return isEnabled(); }

    // -1 stands for &H00C0C0C0. Reading gives the colour last assigned while ModifyColor was
    // on, else the list colour.
    OleColor BackColor() const { return m_modifyColor ? m_baseColor : m_listColor; }
    void setBackColor(OleColor color);
    // Takes effect at the next BackColor assignment.
    bool ModifyColor() const { return m_modifyColor; }
    void setModifyColor(bool modify);

    bool Show3D() const { return m_show3D; }
    void setShow3D(bool show3D);
    bool MouseWheel() const { return m_mouseWheel; }
    void setMouseWheel(bool on);

    QWidget* hWnd() { return this; }

    void AddItem(const QString& itemText);
    // Adds the items in order, as AddItem does for each, with the rows counted and the scroll
    // bar laid out once: a host that gathers many items at a time has the list measure and
    // paint only the rows in sight once for all of them.
    void AddItems(const QStringList& itemTexts);
    void Clear();
    void HighlightCurrentRow();

    // The host window whose ItsActivated allows the wheel; by default the window the list is
    // on, when it implements ListHost.
    ListHost* MyParent() const;
    void setMyParent(ListHost* host);

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // The drawn state, for hosts and tests.
    int TopIndex() const { return m_topIndex; }
    int BottomIndex() const { return m_bottomIndex; }
    int VisibleRows() const { return m_visibleRows; }
    int LabelsInUse() const { return m_labelsInUse; }
    OleColor ListColor() const { return m_listColor; }
    OleColor HighlightColor() const { return m_highlightColor; }
    NewVScroll* VScroll() const { return m_vscroll; }
    // The scroll bar's left edge in the list's client twips.
    int ScrollBarLeft() const { return m_scrollBarLeft; }
    // Caption shown by row label k (0-based position), and whether it shows the current row.
    QString LabelCaption(int k) const;
    bool LabelHighlighted(int k) const;
    bool LabelVisible(int k) const;
    // The rows' texts as drawn, for the window report.
    controls::gridtext::ShownTexts ShownTexts() const;
    QTimer* Timer1() const { return m_timer1; }

Q_SIGNALS:
    void Click();
    void DblClick();
    void KeyUp(int KeyCode, int Shift);
    void KeyDown(int KeyCode, int Shift);
    void RowChange();
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct RowLabel {
        bool loaded = false;
        bool visible = false;
        QString caption;
        QString text; // the item the caption is cut from
        int top = 0;
        int left = 0;
        int width = 0;
        OleColor back = 0;
        OleColor fore = 0;
        int alignment = 0;
    };

    void UserControlResize();
    void layOutScrollBar();
    void computeBottomIndex();
    void AdjustRows();
    void setUpLabel(int k);
    void RepaintVisibleRows();
    void FitCaption(int k, const QString& text);
    void paintLabel(int k, bool current);
    QString drawnCaption(const RowLabel& label) const;
    void HoverCheck();
    void VScroll_Change(int scrollValue);
    // Returns whether the key moved (or could have moved) the current row.
    bool VScroll_KeyDown(int keyCode, int shift);
    void TypeAhead(int keyCode);

    int pitch() const { return m_show3D ? kPitch3D : kPitchFlat; }
    int borderPixels() const { return m_show3D ? 2 : 1; }
    int widthTwips() const;
    int heightTwips() const;
    // The row label under a point in widget pixels, or -1.
    int labelAt(const QPoint& pos) const;
    QRect labelRect(int k) const;

    QStringList m_items {QString()};
    int m_rows = 0;
    int m_prevRows = 0;
    int m_row = 1;
    int m_topIndex = 0;
    int m_bottomIndex = 0;
    int m_visibleRows = 0;
    int m_labelsInUse = 0;
    OleColor m_listColor = kDefaultListColor;
    OleColor m_highlightColor = 0;
    OleColor m_baseColor = kDefaultListColor;
    bool m_mouseWheel = false;
    bool m_modifyColor = true;
    bool m_show3D = true;
    int m_colAlignment = 0;
    int m_scrollBarLeft = 0;
    int m_pressedLabel = -1;
    bool m_inResize = false;
    bool m_settingScrollValue = false;

    std::vector<RowLabel> m_labels;
    NewVScroll* m_vscroll;
    QTimer* m_timer1;
    ListHost* m_host = nullptr;
};
