#pragma once

class QWidget;

// A control's place and size as its host sees them: twips, relative to the parent. Pixels are
// rounded only here, halves to even.
namespace controls {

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
