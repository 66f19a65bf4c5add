#include "SongWindowsWiring.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>

#include "ActionServices.h"
#include "Menu.h"
#include "engine/AudioVideoPlayer.h"
#include "library/songinfo/ChangeMP3.h"
#include "library/songinfo/SongPlayer.h"
#include "library/songsearch/FindSong.h"
#include "platform/ui/Units.h"
#include "players/audio/PlayAudio.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kFindSongWidth = 4275;
constexpr int kEditorWider = 60;
constexpr int kBelowWindow = 60;
constexpr int kBesideWindow = 60;
constexpr int kLeftOfWindow = 30;
constexpr int kBesideLabelRaise = 45;
constexpr int kMediaLeftInset = 15;

qint64 twips(int pixels)
{
    return qint64(std::llround(platform::ui::PixelsToTwips(pixels)));
}

// The media control's bottom-left corner on the screen, twips: where the song windows open over
// the player.
QPoint underMediaControl(const PlayAudio* player)
{
    const QWidget* media = player->AudioPlayer1();
    const QPoint bottomLeft = media->mapToGlobal(QPoint(0, media->height()));
    return QPoint(int(twips(bottomLeft.x()) - kMediaLeftInset), int(twips(bottomLeft.y())));
}

// The player's Search button, until the player runs its own.
void searchOverPlayer()
{
    PlayAudio* player = PlayAudio::existing();
    if (!player)
        return;
    const QPoint at = underMediaControl(player);
    PlayAudio::services().openFindSong(at.x(), at.y(), kFindSongWidth);
}

// The player's Tag button, until the player runs its own: under the media control in the large
// layout; under the window in the small ones, or beside it (right, else left) where the work
// area ends.
void tagEditorOverPlayer()
{
    PlayAudio* player = PlayAudio::existing();
    if (!player)
        return;
    QWidget* editor = PlayAudio::services().loadTagEditor(player->SaveCmdLine);
    if (!editor)
        return;
    const bool small = player->LargeSize != PlayAudio::kLargePlaylist;
    const qint64 windowLeft = twips(player->x());
    const qint64 windowTop = twips(player->y());
    QPoint at = underMediaControl(player);
    if (small) {
        const QScreen* screen = player->screen() ? player->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const qint64 areaBottom = twips(area.y() + area.height());
        const qint64 areaRight = twips(area.x() + area.width());
        const qint64 editorHeight = qint64(controls::HeightTwips(editor));
        const qint64 editorWidth = qint64(controls::WidthTwips(editor));
        qint64 left = at.x();
        qint64 top = windowTop + player->Height() - kBelowWindow;
        if (top + editorHeight > areaBottom) {
            top = twips(player->DescriptionLabel()->mapToGlobal(QPoint(0, 0)).y()) - kBesideLabelRaise;
            left = windowLeft + player->Width() - kBesideWindow;
            if (left + editorWidth > areaRight)
                left = windowLeft - editorWidth + kLeftOfWindow;
        }
        at = QPoint(int(left), int(top));
    }
    editor->move(platform::ui::TwipsToPixels(double(at.x())), platform::ui::TwipsToPixels(double(at.y())));
    controls::SetWidthTwips(editor, controls::WidthTwips(editor) + kEditorWider);
    PlayAudio::services().showTagEditor(editor, small);
}

void connectPlayerButtons(PlayAudio* player)
{
    // The player's own click handlers take this over when they come; one property marks the
    // window already connected.
    if (player->property("songWindowsConnected").toBool())
        return;
    player->setProperty("songWindowsConnected", true);
    if (PushButton* search = player->button(QStringLiteral("searchButton")))
        QObject::connect(search, &PushButton::Click, player, &searchOverPlayer);
    if (PushButton* tag = player->button(QStringLiteral("modifyButton")))
        QObject::connect(tag, &PushButton::Click, player, &tagEditorOverPlayer);
}

// Connects the buttons of every audio player window as it is first shown (the window is made anew
// after each unload).
class PlayerButtonsWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* player = qobject_cast<PlayAudio*>(watched))
                connectPlayerButtons(player);
        }
        return QObject::eventFilter(watched, event);
    }
};

bool trayEntryChecked(const QString& name)
{
    const Menu* menu = Menu::existing();
    const QAction* entry = menu ? menu->entry(name) : nullptr;
    return entry && entry->isChecked();
}

} // namespace

void installSongWindows()
{
    AudioPlayerLinkHooks& link = AudioPlayerLink::hooks();
    link.startAudioPlaylist = [] {
        if (Menu* menu = Menu::existing())
            menu->StartAudioPlaylist(false, false);
    };
    link.processCommand = [](const QString& file) {
        CommonRoutines::CommandLine = file;
        if (Menu* menu = Menu::existing())
            menu->ProcessCommand();
    };
    link.keepOnTop = [] { return trayEntryChecked(QStringLiteral("mnuOntop")); };

    PlayAudioServices& player = PlayAudio::services();
    player.findSongOpen = [] { return FindSong::existing() != nullptr; };
    player.unloadFindSong = &FindSong::UnloadExisting;
    player.unloadTagEditor = &ChangeMP3::UnloadExisting;
    player.openFindSong = [](qint64 left, qint64 top, qint64 width) { FindSong::OpenOverPlayer(left, top, width); };
    player.loadTagEditor = [](const QString& fileName) {
        ChangeMP3* editor = ChangeMP3::Load();
        editor->FileName = fileName;
        return static_cast<QWidget*>(editor);
    };
    player.showTagEditor = [](QWidget* editor, bool borderVisible) {
        auto* window = qobject_cast<ChangeMP3*>(editor);
        if (!window || ChangeMP3::existing() != window)
            return;
        OrvalenModule::ApplyDialogColors(window);
        if (borderVisible)
            window->MakeBorderVisible();
        window->show();
        window->raise();
        window->activateWindow();
    };

    // The player's Search and Tag buttons, until the player's own handlers open the windows.
    qApp->installEventFilter(new PlayerButtonsWatch(qApp));
    // The main form's playlist search, where the player does not show the search beside it.
    ActionServices& actions = Menu::actions();
    actions.openFreeSearch
        = [](const QString& heading, int left, int top) { FindSong::OpenFreeFloating(heading, left, top); };
    actions.focusSearch = [] {
        if (FindSong* search = FindSong::existing())
            search->activateWindow();
    };
}
