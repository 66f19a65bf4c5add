#pragma once

#include <QWidget>

class QLabel;

// The splash window: the product name, the version and a status line while the main form
// starts.
class Logo : public QWidget {
    Q_OBJECT
public:
    static Logo* instance(); // created on first use
    static Logo* existing(); // nullptr when not loaded
    static void unload();

    // Status writers set the caption of the status line and repaint it.
    void SetMessage(const QString& text);
    QString Message() const;
    QString VersionText() const;

    // "Version " + major + "." + minor without a leading zero.
    static QString FormatVersion(int major, int minor);

    static inline constexpr int kWidthTwips = 3975;
    static inline constexpr int kHeightTwips = 2955;
    static inline constexpr int kCornerPixels = 40;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Logo();
    void Form_Load();
    void Form_Activate();
    void SetRoundedRegion(QWidget* window);

    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_image1 = nullptr;
    QLabel* m_image2 = nullptr;
    bool m_activated = false;
};
