#pragma once

#include <QWidget>

// The small window that says an update is downloading; shown by InternetUpdate while the
// installer arrives, when its ShowStatus is on.
class UpdateStatus : public QWidget {
    Q_OBJECT
public:
    explicit UpdateStatus(QWidget* parent = nullptr);

    static inline const QString kText = QStringLiteral("Downloading Update File");
};
