#pragma once

#include <QVariantMap>
#include <QWidget>

#include "platform/ui/Units.h"

// A raised bar with one centred caption, the heading of a pane. Everything is drawn in twips:
// the bar ends 10 twips short of the right and bottom edges, where the host's background shows
// (and follows the host's colour changes). The caption keeps at least 5 twips from the top-left
// corner and is cut at the control's edge.
class Headings : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;

    static constexpr OleColor kDefaultForeColor = 0x80000012u; // button text
    static constexpr OleColor kDefaultBackColor = 0x8000000Fu; // button face
    static constexpr OleColor k3DLight = 0x80000016u;
    static constexpr int kStrip = 10;
    static constexpr double kCaptionMargin = 5;

    explicit Headings(QWidget* parent = nullptr);

    OleColor ForeColor() const { return m_foreColor; }
    void setForeColor(OleColor color);
    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    // Empty until set: the control's object name stands for it.
    QString Caption() const;
    void setCaption(const QString& caption);
    void setHeadingFont(const QFont& font);
    // The window id as decimal text. Asking never makes the control a native window of its own,
    // which would take it out of its host's painting.
    QString hWnd() const;
    void Refresh();

    int InnerWidth() const { return m_innerWidth; }
    int InnerHeight() const { return m_innerHeight; }
    // Where the caption goes, twips (not rounded).
    QPointF CaptionPosition() const;

    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OleColor m_foreColor = kDefaultForeColor;
    OleColor m_backColor = kDefaultBackColor;
    QString m_caption;
    bool m_captionSet = false;
    int m_innerWidth = 0;
    int m_innerHeight = 0;
};
