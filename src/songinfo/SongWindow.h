#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class NewTextbox;
class QFrame;
class QLabel;
class QTimer;
class TranslucentForm;

// What the two song windows (song information, song search) share: a borderless window over the
// audio player that sees every key release first, follows the player's translucency, closes on
// Esc through its own unload, is dragged by its background and shows its border lines once
// dragged, and gives the player its middle back when it goes. Positions are twips.
class SongWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kOutOfSightTop = -6000;
    static constexpr int kLargePlayerHeight = 6000;
    static constexpr int kTimerMs = 100;
    static constexpr int kFieldHeight = 285;

    void MakeBorderVisible();
    void MakeBorderInvisible();
    bool BorderVisible() const;
    QTimer* Timer7() const { return m_timer7; }
    TranslucentForm* Translucency() const { return m_translucent.get(); }

    // Every 100 ms: the player's translucency, while the player's own hover timer runs.
    void Timer7_Timer();
    virtual void Form_Activate() = 0;
    virtual void Form_Deactivate() = 0;
    virtual void Unload() = 0;

protected:
    // `translucentWhenMinimised`: whether a minimised player's translucency still counts.
    SongWindow(const char* name, const QString& title, bool translucentWhenMinimised);
    ~SongWindow() override;

    // The first steps of loading: out of sight, the notices closed.
    void beginLoad();
    // The last steps: translucency attached, its timer started.
    void endLoad();
    // The common steps of unloading, after the window's own: the timer, topmost and translucency
    // off, the player's middle shown again when it is at least (or, with `strictlyTaller`, more
    // than) 6000 twips high, the window hidden, the active player shown, the window deleted later.
    void releaseOverPlayer(bool strictlyTaller);
    // Where the first activation found the window; a drag elsewhere shows the border lines.
    void rememberPosition() { m_savedPosition = pos(); }
    // The drag of the borderless window from a press on it or on `handle`.
    void dragFrom(QWidget* handle) { m_dragHandle = handle; }
    virtual void Form_KeyUp(int keyCode, int shift) = 0;
    bool unloaded() const { return m_unloaded; }
    void setUnloaded() { m_unloaded = true; }

    QLabel* makeLabel(const char* name, const QString& text, int left, int top, int width);
    NewTextbox* makeTextField(const char* name, int left, int top, int width);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startDrag();

    std::array<QFrame*, 4> m_lines {};
    QTimer* m_timer7 = nullptr;
    std::unique_ptr<TranslucentForm> m_translucent;
    QWidget* m_dragHandle = nullptr;
    QPoint m_savedPosition;
    bool m_translucentWhenMinimised = false;
    bool m_keysWatched = false;
    bool m_dragStarted = false;
    bool m_unloaded = false;
};
