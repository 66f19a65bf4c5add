#include "SizedFileIcon.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <utility>

SizedFileIcon::SizedFileIcon(QString pattern, QList<int> sizes)
    : m_pattern(std::move(pattern))
    , m_sizes(std::move(sizes))
{
    std::sort(m_sizes.begin(), m_sizes.end());
}

int SizedFileIcon::pick(int pixels) const
{
    for (int size : m_sizes) {
        if (size >= pixels)
            return size;
    }
    return m_sizes.isEmpty() ? 0 : m_sizes.last();
}

QPixmap SizedFileIcon::decoded(int size)
{
    auto it = m_decoded.find(size);
    if (it == m_decoded.end()) {
        // Read as the format its name gives and nothing else: a reader that may guess asks
        // every image-format plugin first, which loads them all (and their libraries) for
        // one small PNG.
        const QString file = m_pattern.arg(size);
        QImageReader reader(file, QFileInfo(file).suffix().toLatin1());
        reader.setAutoDetectImageFormat(false);
        it = m_decoded.insert(size, QPixmap::fromImage(reader.read()));
    }
    return *it;
}

QSize SizedFileIcon::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // Never larger than asked, as QIcon promises; a file smaller than asked is not blown up.
    const int side = std::min({size.width(), size.height(), pick(std::max(size.width(), size.height()))});
    return QSize(side, side);
}

QPixmap SizedFileIcon::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SizedFileIcon::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    const QSize device(qRound(size.width() * scale), qRound(size.height() * scale));
    const QSize wanted = actualSize(device, mode, state);
    if (wanted.isEmpty())
        return QPixmap();
    QPixmap pm = decoded(pick(std::max(device.width(), device.height())));
    if (pm.isNull())
        return pm;
    if (pm.size() != wanted)
        pm = pm.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mode != QIcon::Normal) {
        // The disabled and selected looks are the platform's: let a plain icon make them.
        pm = QIcon(pm).pixmap(pm.size(), mode, state);
    }
    pm.setDevicePixelRatio(scale);
    return pm;
}

void SizedFileIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QPixmap pm = scaledPixmap(rect.size(), mode, state, scale);
    const QSize shown = pm.deviceIndependentSize().toSize();
    painter->drawPixmap(
        QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2, (rect.height() - shown.height()) / 2), shown),
        pm);
}

QList<QSize> SizedFileIcon::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (int size : m_sizes)
        sizes << QSize(size, size);
    return sizes;
}

QIconEngine* SizedFileIcon::clone() const
{
    return new SizedFileIcon(*this);
}

QString SizedFileIcon::key() const
{
    return QStringLiteral("SizedFileIcon");
}

bool SizedFileIcon::isNull()
{
    return m_sizes.isEmpty();
}
