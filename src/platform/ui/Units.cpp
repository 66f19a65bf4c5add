#include "Units.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace platform::ui {

double TwipsPerPixel()
{
    // Every control converts at every layout, and asking the screen is not cheap: the value is
    // kept until the primary screen or its resolution changes.
    static QScreen* cachedScreen = nullptr;
    static double cached = 15.0;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != cachedScreen) {
        cachedScreen = screen;
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        cached = 1440.0 / (dpi > 0 ? dpi : 96.0);
        if (screen) {
            QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, screen, [] { cachedScreen = nullptr; });
            QObject::connect(screen, &QObject::destroyed, [] { cachedScreen = nullptr; });
        }
    }
    return cached;
}

int TwipsToPixels(double twips)
{
    return int(std::nearbyint(twips / TwipsPerPixel()));
}

double PixelsToTwips(double pixels)
{
    return pixels * TwipsPerPixel();
}

QRect TwipsToPixels(const QRect& r)
{
    return QRect(TwipsToPixels(r.x()), TwipsToPixels(r.y()), TwipsToPixels(r.width()), TwipsToPixels(r.height()));
}

QSize TwipsToPixels(const QSize& s)
{
    return QSize(TwipsToPixels(s.width()), TwipsToPixels(s.height()));
}

QPoint TwipsToPixels(const QPoint& p)
{
    return QPoint(TwipsToPixels(p.x()), TwipsToPixels(p.y()));
}

namespace {

// The system colour indices the forms run time names (COLOR_SCROLLBAR = 0 .. COLOR_INFOBK = 24).
QColor systemColor(int index)
{
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 0: // scroll bar
        return pal.color(QPalette::Button);
    case 1: // desktop
        return pal.color(QPalette::Dark);
    case 2: // active caption
    case 13: // highlight
        return pal.color(QPalette::Highlight);
    case 3: // inactive caption
        return pal.color(QPalette::Mid);
    case 4: // menu
    case 5: // window
        return pal.color(QPalette::Base);
    case 6: // window frame
        return pal.color(QPalette::Shadow);
    case 7: // menu text
    case 8: // window text
        return pal.color(QPalette::WindowText);
    case 9: // caption text
    case 14: // highlight text
        return pal.color(QPalette::HighlightedText);
    case 10: // active border
    case 11: // inactive border
    case 12: // application workspace
        return pal.color(QPalette::Window);
    case 15: // button face
        return pal.color(QPalette::Button);
    case 16: // button shadow
        return pal.color(QPalette::Dark);
    case 17: // grey text
        return pal.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return pal.color(QPalette::ButtonText);
    case 19: // inactive caption text
        return pal.color(QPalette::Disabled, QPalette::WindowText);
    case 20: // button highlight
        return pal.color(QPalette::Light);
    case 21: // 3-D dark shadow
        return pal.color(QPalette::Shadow);
    case 22: // 3-D light
        return pal.color(QPalette::Midlight);
    case 23: // tooltip text
        return pal.color(QPalette::ToolTipText);
    case 24: // tooltip background
        return pal.color(QPalette::ToolTipBase);
    default:
        return pal.color(QPalette::Window);
    }
}

} // namespace

QColor ToQColor(OleColor c)
{
    if (c & kSystemColorFlag)
        return systemColor(int(c & 0xff));
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

OleColor FromQColor(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return Rgb(rgb.red(), rgb.green(), rgb.blue());
}

namespace {

double relativeLuminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double Contrast(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

OleColor ReadableOn(OleColor back, OleColor wanted)
{
    constexpr double kReadable = 3.0;
    const QColor ground = ToQColor(back);
    if (Contrast(ToQColor(wanted), ground) >= kReadable)
        return wanted;
    return Contrast(Qt::black, ground) >= Contrast(Qt::white, ground) ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
}

} // namespace platform::ui
