#pragma once

#include <QLabel>

// A label of plain text on a drawn background (a pattern or a gradient that runs from the theme
// colour to black): each character is drawn in the label's colour where that colour reads on
// what lies behind the character (the ink rule's least contrast, InkRule::LeastContrast), else in
// black or white, whichever reads there. One colour cannot read over the whole of such a fade.
// The colour the label holds never changes; the ink is chosen at every paint from the real
// colours behind it: its parent's persistent background image, or the parent's plain colour when
// it has none. Lines are those of the text ("\n"), and with word wrap on, the words are carried
// to the next line where a line would run past the label's width; each line is aligned inside the
// label as its alignment says.
class InkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList shownLines() const;
};
