#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testsupport {

// Watches for the program's message box (the window class `Box`, with `ended()` and
// `endMessage(code)`) and, as soon as one shows, runs `onShown` on it and ends it with `answer`.
// One box per object; `answered()` tells whether it came.
template <typename Box>
class MessageBoxAnswer : public QObject {
public:
    explicit MessageBoxAnswer(int answer, std::function<void(Box&)> onShown = {})
        : m_answer(answer)
        , m_onShown(std::move(onShown))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_poll.start(10);
    }
    bool answered() const { return m_answered; }
    // Whether the box came, answering it now when it is shown: a box that waits for nothing (from
    // the tray, a timer) is shown within the call that asks and answered only once events run.
    bool came()
    {
        if (!m_answered)
            look();
        return m_answered;
    }

private:
    void look()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<Box*>(w);
            if (!box || !box->isVisible() || box->ended())
                continue;
            m_poll.stop();
            m_answered = true;
            if (m_onShown)
                m_onShown(*box);
            box->endMessage(m_answer);
            return;
        }
    }

    QTimer m_poll;
    int m_answer;
    std::function<void(Box&)> m_onShown;
    bool m_answered = false;
};

} // namespace testsupport
