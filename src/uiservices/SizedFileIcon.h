#pragma once

#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QString>

// An icon drawn from one square image file per size that decodes a file only when its size is
// first asked for. QIcon::addFile reads every file at once; the tray needs one size at start.
class SizedFileIcon final : public QIconEngine {
public:
    // `pattern` holds "%1" for the size in pixels (":/icons/orvalen-%1.png").
    SizedFileIcon(QString pattern, QList<int> sizes);

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

    // How many files have been decoded so far.
    int decodedCount() const { return int(m_decoded.size()); }

private:
    // The file to draw `pixels` from: the smallest at least that large, else the largest.
    int pick(int pixels) const;
    QPixmap decoded(int size);

    QString m_pattern;
    QList<int> m_sizes; // ascending
    QHash<int, QPixmap> m_decoded;
};
