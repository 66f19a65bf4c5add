#pragma once

#include <QLabel>

// A one-line label that ends its text with "…" where the text does not fit the room it has, so
// that a reader sees the text goes on, as the list rows do. The room is the label's own width, or
// less where the host names a right edge in the parent (a panel's inner bevel that would cut the
// label first). A text that fits is drawn as any label draws it. text() stays what was set;
// ShownText() is what is drawn, and what the window report gives as the label's text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text a caption was cut from (a title cut to its label's width): drawn in the caption's
    // place, ending in "…", while the caption is a start of it. Empty: the caption alone.
    void setWholeText(const QString& whole);
    // Where the room ends, in the parent's pixels; negative for the label's own right edge.
    void setRoomRight(int parentX);

    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString wholeText() const;
    double roomPixels() const;

    QString m_whole;
    int m_roomRight = -1;
};
