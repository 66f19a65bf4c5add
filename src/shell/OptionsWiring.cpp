#include "OptionsWiring.h"

#include "about/frmAbout.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransRadio.h"
#include "controls/chrome/TransSlider.h"
#include "editor/PlayListEditor.h"
#include "filesearch/FindFiles.h"
#include "help/HelpScreen.h"
#include "players/audio/PlayAudio.h"
#include "players/cd/CDDriveSelect.h"
#include "players/cd/PlayCD.h"
#include "players/cd/titles/CDTitle.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "songinfo/ChangeMP3.h"
#include "timers/alarm/AlarmClock.h"
#include "timers/sleep/SleepTimer.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"

namespace OptionsWiring {

namespace {

bool minimised(const QWidget* window)
{
    return window->windowState().testFlag(Qt::WindowMinimized);
}

// The caption bar takes the theme's heading colour, minimised window or not.
void colourHeader(NewHeader* header)
{
    if (!header)
        return;
    if (const auto heading = OrvalenModule::ThemeEntry(OrvalenModule::ThemeGradientColors, OrvalenModule::ColorTheme))
        header->setBackColor(*heading);
}

// The window's own hover rule, which keeps the window opaque while its translucency switch is
// off (it may just have been turned off).
template <typename Window>
void applyTranslucency(Window* window)
{
    if (CommonRoutines::LayeredWindowsSupported)
        window->SetTranslucency();
}

void recolourAudioPlayer()
{
    PlayAudio* player = PlayAudio::existing();
    if (!OrvalenModule::AudioPlayerActive || !player)
        return;
    if (minimised(player)) {
        player->ColorsChanged = true;
    } else {
        player->ApplyThemeColors();
        player->Slider1()->Refresh();
        player->Slider2()->Refresh();
        player->Check1()->Refresh();
        applyTranslucency(player);
    }
    colourHeader(player->Header());
}

void recolourCdPlayer()
{
    PlayCD* player = PlayCD::existing();
    if (!CommonRoutines::CdPlayerActive || !player || player->Closing())
        return;
    if (minimised(player)) {
        player->ColorsChanged = true;
    } else {
        player->ApplyThemeColors();
        applyTranslucency(player);
    }
    colourHeader(player->Header());
}

void recolourAlarmClock()
{
    AlarmClock* alarm = AlarmClock::Load();
    if (alarm->IsMinimized() || minimised(alarm)) {
        alarm->setColorsChanged(true);
    } else {
        applyTranslucency(alarm);
        OrvalenModule::ApplyFormColors(alarm);
        for (int day = 1; day <= 7; ++day)
            alarm->Days(day)->Refresh();
        for (int option = 0; option <= 3; ++option)
            alarm->playOption(option)->Refresh();
        // It is not activated on the way: the options window takes the focus back at the end of
        // Apply, and an activation in between only restacks the windows, the timer windows in
        // front of the one the user works in, as a window manager need not give the focus back.
    }
    colourHeader(alarm->Header());
}

void recolourSleepTimer()
{
    SleepTimer* sleep = SleepTimer::existing();
    if (!sleep)
        return;
    if (minimised(sleep)) {
        sleep->setColorsChanged(true);
    } else {
        applyTranslucency(sleep);
        OrvalenModule::ApplyFormColors(sleep);
        sleep->Check1->Refresh();
        sleep->playOption[1]->Refresh();
        sleep->playOption[2]->Refresh();
        // Not activated on the way, as the alarm clock.
    }
    colourHeader(sleep->Header);
}

// The tool windows recolour themselves; a minimised one does so when restored.
template <typename Window>
void recolourToolWindow(Window* window)
{
    if (!window)
        return;
    if (minimised(window))
        window->ColorsChanged = true;
    else
        window->ChangeColors();
}

} // namespace

void CloseDialogs()
{
    if (CDDriveSelect* drives = CDDriveSelect::existing())
        drives->close();
    CDTitle::UnloadExisting();
    ChangeMP3::UnloadExisting();
    frmAbout::Unload();
}

void SetPlayersOnTop(bool onTop)
{
    if (PlayAudio* audio = PlayAudio::existing(); audio && OrvalenModule::AudioPlayerActive && !minimised(audio))
        CommonRoutines::SetTopMost(audio, onTop);
    if (PlayCD* cd = PlayCD::existing(); cd && CommonRoutines::CdPlayerActive && !cd->Closing() && !minimised(cd))
        CommonRoutines::SetTopMost(cd, onTop);
}

void RecolourWindows()
{
    recolourAudioPlayer();
    recolourCdPlayer();
    recolourAlarmClock();
    recolourSleepTimer();
    recolourToolWindow(FindFiles::existing());
    recolourToolWindow(PlayListEditor::existing());
    if (HelpScreen* help = HelpScreen::existing(); help && help->isVisible()) {
        if (minimised(help))
            help->setColorsChanged(true);
        else
            help->ChangeColors();
    }
    if (CDDriveSelect* drives = CDDriveSelect::existing())
        drives->ChangeColors();
}

} // namespace OptionsWiring
