#pragma once

#include <QWidget>

class QLabel;

// The "Updating Playlist" notice the playlist editor shows over itself while a long addition or
// duplicate scan runs. It exists only during that one operation.
class CopyMessage : public QWidget {
    Q_OBJECT

public:
    inline static const QString kCaption = QStringLiteral("Updating Playlist");

    // Made, coloured and placed over `editor` (centred across it, 300 twips above its centre).
    explicit CopyMessage(QWidget* editor);

    // Shows the notice and paints its label at once.
    void ShowNow();

    QLabel* Label1() const { return m_label; }

private:
    QLabel* m_label = nullptr;
};
