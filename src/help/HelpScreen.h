#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "platform/ui/Units.h"

class NewHeader;
class PushButton;
class QLabel;
class QPlainTextEdit;

// What the help window reaches in the tray menu and in windows it may serve. Each entry does the
// least until the shell installs the real one at start-up.
struct HelpScreenServices {
    // The tray menu's help entry (mnuShowHelp): off while the window is open.
    std::function<void(bool enabled)> setShowHelpEnabled = [](bool) {};
    // The three help texts built at start-up.
    std::function<QString()> welcomeHelpText = [] { return QString(); };
    std::function<QString()> optionsHelpText = [] { return QString(); };
    std::function<QString()> playlistHelpText = [] { return QString(); };
    // Whether the options window and the playlist editor are open, and their help buttons
    // (nullptr while there is none).
    std::function<bool()> optionsOpen = [] { return false; };
    std::function<bool()> playlistEditorOpen = [] { return false; };
    std::function<QWidget*()> optionsHelpButton = [] { return static_cast<QWidget*>(nullptr); };
    std::function<QWidget*()> playlistHelpButton = [] { return static_cast<QWidget*>(nullptr); };
    // The small window menu of a window's icon, shown for `form` (topmost or not). Empty: the
    // caption bar's own menu of Minimize and Close.
    std::function<void(QWidget* form, bool topMost)> showWindowMenu;
};

// The help window: one of the program's help texts in a read-only box without a caret, under
// the program's caption bar, with a Close button. Whoever opens it loads it, sizes it, places
// it, puts the text in and shows it; while it is open the tray menu's help entry is off, and when
// it closes the help button of the window it served comes back.
class HelpScreen : public QWidget {
    Q_OBJECT
public:
    static HelpScreenServices& services();

    // The one instance, loaded on first use.
    static HelpScreen* instance();
    static HelpScreen* existing();

    static inline const QString kCaption = QStringLiteral(" Orvalen Help");
    // Design values of the text box, twips.
    static constexpr int kTextLeft = 240;
    static constexpr int kTextTop = 600;
    static constexpr int kTextWidth = 4530;
    static constexpr int kTextHeight = 4770;
    // The options window's opener makes the text box this high.
    static constexpr int kOptionsTextHeight = 2430;
    // The close button sits this far below the text box's top edge plus its height; the window
    // is this much higher than the text box, besides its caption and borders.
    static constexpr int kCloseButtonOffset = 720;
    static constexpr int kHeightAllowance = 1410;

    // What every opener does first: load the window and set ColorsChanged; the text box's
    // height (when given), the close button under it and the window's height from it.
    static HelpScreen* Load(std::optional<int> textHeightTwips = std::nullopt);
    // What every opener does last: the text in, the window shown (not modal).
    void ShowText(const QString& text);
    // The tray menu's and F1's opener: the welcome text, centred on the work area with its top
    // raised by the caption height.
    static void ShowCentred(const QString& text);

    bool ColorsChanged() const { return m_colorsChanged; }
    void setColorsChanged(bool on) { m_colorsChanged = on; }
    // The theme's colours on the window, the text box a little lighter than the background.
    void ChangeColors();
    void Header_FormMinimize();
    void Header_FormClose();

    // The window's outer height and width as a framed window would have them, twips.
    int HeightTwips() const;
    int WidthTwips() const;

    QPlainTextEdit* HelpText() const { return m_helpText; }
    QString Text() const { return m_text; }
    PushButton* closeButton() const { return m_closeButton; }
    NewHeader* Header() const { return m_header; }
    QLabel* IconImage() const { return m_iconImage; }

    // The handlers, reachable for the tests.
    void Form_Activate();
    void Form_Resize();
    void Form_KeyUp(int keyCode);
    void IconImage_Click();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HelpScreen();
    void Form_Unload();
    static void giveBack(QWidget* helpButton);

    NewHeader* m_header = nullptr;
    QPlainTextEdit* m_helpText = nullptr;
    PushButton* m_closeButton = nullptr;
    QLabel* m_iconImage = nullptr;
    // The text as its opener gave it (the box shows line breaks its own way).
    QString m_text;
    bool m_colorsChanged = false;
    bool m_unloading = false;
};
