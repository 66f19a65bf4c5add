#pragma once

#include <QAbstractButton>
#include <QColor>

// The picture command buttons of the CD player: a raised face with a drawn glyph (play, pause,
// stop, restart, jump back, jump forward, next, eject, speaker, speaker muted, arrow up, arrow
// down). The glyph is the button's picture and can be changed, as the mute and size buttons do.
class CdPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph {
        Play,
        Pause,
        Stop,
        Restart,
        FastBack,
        FastForward,
        Next,
        Eject,
        Speaker,
        Muted,
        ArrowUp,
        ArrowDown
    };

    CdPictureButton(Glyph glyph, QWidget* parent);

    Glyph Picture() const { return m_glyph; }
    void setPicture(Glyph glyph);

    // A flat face in one colour instead of the raised grey one (the play-order box's button
    // takes the box's colour); an invalid colour gives the raised face back.
    void setFaceColor(const QColor& color);
    QColor FaceColor() const { return m_face; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
    QColor m_face;
};
