#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>

#include <functional>

class PushButton;
class QComboBox;
class QLabel;
class QTimer;

// The CD drive choice: a small frameless dialog listing the candidate drives' roots the caller
// left in CommonRoutines::CdDriveList, with the first one chosen. OK (or 7 seconds without any
// activity) makes the chosen drive the current CD drive (CommonRoutines::DriveItem) and clears
// modCDAudio::DriveSelectCancelled; Cancel or Esc sets the flag and leaves the drive alone.
// OrvalenModule::CdDriveSelectOpen is set while the dialog is open.
//
// The dialog is loaded afresh for each choice and deleted by the event loop after it closed, so
// it may close inside its own timer tick.
class CDDriveSelect : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 2070;
    static constexpr int kClientHeight = 990;
    static constexpr int kIdleMs = 7000;

    // Shows the dialog modal, its top-left placed by `place` (given its size, both in twips),
    // and returns when it has closed.
    using Placement = std::function<QPoint(const QSize& twips)>;
    static void Choose(const Placement& place);
    // The dialog while it is open, else null.
    static CDDriveSelect* existing();

    // Colours the window from the current theme: the background in the base colour, the push
    // buttons in the button colour, the edge lines in the base colour darkened by 100.
    void ChangeColors();

    QComboBox* DriveList() const { return m_driveList; }
    QTimer* Timer1() const { return m_timer1; }
    PushButton* OKButton() const { return m_okButton; }
    PushButton* cancelButton() const { return m_cancelButton; }
    // The root behind an entry of the list (the entry shows it elided in the middle).
    QString EntryRoot(int index) const;

    void OKButton_Click();
    void cancelButton_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CDDriveSelect();
    ~CDDriveSelect() override;

    void Form_Load();
    void restartCountdown();
    void Form_KeyUp(int keyCode, int shift);
    void Unload();

    QLabel* m_label3 = nullptr;
    QComboBox* m_driveList = nullptr;
    PushButton* m_okButton = nullptr;
    PushButton* m_cancelButton = nullptr;
    QTimer* m_timer1 = nullptr;
    QColor m_lineColor;
    bool m_unloaded = false;
};
