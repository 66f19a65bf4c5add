#pragma once

#include <QDialog>

#include <functional>

class PushButton;
class QLabel;

// What the about box reaches above itself; the shell installs it at start-up.
struct AboutServices {
    // The tray menu's manual check for a newer version (Menu.mnuVersion_Click).
    std::function<void()> versionCheck = [] {};
    // The desktop's opener of addresses; the program's runs xdg-open with the address as its one
    // argument. `failed` runs when the opener cannot start or reports a failure.
    std::function<void(const QString& address, std::function<void()> failed)> openAddress;
};

// The about box: title, version, description, the maker's web and e-mail links, "Update Check"
// and "&OK". It closes with OK, Esc, or as soon as it loses the activation. One instance; opened
// not modal from the tray menu and modal from the transparent controls' about entry.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    static AboutServices& services();

    static frmAbout* instance();
    static frmAbout* existing();
    // The tray menu's About entry: shown not modal, unless the program is exiting.
    static void ShowModeless();
    // The transparent controls' about entry: shown modal.
    static void ShowModal();
    // Unloads the box when it is loaded (the options window's Apply does).
    static void Unload();

    static inline const QString kCaption = QStringLiteral(" About Orvalen");
    static inline const QString kTitle = QStringLiteral("Orvalen");
    // The maker's addresses; each link shows its address and opens it.
    static inline const QString kWebAddress = QStringLiteral("https://www.example.org/orvalen/");
    static inline const QString kEmailAddress = QStringLiteral("orvalen@example.org");
    static inline const QString kMailFailedText
        = QStringLiteral("A problem has occurred while trying to send an e-mail.");

    // "Version " + major + "." + minor ("#0").
    static QString VersionText(int major, int minor);
    static QString DescriptionText();
    // The address the mail link opens: the recipient and the subject (title, ", ", version line).
    QString MailAddress() const;

    QLabel* lblTitle() const { return m_lblTitle; }
    QLabel* lblVersion() const { return m_lblVersion; }
    QLabel* lblDescription() const { return m_lblDescription; }
    QLabel* WebLink() const { return m_webLink; }
    QLabel* EmailLink() const { return m_emailLink; }
    PushButton* cmdOK() const { return m_cmdOK; }
    PushButton* cmdSysInfo() const { return m_cmdSysInfo; }

    void WebLink_Click();
    void EmailLink_Click();
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void Form_KeyUp(int keyCode);
    void Form_Deactivate();

    void reject() override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmAbout();
    ~frmAbout() override;
    void Form_Load();
    QLabel* makeLabel(const char* name, const QRect& twips, const QString& text);
    QLabel* makeLink(const char* name, const QRect& twips, const QString& address, const QString& tip);
    void unloadThis();

    QWidget* m_textPanel = nullptr;
    QLabel* m_lblTitle = nullptr;
    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblDescription = nullptr;
    QLabel* m_lblDisclaimer = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_webLink = nullptr;
    QLabel* m_emailLink = nullptr;
    PushButton* m_cmdOK = nullptr;
    PushButton* m_cmdSysInfo = nullptr;
    bool m_unloading = false;
};
