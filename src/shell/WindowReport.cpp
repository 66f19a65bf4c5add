#include "WindowReport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QWidget>

#include <algorithm>

#include "platform/files/AtomicFile.h"
#include "platform/ui/Units.h"
#include "uiservices/TrayIcon.h"

namespace WindowReport {

namespace {

constexpr int kListRowsReported = 50;

QString textOf(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->currentText();
    // A list's first rows, one a line; a long list would only swell the report.
    if (const auto* list = qobject_cast<const QListWidget*>(w)) {
        QStringList rows;
        for (int i = 0; i < std::min(list->count(), kListRowsReported); ++i)
            rows << list->item(i)->text();
        return rows.join(QLatin1Char('\n'));
    }
    if (w->isWindow())
        return w->windowTitle();
    const QVariant caption = w->property("Caption");
    return caption.isValid() ? caption.toString() : QString();
}

QString checkedOf(const QWidget* w)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->isCheckable() ? QString::number(button->isChecked()) : QStringLiteral("-");
    const QVariant value = w->property("Value");
    return value.isValid() ? value.toString() : QStringLiteral("-");
}

QString escaped(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

QString twips(const QRect& g)
{
    auto tw = [](int px) { return QString::number(qRound(platform::ui::PixelsToTwips(px))); };
    return QStringLiteral("twips=%1,%2,%3,%4").arg(tw(g.x()), tw(g.y()), tw(g.width()), tw(g.height()));
}

QString line(const QString& window, const QWidget* w)
{
    const QRect g = w->isWindow() ? w->frameGeometry() : w->geometry();
    return QStringList {window, w->objectName(), QString::fromLatin1(w->metaObject()->className()), escaped(textOf(w)),
        QStringLiteral("visible=%1").arg(w->isVisible()), QStringLiteral("enabled=%1").arg(w->isEnabled()),
        QStringLiteral("checked=%1").arg(checkedOf(w)), twips(g)}
        .join(QLatin1Char('\t'));
}

// The entries of a shown menu, in their order: name, caption, enabled and checked ("-" for an
// entry that cannot be checked), and the entry's place inside the menu.
QStringList menuEntries(const QString& window, const QMenu* menu)
{
    QStringList lines;
    for (QAction* a : menu->actions()) {
        const QString caption = a->isSeparator() ? QStringLiteral("-") : a->text();
        lines << QStringList {window, a->objectName(), QStringLiteral("QAction"), escaped(caption),
            QStringLiteral("visible=%1").arg(a->isVisible()), QStringLiteral("enabled=%1").arg(a->isEnabled()),
            QStringLiteral("checked=%1").arg(a->isCheckable() ? QString::number(a->isChecked()) : QStringLiteral("-")),
            twips(menu->actionGeometry(a))}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}

} // namespace

bool Enabled()
{
    return !qEnvironmentVariableIsEmpty("ORVALEN_TEST_INSPECT");
}

QString Report()
{
    QStringList lines;
    // The icon's place is in screen pixels: a test points at it with the pointer.
    const QRect icon = TrayIcon::IconGeometry();
    lines << QStringLiteral("TrayIcon\tshown=%1\ttip=%2\thovered=%3\tpixels=%4,%5,%6,%7")
                 .arg(TrayIcon::IsShown())
                 .arg(escaped(TrayIcon::ToolTip()))
                 .arg(TrayIcon::IsHovered())
                 .arg(icon.x())
                 .arg(icon.y())
                 .arg(icon.width())
                 .arg(icon.height());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QString name = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                            : window->objectName();
        lines << line(name, window);
        if (const auto* menu = qobject_cast<const QMenu*>(window))
            lines << menuEntries(name, menu);
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (!child->objectName().isEmpty())
                lines << line(name, child);
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool WriteReport()
{
    if (!Enabled())
        return false;
    // Read at once by the test that asked; waiting for the disk would only slow each look.
    platform::files::AtomicWriteOptions options;
    options.syncToDisk = false;
    return platform::files::writeAtomically(qEnvironmentVariable("ORVALEN_TEST_INSPECT"), Report().toUtf8(), options)
        .ok;
}

} // namespace WindowReport
