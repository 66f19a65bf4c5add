// The command line and the pending file: TestCommandLine sorts out an argument (a switch naming a
// window, a CD drive, or a file) and either acts at once or leaves a pending file that
// ProcessCommand opens 100 ms later in the right player. The file search and the alarm clock use
// the same road for a file they want played.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>

#include "Menu.h"
#include "engine/MixerModule.h"
#include "engine/modCDAudio.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/CommonPaths.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/Settings.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace {

// An audio player taller than this (twips) shows its playlist: restored before a single song.
constexpr double kLargePlayerTwips = 6000;
constexpr int kSingleSongLayout = 2;
// An OK button and the exclamation icon.
constexpr int kOkExclamation = 48;

bool soundDevice()
{
    return MixerModule::HasSoundDevice();
}

// A double quote at either end is dropped (a path or a switch handed over quoted), unless the
// line names something as it is: the shell has taken grouping quotes out already, and a quote
// left is a character of that file's name.
void removeSurroundingQuotes(QString& line)
{
    if (QFileInfo::exists(line))
        return;
    if (line.startsWith(QLatin1Char('"')))
        line.remove(0, 1);
    if (line.endsWith(QLatin1Char('"')))
        line.chop(1);
}

// Whether the argument names a CD drive (a device or a disc image). A song's file never does:
// its answer needs no drive list, whose look-up loads the media module, so the process timer
// starts without waiting for the song's open ahead to load it.
bool namesCdDrive(const QString& line)
{
    if (CommonRoutines::GetFileCategory(line) == QLatin1String("A") && QFileInfo(line).isFile())
        return false;
    return CommonRoutines::IsCdDrive(line);
}

} // namespace

QString Menu::ReadableName(const QByteArray& name)
{
    return CommonRoutines::ReadableFileName(name);
}

void Menu::RefuseUnreadableName(const QByteArray& name)
{
    // The name came from another start's command line, not from a window of this one.
    MsgDefs::AppMessageBox().MsgBoxAsync(
        QStringLiteral("The file \"%1\" cannot be opened: its name is not UTF-8 text.\r\n"
                       "Rename it to play it.")
            .arg(ReadableName(name)),
        kOkExclamation, QString());
}

QString Menu::GetLongFileName(const QString& path)
{
    // No short names here: "~" is an ordinary character of a file name.
    return path;
}

bool Menu::CommandOpensWindowAtOnce(const QString& line)
{
    QString command = line;
    removeSurroundingQuotes(command);
    // No command asks nothing of the drives (which would load the media module).
    return !command.isEmpty() && (command.startsWith(QLatin1String("//")) || namesCdDrive(command));
}

void Menu::PreparePlayer(int step)
{
    // One step a turn of the event loop: the process timer's tick, once due, waits for one step
    // at most, and the open makes itself whatever is not ready by then. Nothing is made once the
    // tick has come (or the program closes).
    if (m_closed || !m_processTimer->isActive())
        return;
    const QString& line = CommonRoutines::CommandLine;
    const bool song = CommonRoutines::GetFileExtension(line) != QLatin1String("cda")
        && CommonRoutines::GetFileCategory(line) == QLatin1String("A");
    switch (step) {
    case 0: {
        // The first text measured in the process loads the font configuration and the faces;
        // the player's labels use the application's font, in bold too.
        QFont bold = QApplication::font();
        bold.setBold(true);
        for (const QFont& font : {QApplication::font(), bold})
            QFontMetrics(font).horizontalAdvance(QStringLiteral("Title: 0:00"));
        if (!song)
            return;
        break;
    }
    case 1:
        players().audio.prepare();
        break;
    default:
        // The player's volume row reads the mixer as the window loads: its connection to the
        // sound server is made now.
        MixerModule::CurrentMixer();
        return;
    }
    QTimer::singleShot(0, this, [this, step] { PreparePlayer(step + 1); });
}

