/*
 * Implements the SongPlayer interface without audio: queries answer from public fields that a test
 * sets beforehand, and commands append a line to the log, some also changing those fields.
 * Constructing it builds the window and registers it as the current player; destroying it takes
 * the registration back. After unload() the window and grid are null until a start command
 * rebuilds them through restart(), so code under test must remember what it needs before
 * unloading.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "songinfo/SongPlayer.h"

namespace songtest {

// A stand-in for the audio player: a window with a real playlist grid, the player's state as
// plain values, and a log of what the song windows asked of it. unload() takes the window and
// its grid away, as the real player's unload does; startAudioPlaylist() and processCommand()
// bring them back on the same rows.
class FakeSongPlayer : public SongPlayer {
public:
    // One playlist entry: the name goes into grid column 0 and the path into column 1.
    struct Row {
        QString name;
        QString path;
    };

    explicit FakeSongPlayer(QList<Row> rows = {})
        : m_rows(std::move(rows))
    {
        load();
        SongPlayer::install(this);
    }
    // Unregisters first, so the player cannot be reached through SongPlayer while its window is
    // being deleted. The grid is a child of the window and goes with it.
    ~FakeSongPlayer() override
    {
        SongPlayer::install(nullptr);
        delete m_window;
    }

    // Calls in the order they came, with arguments after the name; a bool is written as 1 or 0, as
    // in "pressedStop 1".
    QStringList log;
    bool isActive = true;
    bool isMinimised = false;
    qint64 windowHeight = 7000;
    bool translucent = false;
    bool hoverTimer = true;
    QString playing;
    int size = 3;
    // 0 is stopped, 1 paused and 2 playing, as stopPlay(), pause() and restart() set it.
    int state = 2;
    int slider = 0;
    int sequence = 0;
    // Run by grid(): lets a test act in the middle of a search (the argument counts the calls).
    std::function<void(int calls)> onGrid;
    int gridCalls = 0;

    // Call it only while there is no window, because it overwrites the pointers without deleting
    // what they held. Entries go in from grid row 1, so m_rows.at(0) lands in row 1.
    void load()
    {
        m_window = new QWidget;
        m_grid = new DarkGrid(m_window);
        m_grid->setCols(2);
        m_grid->setRows(int(m_rows.size()));
        for (int r = 1; r <= m_rows.size(); ++r) {
            m_grid->setCellData(0, r, m_rows.at(r - 1).name);
            m_grid->setCellData(1, r, m_rows.at(r - 1).path);
        }
        // Connected after the filling, so building the grid logs nothing and a "row 2" means that
        // somebody moved the row.
        QObject::connect(
            m_grid, &DarkGrid::RowChange, m_window, [this] { log << QStringLiteral("row %1").arg(m_grid->Row()); });
    }

    QWidget* window() const override { return m_window; }
    bool active() const override { return isActive; }
    bool minimised() const override { return isMinimised; }
    qint64 height() const override { return m_window ? windowHeight : 0; }
    void hideMiddle() override { log << QStringLiteral("hideMiddle"); }
    void showMiddle() override { log << QStringLiteral("showMiddle"); }
    void show() override { log << QStringLiteral("show"); }
    bool transparentNow() const override { return translucent; }
    bool hoverTimerRunning() const override { return hoverTimer; }
    // Empty once the window is gone, though the field keeps its value.
    QString playingFile() const override { return m_window ? playing : QString(); }
    int largeSize() const override { return size; }
    // Counts the call and runs the hook before reading m_grid, so a hook that drops the window
    // makes this same call return null.
    DarkGrid* grid() const override
    {
        auto* self = const_cast<FakeSongPlayer*>(this);
        ++self->gridCalls;
        if (self->onGrid)
            self->onGrid(self->gridCalls);
        return m_grid;
    }
    int playState() const override { return state; }
    int sliderValue() const override { return slider; }
    void setSliderValue(int value) override
    {
        slider = value;
        log << QStringLiteral("slider %1").arg(value);
    }
    void stopPlay() override
    {
        state = 0;
        log << QStringLiteral("stop");
    }
    void pause() override
    {
        // Toggles as a pause button does: 1 becomes 2, anything else becomes 1. After a restart,
        // which leaves 2, one call therefore pauses.
        state = state == 1 ? 2 : 1;
        log << QStringLiteral("pause");
    }
    void setPressedStop(bool pressed) override { log << QStringLiteral("pressedStop %1").arg(pressed); }
    void setUpdatingTag(bool updating) override { log << QStringLiteral("updatingTag %1").arg(updating); }
    // Leaves playing, size, state and slider as they were; only the window, the grid and isActive
    // change.
    void unload() override
    {
        log << QStringLiteral("unload");
        delete m_window;
        m_window = nullptr;
        m_grid = nullptr;
        isActive = false;
    }
    void setSmall(bool directSize, bool singleSong) override
    {
        log << QStringLiteral("setSmall %1 %2").arg(directSize).arg(singleSong);
    }
    void deselectAll() override
    {
        log << QStringLiteral("deselectAll");
        // The request is logged even without a grid, but there is nothing to act on after an
        // unload.
        if (m_grid)
            m_grid->ResetSelectedRows();
    }
    void selectRow(int row) override
    {
        log << QStringLiteral("select %1").arg(row);
        if (m_grid)
            m_grid->setRowSel(row, true);
    }
    void setPlaySequence(int value) override
    {
        sequence = value;
        log << QStringLiteral("sequence %1").arg(value);
    }
    void startAudioPlaylist() override
    {
        log << QStringLiteral("startAudioPlaylist");
        restart();
    }
    void processCommand(const QString& file) override
    {
        log << QStringLiteral("processCommand ") + file;
        restart();
    }
    bool keepOnTop() const override { return false; }

    // Gives tests the grid without raising gridCalls or running onGrid.
    DarkGrid* Grid() const { return m_grid; }
    // Takes the window away without a log entry and leaves isActive alone, unlike unload().
    void dropWindow()
    {
        delete m_window;
        m_window = nullptr;
        m_grid = nullptr;
    }

private:
    // Keeps an existing window and builds one only if it is missing. Position and play state start
    // over, so a caller that wants the old ones must set them afterwards.
    void restart()
    {
        if (!m_window)
            load();
        isActive = true;
        state = 2;
        slider = 0;
    }

    QList<Row> m_rows;
    // A QPointer turns null when its object is deleted, so the null checks above hold even if the
    // window is destroyed from elsewhere.
    QPointer<QWidget> m_window;
    QPointer<DarkGrid> m_grid;
};

// No caret in the pictures of the song windows: the blinking caret would make them depend on
// time.
inline void settleFocus(QWidget* window)
{
    // clearFocus() affects only a box that has the focus, so LostFocus() is invoked for every box
    // as well.
    for (NewTextbox* box : window->findChildren<NewTextbox*>()) {
        box->clearFocus();
        box->LostFocus();
    }
}

} // namespace songtest
