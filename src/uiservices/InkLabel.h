#pragma once

#include <QLabel>

// A label of plain text on a drawn background (a pattern or a gradient that runs from the theme
// colour to black): each character is drawn in the label's colour where that colour reads on
// what lies behind the character (3:1), else in black or white, whichever reads there. One
// colour cannot read over the whole of such a fade. The colour the label holds never changes;
// the ink is chosen at every paint from the real colours behind it: its parent's persistent
// background image, or the parent's plain colour when it has none. Lines are those of the text
// ("\n"), aligned inside the label as its alignment says, never wrapped.
class InkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
