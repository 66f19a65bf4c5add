#pragma once

#include <QWidget>

// The balloon itself: a rounded pale box with a tail pointing at the spot it explains, an
// optional information icon, a bold title and the text wrapped to a readable width.
class BalloonWindow : public QWidget {
public:
    explicit BalloonWindow(QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& text, bool infoIcon);
    // Places the balloon so that its tail points at `target` (global pixels), below the spot
    // when there is room on the screen, else above it.
    void pointAt(const QPoint& target);

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    bool tailOnTop() const { return m_tailOnTop; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize bodySize() const;

    QString m_title;
    QString m_text;
    bool m_infoIcon = false;
    bool m_tailOnTop = true;
    int m_tailX = 20;
};
