/*
 * Maps the picker's entries to rows of the genre table, which shift by one while "(Any)" leads the
 * list, and derives the box and focus shades from one colour. A letter key ends in setListIndex,
 * which stores the index and passes the name to setText, where the base's caption rule decides
 * about Change. The drop-down is the MusicStyles window, tied to the picker by the flag and index
 * in OrvalenModule that the constructor hands to the base.
 */
#include "MusicStyleList.h"

#include <algorithm>

#include "MusicStyles.h"
#include "services/CommonTables.h"
#include "services/OrvalenModule.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/PropertyBag.h"
#include "widgets/PushButton.h"
#include "widgets/UpdatingTagHost.h"

namespace {

const QString kAnyGenre = QStringLiteral("(Any)");
// The design colour: the box shows white.
constexpr platform::ui::OleColor kDesignBackColor = 0x00C3C3C3u;

} // namespace

MusicStyleList::MusicStyleList(QWidget* parent)
    : DropDownBox(
        parent, OrvalenModule::MusicStylesShown, OrvalenModule::MusicStylesIndex, Geometry {kArrowSize, 0, 0, 0})
{
    setBackColor(kDesignBackColor);
}

MusicStyleList::~MusicStyleList()
{
    // Unload also clears the shared flag, so no list stays marked open for a picker that is gone.
    if (OrvalenModule::MusicStylesShown)
        MusicStyles::Unload();
}

void MusicStyleList::setText(const QString& text)
{
    SetCaption(text);
    Q_EMIT PropertyChanged(QStringLiteral("Text"));
}

void MusicStyleList::setListIndex(int index)
{
    // Stored before the text is set, because setText may raise Change and a handler may read
    // ListIndex. -1 means nothing chosen: the text stays empty, so Change is not raised.
    storeListIndex(std::clamp(index, -1, LastIndex()));
    const int i = ListIndex();
    QString text;
    if (i >= 0) {
        // With "(Any)" in front, entry 0 becomes genre -1 and entry 1 genre 0; without it the
        // entry is the genre.
        const int genre = m_showExtra ? i - 1 : i;
        text = genre < 0 ? kAnyGenre : CommonRoutines::GenreNames.value(genre);
    }
    setText(text);
    Q_EMIT PropertyChanged(QStringLiteral("ListIndex"));
}

void MusicStyleList::FindNextByLetter(QChar letter)
{
    const QChar wanted = letter.toLower();
    // The genre chosen now; "(Any)" and nothing count as none.
    const int current = m_showExtra ? (ListIndex() >= 1 ? ListIndex() - 1 : -1) : ListIndex();
    // The search begins after the current genre and takes 126 steps, so the current one is tried
    // last: from genre 10 it runs 11 to 125, then 0 to 10.
    const int start = current == kLastGenre ? 0 : current + 1;
    const int count = kLastGenre + 1;
    for (int n = 0; n < count; ++n) {
        const int genre = (start + n) % count;
        const QString name = CommonRoutines::GenreNames.value(genre);
        if (!name.isEmpty() && name.at(0).toLower() == wanted) {
            setListIndex(m_showExtra ? genre + 1 : genre);
            return;
        }
    }
}

MusicStyleList::OleColor MusicStyleList::BackColor() const
{
    return CommonRoutines::AdjustColor(m_shownColor, -kShade);
}

void MusicStyleList::setBackColor(OleColor color)
{
    // Both shades are stored before ShowFocus or HideFocus runs, since these colour the label from
    // them. The design colour has 195 in each channel, giving 255 (white) for the box and 135 for
    // the focused label.
    m_shownColor = CommonRoutines::AdjustColor(color, kShade);
    m_focusColor = CommonRoutines::AdjustColor(color, -kShade);
    setBoxColor(m_shownColor);
    ArrowButton()->setBackColor(m_shownColor);
    if (FocusShown())
        ShowFocus();
    else
        HideFocus();
    Q_EMIT PropertyChanged(QStringLiteral("BackColor"));
}

void MusicStyleList::setShowExtra(bool showExtra)
{
    // The stored index is not shifted: entry 5 is genre 5 without "(Any)" and genre 4 with it.
    m_showExtra = showExtra;
    Q_EMIT PropertyChanged(QStringLiteral("ShowExtra"));
}

void MusicStyleList::ShowFocus()
{
    setFocusShown(true);
    setLabelColors(m_focusColor, kWhite);
}

void MusicStyleList::HideFocus()
{
    setFocusShown(false);
    setLabelColors(m_shownColor, kBlack);
}

void MusicStyleList::BeforeOpen()
{
    // A window that is not an UpdatingTagHost makes the cast null and is left alone.
    if (auto* host = dynamic_cast<UpdatingTagHost*>(window()))
        host->setUpdatingTag(true);
}

DropDownWindow* MusicStyleList::OpenList(int x, int y, int width)
{
    MusicStyles* list = MusicStyles::Load();
    list->Popup(x, y, width, m_showExtra);
    return list;
}

void MusicStyleList::CloseList()
{
    MusicStyles::Unload();
}

void MusicStyleList::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    setBackColor(OleColor(BagRead(bag, QStringLiteral("BackColor"), m_shownColor).toUInt()));
    readEnabledAndFont(bag);
    setText(BagRead(bag, QStringLiteral("Text"), QString()).toString());
    setShowExtra(BagRead(bag, QStringLiteral("ShowExtra"), false).toBool());
    startFocusPoll();
}

// The box colour survives saving and loading: 255 is written as 195, which setBackColor lightens
// to 255 again. ListIndex is not saved, only the text.
void MusicStyleList::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    // Always written: there is no default to leave out.
    bag.insert(QStringLiteral("BackColor"), BackColor());
    writeEnabledAndFont(bag);
    BagWrite(bag, QStringLiteral("Text"), Text(), QString());
    BagWrite(bag, QStringLiteral("ShowExtra"), m_showExtra, false);
}
