#pragma once

#include <QAbstractButton>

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
};
