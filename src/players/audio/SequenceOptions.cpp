#include "SequenceOptions.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "PlayAudio.h"
#include "controls/lists/NewMenu.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"

namespace {

PopupSlot<SequenceOptions> s_window;

// The audio player when it is the active player.
PlayAudio* activeAudioPlayer()
{
    return OrvalenModule::AudioPlayerActive ? PlayAudio::existing() : nullptr;
}

} // namespace

SequenceOptions::CdPlayerHooks& SequenceOptions::cdPlayer()
{
    static CdPlayerHooks hooks;
    return hooks;
}

SequenceOptions* SequenceOptions::instance()
{
    return s_window.instance();
}

SequenceOptions* SequenceOptions::existing()
{
    return s_window.existing();
}

SequenceOptions::SequenceOptions()
    : DrawnPopup(QStringLiteral("SequenceOptions"), kCloseTimerMs)
{
    connect(NewMenu1(), &NewMenu::Click, this, &SequenceOptions::NewMenu1_Click);
    Form_Load();
}

void SequenceOptions::Form_Load()
{
    OrvalenModule::SequenceOptionsOpen = true;
}

void SequenceOptions::Display(int iMaxHeight, int iMaxWidth, bool iOnTop)
{
    OrvalenModule::ClosePopups();
    NewMenu* menu = NewMenu1();
    if (menu->isVisible())
        return;
    QStringList orders;
    for (int i = 0; i < 4 && i < OrvalenModule::PlayOrderNames.size(); ++i)
        orders << OrvalenModule::PlayOrderNames.at(i).trimmed();
    menu->setMaxHeight(iMaxHeight);
    menu->setMaxWidth(std::max(iMaxWidth, widthShowingWhole(orders)));
    menu->Clear();
    for (const QString& order : orders)
        menu->AddItem(order);
    menu->Show();
    takeMenuSize();
    keepInsideWorkArea();
    applyBackColor();
    menu->setFreeze(false);
    if (PlayAudio* audio = activeAudioPlayer())
        menu->HighlightLine(audio->PlaySequence);
    else if (CommonRoutines::CdPlayerActive)
        menu->HighlightLine(cdPlayer().playSequence());
    showActivated(iOnTop);
}

// The selector is narrower than the longest order in the UI font: the pop-up takes the least
// width, in whole pixels, that shows every order whole within its border, and so may reach over
// the selector's button.
int SequenceOptions::widthShowingWhole(const QStringList& orders) const
{
    const QFontMetricsF metrics(NewMenu1()->font());
    double widest = 0;
    // A row shows its caption after two blanks.
    for (const QString& order : orders)
        widest = std::max(widest, metrics.horizontalAdvance(QStringLiteral("  ") + order));
    const int border = platform::ui::TwipsToPixels(NewMenu::kBorder);
    return int(platform::ui::PixelsToTwips(std::ceil(widest) + 2 * border));
}

void SequenceOptions::NewMenu1_Click(const QString& Text, int Row, int)
{
    if (PlayAudio* audio = activeAudioPlayer()) {
        audio->pOptionText()->setText(Text);
        audio->PlaySequence = Row;
        audio->SequenceChanged();
    } else if (CommonRoutines::CdPlayerActive) {
        cdPlayer().choose(Text, Row);
    }
    HideIt();
}

void SequenceOptions::HideIt()
{
    Unload();
}

void SequenceOptions::Form_Unload()
{
    OrvalenModule::SequenceOptionsOpen = false;
    if (PlayAudio* audio = activeAudioPlayer()) {
        // The window's focus goes back to the selector once the pop-up is gone.
        audio->activateWindow();
        audio->pOption()->setFocus();
    } else if (CommonRoutines::CdPlayerActive) {
        cdPlayer().focusSelector();
    }
}
