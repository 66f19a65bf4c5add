#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "platform/ui/Units.h"

class BalloonHelp;
class Button;
class QComboBox;
class QGroupBox;
class QLineEdit;
class NumberBox;
class PushButton;
class QCheckBox;
class QLabel;
class NewComboBox;
class QScrollBar;
class QTabBar;
class UpDown;

// What the options window reaches above itself or in parts still to come; each entry does the
// least until the shell or the later pages install the real one.
struct OptionsServices {
    // The check mark of a tray-menu entry (mnuSplash, mnuHotkeys, ...): the General boxes show
    // the marks, never the store.
    std::function<bool(const QString& entry)> trayMark = [](const QString&) { return false; };
    // Whether the tray menu's help entry is enabled (off while the help window is open).
    std::function<bool()> showHelpEnabled = [] { return true; };
    std::function<QString()> optionsHelpText = [] { return QString(); };
    // Apply's reach into the rest of the program (the shell installs them): a tray entry's
    // check mark and enabled state, the tray menu's colours, the file associations, the
    // system-wide hotkeys, the dialogs Apply closes and the open windows it recolours.
    std::function<void(const QString& entry, bool checked)> setTrayMark = [](const QString&, bool) {};
    std::function<void(const QString& entry, bool enabled)> setTrayEnabled = [](const QString&, bool) {};
    std::function<void()> setMenuColor = [] {};
    // False when the desktop's defaults (mimeapps.list) could not be written.
    std::function<bool()> resetFileAssociations = [] { return true; };
    std::function<void()> stopHotkeys = [] {};
    std::function<void()> startHotkeys = [] {};
    std::function<void()> closeDialogs = [] {};
    // The players' topmost state from the "on top" mark, then every open window's colours.
    std::function<void(bool onTop)> setPlayersOnTop = [](bool) {};
    std::function<void()> recolourWindows = [] {};
    // The CD-information look-up's own server, the default of CddbServerAddress.
    std::function<QString()> defaultCddbServer = [] { return QString(); };
};

// The options window: a fixed dialog with five pages behind a tab bar ("General", "Hotkeys",
// "File Types", "Appearance", "CDDB"), page buttons, "&Apply", "Close"/"Cancel" and the round
// help button. It loads every control from the settings (the General switches from the tray
// marks), knows a change is pending exactly while Apply is enabled, asks before closing with
// pending changes, and keeps its fixed greys whatever the theme.
class OptionsEntry : public QWidget {
    Q_OBJECT
public:
    static OptionsServices& services();
    static OptionsEntry* instance();
    static OptionsEntry* existing();
    // Whether an options window is open (from its activation to the end of its closing).
    static bool OptionsOpen();
    // Closes the window through its closing steps; false when the user kept it open.
    static bool Unload();

    static inline const QString kCaption = QStringLiteral(" Orvalen Options");
    static constexpr int kTabCount = 5;
    static constexpr int kClientWidth = 6630;
    static constexpr int kClientHeight = 6300;

