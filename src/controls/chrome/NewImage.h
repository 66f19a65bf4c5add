#pragma once

#include <QPixmap>
#include <QVariantMap>
#include <QWidget>

#include "platform/ui/Units.h"

// A picture on a background colour that reports the mouse actions on it to its host: the
// scroll bar's arrow buttons are two of these. The picture is shown at its own size from the
// top-left corner, never stretched. Mouse events carry the button (1 left, 2 right, 4 middle),
// the shift state and X, Y in twips in the image's own coordinates.
class NewImage : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;
    static constexpr OleColor kDefaultBackColor = 0x8000000Fu; // the system button face

    explicit NewImage(QWidget* parent = nullptr);

    QPixmap Picture() const { return m_picture; }
    // Clears the old picture first, also when the same one is given again.
    void setPicture(const QPixmap& picture);

    // The control's own window, for converting pointer positions into its coordinates.
    QWidget* hWnd() { return this; }

    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);

    void Refresh();

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

Q_SIGNALS:
    void Click();
    void DblClick();
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    OleColor m_backColor = kDefaultBackColor;
};
