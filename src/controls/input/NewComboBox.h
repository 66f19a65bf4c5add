#pragma once

#include <QStringList>
#include <QVariantMap>

#include "DropDownBox.h"

// The program's pick list: the box shows the chosen item, the arrow drops the items down in
// ComboList. Items are only ever added. Setting Text chooses the first item whose first character
// equals the text's (exact case); a letter key chooses the next item starting with it, wrapping
// round; the arrow keys step through the items. The focus look (the palette's highlight colour
// with white text) follows focus events and the 100 ms poll.
class NewComboBox : public DropDownBox {
    Q_OBJECT

public:
    static constexpr OleColor kDefaultBackColor = 0x00FFFFFFu;
    static constexpr int kArrowSize = 225;

    explicit NewComboBox(QWidget* parent = nullptr);
    ~NewComboBox() override;

    // A text whose first character no item has, or an empty one, changes nothing.
    void setText(const QString& text);
    void setListIndex(int index) override;
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    // Writing Enabled is QWidget::setEnabled; writing Font is QWidget::setFont.
    OleColor FocusColor() const { return m_focusColor; }

    void AddItem(const QString& item);
    int ItemCount() const { return int(m_items.size()); }
    const QStringList& Items() const { return m_items; }

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

protected:
    int LastIndex() const override { return ItemCount() - 1; }
    void FindNextByLetter(QChar letter) override;
    void ShowFocus() override;
    void HideFocus() override;
    DropDownWindow* OpenList(int x, int y, int width) override;
    void CloseList() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SelectByLetter(QChar letter);
    void showColors();

    QStringList m_items;
    OleColor m_backColor = kDefaultBackColor;
    OleColor m_focusColor;
};
