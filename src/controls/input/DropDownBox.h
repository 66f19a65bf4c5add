#pragma once

#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include "platform/ui/Units.h"

class DropDownWindow;
class PushButton;

// What the combo box (NewComboBox) and the genre picker (MusicStyleList) share: a flat box
// 285 twips high showing the chosen item's text in a label at (15, 15) that is as wide as its
// text plus 30 twips (0 when empty), an arrow button of our own drawing that opens and closes
// a drop-down window, the keys that move the choice (on key release), and a focus look switched
// by a 100 ms poll (Timer2).
//
// The shown text follows one rule: the label is emptied, then given the new text, and Change is
// raised only when that text is not empty and differs from the one shown before, so the host's
// handler already sees the new ListIndex and Text.
//
// ShowList opens the drop-down and returns only when it has closed: it waits in a nested event
// loop that ends on the window's Closed, then takes the index handed back. A second request while
// a list of the kind is open closes that list instead. Positions are twips.
class DropDownBox : public QWidget {
    Q_OBJECT
    // What a user reads on the box, for the window report.
    Q_PROPERTY(QString Caption READ Text STORED false)

public:
    using OleColor = platform::ui::OleColor;

    static constexpr int kDesignWidth = 1215;
    static constexpr int kHeight = 285;
    static constexpr int kCaptionLeft = 15;
    static constexpr int kCaptionTop = 15;
    static constexpr int kCaptionHeight = 195;
    static constexpr int kCaptionMargin = 30;
    static constexpr int kFocusPollMs = 100;
    static constexpr OleColor kWhite = 0x00FFFFFFu;
    static constexpr OleColor kBlack = 0x00000000u;

    ~DropDownBox() override;

    QString Text() const { return m_shownText; }
    int ListIndex() const { return m_listIndex; }
    // Clamped to -1 .. the last entry; shows the entry and marks "ListIndex" changed.
    virtual void setListIndex(int index) = 0;
    bool Enabled() const { return isEnabled(); }
    QWidget* hWnd() { return this; }
    PushButton* ArrowButton() const { return m_arrow; }

    // Opens the drop-down under the box and waits until it has closed (see above).
    void ShowList();

    // The drawn state, twips and colours, for hosts and tests.
    bool FocusShown() const { return m_focusShown; }
    int BoxWidth() const { return m_boxWidth; }
    int CaptionWidth() const { return m_captionWidth; }
    OleColor BoxColor() const { return m_boxColor; }
    OleColor LabelBackColor() const { return m_labelBack; }
    OleColor LabelForeColor() const { return m_labelFore; }
    QTimer* Timer2() { return &m_timer2; }

Q_SIGNALS:
    void Change();
    void PropertyChanged(const QString& name);

protected:
    // Where the arrow sits: its size and top, the gap between the box and the control's right
    // edge beside the arrow, and the arrow's distance from the box.
    struct Geometry {
        int arrowSize;
        int arrowTop;
        int boxGap;
        int arrowGap;
    };

    DropDownBox(QWidget* parent, bool& listShown, int& handedIndex, const Geometry& geometry);

    // The caption rule above; also remembers the text as the last shown.
    void SetCaption(const QString& text);
    void storeListIndex(int index) { m_listIndex = index; }
    void setBoxColor(OleColor color);
    void setLabelColors(OleColor back, OleColor fore);
    void setFocusShown(bool shown) { m_focusShown = shown; }
    void startFocusPoll() { m_timer2.start(); }
    // The saved properties both boxes share: "Enabled" (True) and "Font" (the window's font).
    void readEnabledAndFont(const QVariantMap& bag);
    void writeEnabledAndFont(QVariantMap& bag) const;

    virtual int LastIndex() const = 0;
    virtual void FindNextByLetter(QChar letter) = 0;
    virtual void ShowFocus() = 0;
    virtual void HideFocus() = 0;
    virtual bool PageDownOpens() const { return false; }
    // How far left of the control its list starts, twips.
    virtual int ListLeftOffset() const { return 0; }
    // Run before the list opens.
    virtual void BeforeOpen() { }
    // Loads, fills and shows the drop-down at screen twips X, Y with the width.
    virtual DropDownWindow* OpenList(int x, int y, int width) = 0;
    // Closes the open drop-down of this kind.
    virtual void CloseList() = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void pollFocus();
    void layOut();
    int textWidth(const QString& text) const;

    bool& m_listShown;
    int& m_handedIndex;
    Geometry m_geometry;
    QString m_shownText;
    QString m_lastText;
    int m_listIndex = 0;
    int m_boxWidth = 0;
    int m_captionWidth = 0;
    bool m_focusShown = false;
    bool m_inLayout = false;
    OleColor m_boxColor = kWhite;
    OleColor m_labelBack = kWhite;
    OleColor m_labelFore = kBlack;
    PushButton* m_arrow;
    QTimer m_timer2;
};
