#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// A player kept on top of other windows stays above every ordinary window, the program's own
// too: a window opened from the tray would open under it, its fields hidden behind the player.
// So a window of the program that becomes active while such a player is shown joins the players
// on top, above them as the newest; it leaves that band once the user turns to another program.
// Pop-ups, notices and windows already on top of their own accord are left as they are.
class AbovePlayers : public QObject {
public:
    // `players` gives the player windows now loaded (null entries are skipped).
    using Players = std::function<QList<QWidget*>()>;
    explicit AbovePlayers(Players players, QObject* parent = nullptr);

    // Watches every window of the application.
    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool onTopPlayerShown() const;
    bool isPlayer(const QWidget* window) const;
    void leaveIfProgramInactive();

    Players m_players;
    QList<QPointer<QWidget>> m_raised;
};
