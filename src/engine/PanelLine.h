#pragma once

#include <QColor>
#include <QWidget>

// A one-pixel line child of the player's panels, placed by its two end points in twips like
// the rest of the control's layout. It takes no mouse input.
class PanelLine : public QWidget {
    Q_OBJECT

public:
    PanelLine(QWidget* parent, const char* name, double x1, double y1, double x2, double y2, QColor colour);

    double X1() const { return m_x1; }
    double Y1() const { return m_y1; }
    double X2() const { return m_x2; }
    double Y2() const { return m_y2; }
    QColor Colour() const { return m_colour; }
    void setEnds(double x1, double y1, double x2, double y2);
    // Both ends of a horizontal line to one height, or of a vertical line to one x.
    void setY(double y) { setEnds(m_x1, y, m_x2, y); }
    void setX(double x) { setEnds(x, m_y1, x, m_y2); }
    void setX2(double x) { setEnds(m_x1, m_y1, x, m_y2); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_x1, m_y1, m_x2, m_y2;
    QColor m_colour;
};
