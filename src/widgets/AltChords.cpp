#include "AltChords.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace AltChords {

namespace {

// The one way to reach a key event's text from outside: the member pointer a derived class may
// name. The event object is the one being delivered, so every filter and control after this one
// sees the key without its text.
struct KeyText : QKeyEvent {
    static QString QKeyEvent::*member() { return &KeyText::m_text; }
};

class Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::AltModifier) && !key->text().isEmpty())
            (key->*KeyText::member()).clear();
        return false;
    }
};

Filter* s_filter = nullptr;

} // namespace

void Install()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (s_filter || !app)
        return;
    s_filter = new Filter(app);
    app->installEventFilter(s_filter);
}

} // namespace AltChords
