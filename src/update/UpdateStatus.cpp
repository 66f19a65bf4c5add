/*
 * Lays out a fixed-size tool window around one centred label and places it in the middle of the
 * primary screen's free area.
 */
#include "UpdateStatus.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "platform/ui/Units.h"

namespace {

constexpr int kWidthTwips = 3600;
constexpr int kHeightTwips = 900;

} // namespace

UpdateStatus::UpdateStatus(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("UpdateStatus"));
    setWindowTitle(QStringLiteral(" Orvalen Update"));
    // Appearing must not take the focus from the window the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(platform::ui::TwipsToPixels(QSize(kWidthTwips, kHeightTwips)));
    auto* label = new QLabel(kText, this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(rect());
    // With no screen the window keeps its default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
