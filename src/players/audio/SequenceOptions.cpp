#include "SequenceOptions.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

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
    menu->setMaxHeight(iMaxHeight);
    menu->setMaxWidth(iMaxWidth);
    menu->Clear();
    for (int i = 0; i < 4 && i < OrvalenModule::PlayOrderNames.size(); ++i)
        menu->AddItem(OrvalenModule::PlayOrderNames.at(i).trimmed());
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
