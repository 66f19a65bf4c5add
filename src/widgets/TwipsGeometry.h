#pragma once

class QRect;
class QWidget;

// A control's place and size as its host sees them: twips, relative to the parent. Pixels are
// rounded only here, halves to even.
//
// A control lays itself out when its size is set, also before it is shown: hosts read the
// result (rows that fit, a height snapped to whole rows) straight after setting the size.
namespace controls {

// setGeometry in pixels; a widget not on screen gets its resize event at once rather than when
// it is first shown.
void SetGeometryNow(QWidget* widget, const QRect& pixels);

void MoveTwips(QWidget* widget, double left, double top, double width, double height);
void SetLeftTwips(QWidget* widget, double left);
void SetTopTwips(QWidget* widget, double top);
void SetWidthTwips(QWidget* widget, double width);
void SetHeightTwips(QWidget* widget, double height);

double LeftTwips(const QWidget* widget);
double TopTwips(const QWidget* widget);
double WidthTwips(const QWidget* widget);
double HeightTwips(const QWidget* widget);

} // namespace controls