    bool CloseOnSave = false;
    int CurrentTab = -1;
    bool FirstActivation = false;
    bool FileTypeClickBusy = false;
    QString AudioOptionsText;
    std::array<platform::ui::OleColor, 3> CustomColors {};
    // The custom colour (1..3) the colour picker is editing.
    int WhichColor = 1;
    static constexpr int kBandLines = 19;
    static constexpr int kHotkeyRows = 18;
    // The hotkey index (number - 1) each row shows, top row first.
    static constexpr std::array<int, kHotkeyRows> HotkeyOrder
        = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 15, 9, 17};
    // The row the last duplicate check found (0-based); unchanged by a check that finds none.
    int DuplicateRow = -1;

    QTabBar* TabControl() const { return m_tabs; }
    QWidget* Container(int i) const { return m_pages[size_t(i)]; }
    PushButton* saveButton() const { return m_saveButton; }
    PushButton* cancelButton() const { return m_cancelButton; }
    PushButton* nextTab(int i) const { return m_nextTab[size_t(i)]; }
    PushButton* prevTab(int i) const { return m_prevTab[size_t(i)]; }
    Button* HelpButton() const { return m_helpButton; }
    QCheckBox* GenSelection(int i) const { return m_gen[size_t(i)]; }
    QCheckBox* AutoStart() const { return m_autoStart; }
    QCheckBox* OpenMinimized() const { return m_openMinimized; }
    QCheckBox* MinToTray() const { return m_minToTray; }
    QCheckBox* AudSelection(int i) const { return m_aud[size_t(i)]; }
    QCheckBox* AllAudios() const { return m_allAudios; }
    NumberBox* SnoozeMinutes() const { return m_snooze; }
    NumberBox* AlarmVolume() const { return m_volume; }
    UpDown* UpDown1() const { return m_upDown1; }
    UpDown* UpDown2() const { return m_upDown2; }
    QComboBox* ColorTheme() const { return m_colorTheme; }
    QComboBox* ColorPattern() const { return m_colorPattern; }
    QLabel* ColorSwatch(int i) const { return m_swatch[size_t(i)]; }
    PushButton* ColorButton(int i) const { return m_colorButton[size_t(i)]; }
    QGroupBox* Frame4() const { return m_frame4; }
    // The row box of custom colour 1..3 (Picture5, Picture4, Picture6).
    QWidget* ColorRow(int i) const { return m_colorRow[size_t(i)]; }
    QWidget* SampleForm() const { return m_sample; }
    QLabel* SampleButton() const { return m_sampleButton; }
    platform::ui::OleColor BackgroundLine(int k) const { return m_bandColors[size_t(k)]; }
    PushButton* TestLevelButton() const { return m_testLevel; }
    UpDown* UpDown3() const { return m_upDown3; }
    QGroupBox* Frame3() const { return m_frame3; }
    QCheckBox* TransCheck(int i) const { return m_transCheck[size_t(i)]; }
    NumberBox* TransLevel() const { return m_transLevel; }
    QCheckBox* cdSelection(int i) const { return m_cd[size_t(i)]; }
    QLineEdit* Address1() const { return m_address1; }
    QLineEdit* Address2() const { return m_address2; }
    NumberBox* Port1() const { return m_port1; }
    NumberBox* Port2() const { return m_port2; }
    QLineEdit* UserName() const { return m_userName; }
    QLineEdit* Password() const { return m_password; }
    PushButton* resetButton() const { return m_resetButton; }
    QGroupBox* Frame1() const { return m_frame1; }
    QGroupBox* Frame2() const { return m_frame2; }
    // The Hotkeys page, by row (0-based, top first).
    QCheckBox* hkeyCheck(int row) const { return m_hkeyCheck[size_t(row)]; }
    QLabel* hkeyDesc1(int row) const { return m_hkeyDesc1[size_t(row)]; }
    QLabel* hkeyDesc2(int row) const { return m_hkeyDesc2[size_t(row)]; }
    NewComboBox* Hotkey(int row) const { return m_hotkey[size_t(row)]; }
    QWidget* Hotkeys() const { return m_hotkeys; }
    QScrollBar* HotkeysScroll() const { return m_hotkeysScroll; }
    // The row captions, by hotkey index.
    static QString HotkeyDescription(int hotkeyIndex);
    BalloonHelp* Balloons() const { return m_balloons; }
    // The push button Enter presses.
    PushButton* DefaultButton() const;

    // A check box by name and number (the tray entries keep an open window in step).
    void SetCheck(const QString& control, int box, bool checked);
    void SetControlEnabled(const QString& control, bool enabled);

    void Form_Activate();
    void TabControl_Click(int previousTab);
    void MarkChanged();
    void Form_KeyUp(int keyCode, int shift);
    void HelpButton_Click();
    // The closing steps; false when the user cancelled.
    bool Form_QueryUnload();
    void GenSelection_Click(int index);
    void AutoStart_Click();
    void AllAudios_Click();
    void AudSelection_Click(int index);
    // The Appearance page.
    void ColorTheme_Click();
    void ColorPattern_Click();
    void SetCustomColor(platform::ui::OleColor color);
    void ColorButton_Click(int index);
    void ShowColorSample();
    void TransLevel_Change();
    void Command1_Click();
    // The Hotkeys page.
    void BuildHotkeyRows();
    void HotkeysScroll_Change();
    void PlaceHotkeyRow(int index, int top);
    void FocusHotkeyRow();
    bool FindDuplicateHotkey();
    // The CDDB page.
    void cdSelection_Click(int index);
    void Port_Change(NumberBox* port);
    void resetButton_Click();
    // Apply: true when every setting was saved.
    bool saveButton_Click();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OptionsEntry();
    void buildFrame();
    void buildGeneralPage();
    void buildFileTypesPage();
    void buildAppearancePage();
    void buildCddbPage();
    void registerBalloons();
    void Form_Load();
    QCheckBox* makeCheck(QWidget* page, const char* name, int index, const QString& caption, const QRect& twips);
    QLabel* makeLabel(QWidget* page, const char* name, const QString& text, const QRect& twips);
    void setDefaultButton(PushButton* button);
    void centre();
    void installPickerServices();
    void PaintSample();
    void ApplyTestLevel();
    // Base, heading and button colour of the theme selected in the list (the swatches for the
    // custom theme).
    std::array<platform::ui::OleColor, 3> selectedColors() const;
    int selectedPattern() const;
    QCheckBox* checkByName(const QString& control, int box) const;

    QTabBar* m_tabs = nullptr;
    std::array<QWidget*, kTabCount> m_pages {};
    std::array<PushButton*, kTabCount> m_nextTab {};
    std::array<PushButton*, kTabCount> m_prevTab {};
    PushButton* m_saveButton = nullptr;
    PushButton* m_cancelButton = nullptr;
    Button* m_helpButton = nullptr;
    std::array<QCheckBox*, 10> m_gen {};
    QCheckBox* m_autoStart = nullptr;
    QCheckBox* m_openMinimized = nullptr;
    QCheckBox* m_minToTray = nullptr;
    std::array<QCheckBox*, 7> m_aud {};
    QCheckBox* m_allAudios = nullptr;
    NumberBox* m_snooze = nullptr;
    NumberBox* m_volume = nullptr;
    UpDown* m_upDown1 = nullptr;
    UpDown* m_upDown2 = nullptr;
    QComboBox* m_colorTheme = nullptr;
    QComboBox* m_colorPattern = nullptr;
    std::array<QLabel*, 4> m_swatch {};
    std::array<PushButton*, 4> m_colorButton {};
    std::array<QWidget*, 4> m_colorRow {};
    QGroupBox* m_frame4 = nullptr;
    QWidget* m_band = nullptr;
    QLabel* m_sampleButton = nullptr;
    std::array<platform::ui::OleColor, kBandLines> m_bandColors {};
    QGroupBox* m_frame3 = nullptr;
    std::array<QCheckBox*, 4> m_transCheck {};
    NumberBox* m_transLevel = nullptr;
    UpDown* m_upDown3 = nullptr;
    PushButton* m_testLevel = nullptr;
    QWidget* m_sample = nullptr;
    std::array<QCheckBox*, 3> m_cd {};
    QLineEdit* m_address1 = nullptr;
    QLineEdit* m_address2 = nullptr;
    NumberBox* m_port1 = nullptr;
    NumberBox* m_port2 = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    PushButton* m_resetButton = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    std::vector<QWidget*> m_serverFields;
    std::vector<QWidget*> m_proxyFields;
    std::array<QCheckBox*, kHotkeyRows> m_hkeyCheck {};
    std::array<QLabel*, kHotkeyRows> m_hkeyDesc1 {};
    std::array<QLabel*, kHotkeyRows> m_hkeyDesc2 {};
    std::array<NewComboBox*, kHotkeyRows> m_hotkey {};
    QWidget* m_hotkeys = nullptr;
    QScrollBar* m_hotkeysScroll = nullptr;
    void enableHotkeyRows(bool on);
    bool applyChecks();
    BalloonHelp* m_balloons = nullptr;
    bool m_closing = false;
    bool m_unloaded = false;
};
