#pragma once

#include <QWidget>

class NewHeader;
class PushButton;
class QLabel;

// The colour sample: a small coloured window showing the chosen theme and pattern, and the test
// window of the translucency level. The options window loads, places, paints and shows it; the
// window itself only tracks being open (CommonRoutines::ColorSampleShown) and closes itself.
class ColorDemo : public QWidget {
    Q_OBJECT
public:
    static ColorDemo* Load();
    static ColorDemo* existing();
    // Closes the loaded window, if any.
    static void Unload();

    static inline const QString kCaption = QStringLiteral(" Color Demonstration");
    static constexpr int kClientWidth = 3225;
    // Tall enough for the note's four lines at the UI font above the close button.
    static constexpr int kClientHeight = 2310;

    // While set the window stays open when it loses the activation; false after each load.
    bool SkipDeactivate = false;

    NewHeader* Header1() const { return m_header; }
    QLabel* Label1() const { return m_label; }
    PushButton* closeButton() const { return m_closeButton; }

    void Form_KeyUp(int keyCode);
    void Form_Deactivate();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorDemo();
    void Form_Unload();

    NewHeader* m_header = nullptr;
    QLabel* m_label = nullptr;
    PushButton* m_closeButton = nullptr;
    bool m_unloaded = false;
};