bool Menu::TestCommandLine()
{
    QString& line = CommonRoutines::CommandLine;
    if (CommonRoutines::ExitInProgress || line.isEmpty())
        return false;
    removeSurroundingQuotes(line);
    const bool sleepOrAlarm = line == QLatin1String("//sleep") || line == QLatin1String("//alarm");
    const bool drive = !sleepOrAlarm && namesCdDrive(line);
    const bool file = !sleepOrAlarm && !drive && line != QLatin1String("//cd") && line != QLatin1String("//audio");
    // The hand-over is taken before it is acted on: what it opens may wait for the user (a
    // question, a message), and an activation meanwhile must not find it again and act twice.
    // A file only starts the process timer, which waits for nobody: its hand-over is taken once
    // the timer runs, so that the timer's wait does not start after the settings file's write.
    // A termination request that came before (or while the settings file was read, which in a
    // large one takes a while) ends the program before anything is opened or written: a window
    // opened now would only load the media and sound libraries and the fonts for the closing
    // steps to close it again. The hand-over stays in the settings, as one never acted on does.
    if (CommonRoutines::TerminationRequested)
        return false;
    if (!file)
        Settings::Write(Settings::CommandLine1, QString());
    if (CommonRoutines::TerminationRequested)
        return false;
    PlayerServices& p = players();
    bool handled = true;
    if (sleepOrAlarm) {
        const bool sleep = line == QLatin1String("//sleep");
        line.clear();
        // Whatever opens these windows is connected to their tray entries.
        m_entries.value(sleep ? QStringLiteral("mnuSleepOpen") : QStringLiteral("mnuAlarmOpen"))->trigger();
    } else if (drive) {
        // A drive here is a device or image path, not three characters.
        if (modCDAudio::CDIsPlaying()) {
            focusWindow(p.cd.window());
            handled = false;
        } else {
            line.clear();
            if (soundDevice()) {
                mnuCD_Click();
                m_timer4->start();
            } else {
                NoSoundMessage();
            }
        }
    } else if (line == QLatin1String("//cd")) {
        line.clear();
        if (!soundDevice()) {
            NoSoundMessage();
        } else if (CommonRoutines::CdPlayerActive && p.cd.window()) {
            QWidget* window = p.cd.window();
            if (window->isMinimized())
                window->showNormal();
            else
                window->show();
        } else {
            mnuCD_Click();
        }
    } else if (line == QLatin1String("//audio")) {
        line.clear();
        if (m_entries.value(QStringLiteral("mnuAudio"))->isEnabled()) {
            mnuAudio_Click();
        } else if (soundDevice()) {
            if (QWidget* window = p.audio.load())
                window->showNormal();
        } else {
            NoSoundMessage();
        }
    } else {
        // A file path.
        CommonRoutines::CommandFolder.clear();
        CommonRoutines::CommandFileName.clear();
        // A CD's track is a file of the drive's listing, not of the file system.
        const bool cdTrack
            = CommonRoutines::GetFileExtension(line) == QLatin1String("cda") && CommonRoutines::CdTrackFileExists(line);
        if (!cdTrack && !QFileInfo::exists(line)) {
            line.clear();
            handled = false;
        } else {
            if (line.contains(QLatin1Char('~')))
                line = GetLongFileName(line);
            CommonRoutines::CommandFileName = CommonRoutines::GetFileName(line);
            CommonRoutines::CommandFolder = CommonRoutines::GetFilePath(line);
        }
        if (!line.isEmpty())
            m_processTimer->start();
        Settings::Write(Settings::CommandLine1, QString());
    }
    if (handled)
        m_autoStartPending = false;
    OutsideCommands::DoEvents();
    return handled;
}

void Menu::ProcessCommand()
{
    if (!soundDevice()) {
        NoSoundMessage();
        return;
    }
    const QString& line = CommonRoutines::CommandLine;
    if (line.isEmpty())
        return;
    PlayerServices& p = players();
    if (CommonRoutines::GetFileExtension(line) == QLatin1String("cda")) {
        // The CD player takes the drive and the track from the pending path.
        p.cd.loadAudio(false);
        m_timer4->start();
    } else if (CommonRoutines::GetFileCategory(line) == QLatin1String("A")) {
        OrvalenModule::CurrentPlaylistID = 0;
        // Events run from here on (the song's opening, its message, the window's showing): the
        // window may be unloaded meanwhile (the program ending, the user closing it) and then
        // goes with the next turn of the event loop. Each step after one checks it still holds
        // the player that was loaded here.
        const QPointer<QWidget> window = p.audio.load();
        if (!window)
            return;
        if (platform::ui::PixelsToTwips(window->height()) > kLargePlayerTwips && window->isMinimized())
            window->showNormal();
        p.audio.setLargeSize(kSingleSongLayout);
        const auto unloadWindow = [window] {
            PlayerServices& services = players();
            if (window && services.audio.window() == window)
                services.audio.unload();
        };
        // The song's open runs away from the window's thread; the window shows once it plays.
        const bool begun = p.audio.loadAudio([window, unloadWindow](bool loaded) {
            PlayerServices& services = players();
            const auto stillLoaded = [&window, &services] {
                return window && services.audio.window() == window && !CommonRoutines::ExitInProgress;
            };
            if (!loaded) {
                unloadWindow();
                return;
            }
            if (!stillLoaded())
                return;
            window->showNormal();
            OrvalenModule::AudioPlayerActive = true;
            services.audio.setSmall(true, true);
            OutsideCommands::DoEvents();
            if (!stillLoaded())
                return;
            services.audio.showControls();
            focusWindow(window);
            OutsideCommands::DoEvents();
            if (stillLoaded())
                services.audio.focusPauseButton();
        });
        if (!begun)
            unloadWindow();
    }
    OutsideCommands::DoEvents();
}
