/*
 * Keeps the items and the chosen index of the combo box and turns focus into colours. Letter keys
 * and setText search by first character and choose through setListIndex, which stores the index
 * before the base shows the caption. Focus events end in ShowFocus or HideFocus, and both leave
 * the painting to showColors. Opening copies nothing back here: the ComboList window is filled,
 * shown and returned to the base.
 */
#include "NewComboBox.h"

#include <algorithm>

#include "ComboList.h"
#include "services/OrvalenModule.h"
#include "widgets/PropertyBag.h"

namespace {

constexpr platform::ui::OleColor kSystemHighlight = 0x8000000Du;

// The colour a system colour shows now, as a plain colour.
platform::ui::OleColor currentSystemColor(platform::ui::OleColor systemColor)
{
    // The round trip through QColor replaces the system colour's number with the colour it has at
    // this moment. The constructor does this once, so m_focusColor stays the same afterwards.
    return platform::ui::FromQColor(platform::ui::ToQColor(systemColor));
}

bool startsWith(const QString& item, QChar letter)
{
    return !item.isEmpty() && item.at(0) == letter;
}

} // namespace

// The arrow is centred in the box's height: (285 - 225) / 2 puts its top at 30 twips.
NewComboBox::NewComboBox(QWidget* parent)
    : DropDownBox(parent, OrvalenModule::ComboListShown, OrvalenModule::ComboListIndex,
        Geometry {kArrowSize, (kHeight - kArrowSize) / 2, 75, 15})
    , m_focusColor(currentSystemColor(kSystemHighlight))
{
    showColors();
}

NewComboBox::~NewComboBox()
{
    if (OrvalenModule::ComboListShown)
        ComboList::Unload();
}

void NewComboBox::AddItem(const QString& item)
{
    m_items.append(item);
}

void NewComboBox::setListIndex(int index)
{
    // An empty box has an upper limit of -1, so any index becomes -1 and the caption is emptied.
    // With three items, 7 becomes 2 and -5 becomes -1.
    const int clamped = std::clamp(index, -1, ItemCount() - 1);
    storeListIndex(clamped);
    SetCaption(ListIndex() == -1 ? QString() : m_items.at(ListIndex()));
    Q_EMIT PropertyChanged(QStringLiteral("ListIndex"));
}

void NewComboBox::setText(const QString& text)
{
    // The caption becomes the item found, not the text given: with Red, Green and Grey, setting
    // "Grey" chooses Green.
    if (!text.isEmpty())
        SelectByLetter(text.at(0));
    Q_EMIT PropertyChanged(QStringLiteral("Text"));
}

void NewComboBox::SelectByLetter(QChar letter)
{
    const auto found
        = std::find_if(m_items.cbegin(), m_items.cend(), [&](const QString& item) { return startsWith(item, letter); });
    if (found != m_items.cend())
        setListIndex(int(found - m_items.cbegin()));
}

void NewComboBox::FindNextByLetter(QChar letter)
{
    const int count = ItemCount();
    if (count == 0)
        return;
    // From the item after the chosen one to the end, then from the top.
    const int start = ListIndex() == count - 1 ? 0 : ListIndex() + 1;
    // The chosen item is tried last: with four items and item 1 chosen the order is 2, 3, 0, 1. If
    // it is the sole match it is chosen again, which raises PropertyChanged but not Change while
    // its text is already shown.
    for (int n = 0; n < count; ++n) {
        const int i = (start + n) % count;
        if (startsWith(m_items.at(i), letter)) {
            setListIndex(i);
            return;
        }
    }
}

void NewComboBox::setBackColor(OleColor color)
{
    m_backColor = color;
    showColors();
    Q_EMIT PropertyChanged(QStringLiteral("BackColor"));
}

void NewComboBox::showColors()
{
    // A new BackColor set while the focus look is on is only kept; it appears on the box when
    // HideFocus runs.
    const OleColor back = FocusShown() ? m_focusColor : m_backColor;
    setBoxColor(back);
    setLabelColors(back, FocusShown() ? kWhite : kBlack);
}

void NewComboBox::ShowFocus()
{
    setFocusShown(true);
    showColors();
}

void NewComboBox::HideFocus()
{
    setFocusShown(false);
    showColors();
}

void NewComboBox::focusInEvent(QFocusEvent* event)
{
    ShowFocus();
    DropDownBox::focusInEvent(event);
}

void NewComboBox::focusOutEvent(QFocusEvent* event)
{
    HideFocus();
    DropDownBox::focusOutEvent(event);
}

DropDownWindow* NewComboBox::OpenList(int x, int y, int width)
{
    ComboList* list = ComboList::Load();
    // The list gets the plain back colour, even while the box itself shows the highlight.
    list->Fill(m_items, m_backColor);
    list->Popup(x, y, width);
    return list;
}

void NewComboBox::CloseList()
{
    ComboList::Unload();
}

void NewComboBox::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    setBackColor(OleColor(BagRead(bag, QStringLiteral("BackColor"), kDefaultBackColor).toUInt()));
    readEnabledAndFont(bag);
    // The stored text is shown as it is, without choosing an item.
    SetCaption(BagRead(bag, QStringLiteral("Text"), QString()).toString());
    startFocusPoll();
}

void NewComboBox::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    // The defaults here must match those in ReadProperties. Items and ListIndex are not saved, so
    // the host has to add the items again.
    BagWrite(bag, QStringLiteral("BackColor"), m_backColor, kDefaultBackColor);
    writeEnabledAndFont(bag);
    BagWrite(bag, QStringLiteral("Text"), Text(), QString());
}
