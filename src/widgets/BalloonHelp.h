#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <span>

class BalloonWindow;
class QTimer;
class QWidget;

// Help balloons of a window: each registered control shows a balloon with a title and a text
// when the pointer rests on it, and the balloon goes when the pointer leaves, a button is
// pressed or its time is up. A window owns one and registers its controls while the help
// setting is on.
class BalloonHelp : public QObject {
    Q_OBJECT

public:
    // The values the windows pass: a balloon with the information icon, on screen for up to
    // 65535 ms.
    static constexpr int kBalloonStyle = 1;
    static constexpr int kInfoIcon = 1;
    static constexpr int kLongestShowMs = 65535;

    explicit BalloonHelp(QObject* parent = nullptr);
    ~BalloonHelp() override;

    // Registers (or re-registers) `control`. `icon` 1 shows the information icon, 0 none;
    // `showMs` is the longest time the balloon stays (0: until the pointer leaves). `style` and
    // `flags` are accepted as the windows pass them; every balloon has the same shape.
    void AddBalloon(
        QWidget* control, const QString& text, int style, const QString& title, int icon, int showMs, int flags);
    void ClearBalloons();

    // The one form every window uses: the information icon, shown for the longest time.
    void AddInfoBalloon(QWidget* control, const QString& title, const QString& text);

    // A window's balloons by control name (UTF-8), in order; a name with no control is skipped.
    struct NamedBalloon {
        const char* control;
        const char* title;
        const char* text;
    };
    void AddInfoBalloons(const QWidget* window, std::span<const NamedBalloon> balloons);

    int BalloonCount() const { return int(m_entries.size()); }
    // The balloon on screen, or null.
    QWidget* ShownBalloon() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QString text;
        QString title;
        int icon = 0;
        int showMs = 0;
    };

    void showFor(QWidget* control, const QPoint& globalPos);
    void hideBalloon();

    QHash<QWidget*, Entry> m_entries;
    QPointer<BalloonWindow> m_balloon;
    QPointer<QWidget> m_shownFor;
    QTimer* m_hideTimer;
};
