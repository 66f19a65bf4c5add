#include "CDDriveSelect.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "engine/modCDAudio.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "uiservices/BoxWait.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/WindowServices.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

constexpr int kRootRole = Qt::UserRole;
// The edge lines are the base colour darkened by this much per channel.
constexpr int kLineShade = -100;

QPointer<CDDriveSelect>& slot()
{
    static QPointer<CDDriveSelect> window;
    return window;
}

} // namespace

void CDDriveSelect::Choose(const Placement& place)
{
    // One dialog at a time: a second request while one is open is refused as cancelled.
    if (slot()) {
        modCDAudio::DriveSelectCancelled = true;
        return;
    }
    auto* dialog = new CDDriveSelect;
    slot() = dialog;
    const QPoint topLeft = place ? place(QSize(kClientWidth, kClientHeight)) : QPoint();
    dialog->move(platform::ui::TwipsToPixels(topLeft.x()), platform::ui::TwipsToPixels(topLeft.y()));
    // Asked for from the tray menu: modal to no window, so that the alarm's ring answers under it.
    CommonRoutines::WaitForBox(dialog, nullptr, QApplication::activeWindow());
    dialog->Unload();
    dialog->deleteLater();
}

CDDriveSelect* CDDriveSelect::existing()
{
    return slot();
}

CDDriveSelect::CDDriveSelect()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CDDriveSelect"));
    setWindowTitle(QStringLiteral("Select CD Drive"));
    setModal(true);
    controls::SetGeometryNow(
        this, QRect(0, 0, platform::ui::TwipsToPixels(kClientWidth), platform::ui::TwipsToPixels(kClientHeight)));

    m_label3 = new QLabel(QStringLiteral("Select CD Drive:"), this);
    m_label3->setObjectName(QStringLiteral("Label3"));
    controls::MoveTwips(m_label3, 150, 120, 1770, 195);

    m_driveList = new QComboBox(this);
    m_driveList->setObjectName(QStringLiteral("DriveList"));
    controls::MoveTwips(m_driveList, 150, 330, 1770, 300);
    connect(m_driveList, QOverload<int>::of(&QComboBox::activated), this, [this](int) { restartCountdown(); });

    // The buttons are 16 pixels high: at 14 the key letter's underline reaches the rim.
    m_okButton = new PushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    controls::MoveTwips(m_okButton, 150, 690, 855, 240);
    m_okButton->setDefault(true);
    m_cancelButton = new PushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    controls::MoveTwips(m_cancelButton, 1065, 690, 855, 240);
    connect(m_okButton, &PushButton::Click, this, &CDDriveSelect::OKButton_Click);
    connect(m_cancelButton, &PushButton::Click, this, &CDDriveSelect::cancelButton_Click);
    for (PushButton* b : {m_okButton, m_cancelButton}) {
        connect(b, &PushButton::GotFocus, this, &CDDriveSelect::restartCountdown);
        connect(b, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
    }

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(kIdleMs);
    m_timer1->setSingleShot(true);
    connect(m_timer1, &QTimer::timeout, this, &CDDriveSelect::OKButton_Click);

    // Key preview: keys released on any control reach the window first.
    qApp->installEventFilter(this);
    Form_Load();
}

CDDriveSelect::~CDDriveSelect()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void CDDriveSelect::Form_Load()
{
    OrvalenModule::CdDriveSelectOpen = true;
    ChangeColors();
    const QFontMetrics metrics(m_driveList->font());
    // The arrow and the frame take their share of the box.
    const int textWidth = std::max(40, m_driveList->width() - 28);
    for (int i = 0; i < CommonRoutines::CdDriveCount && i < CommonRoutines::CdDriveList.size(); ++i) {
        const QString root = CommonRoutines::CdDriveList[i];
        // A device path is short; an image's path may not be: its middle gives way, the full
        // root is the tooltip and what OK compares.
        m_driveList->addItem(metrics.elidedText(root, Qt::ElideMiddle, textWidth), root);
        m_driveList->setItemData(i, root, Qt::ToolTipRole);
    }
    m_driveList->setCurrentIndex(m_driveList->count() > 0 ? 0 : -1);
    m_driveList->setToolTip(EntryRoot(m_driveList->currentIndex()));
    connect(m_driveList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int index) { m_driveList->setToolTip(EntryRoot(index)); });
    m_timer1->start();
}

QString CDDriveSelect::EntryRoot(int index) const
{
    return index >= 0 && index < m_driveList->count() ? m_driveList->itemData(index, kRootRole).toString() : QString();
}

void CDDriveSelect::ChangeColors()
{
    using OrvalenModule::ThemeEntry;
    const auto base = ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme);
    const auto button = ThemeEntry(OrvalenModule::ThemeButtonColors, OrvalenModule::ColorTheme);
    if (base) {
        QPalette p = palette();
        p.setColor(QPalette::Window, platform::ui::ToQColor(*base));
        setPalette(p);
        setAutoFillBackground(true);
        m_lineColor = platform::ui::ToQColor(CommonRoutines::AdjustColor(*base, kLineShade));
    }
    if (button) {
        m_okButton->setBackColor(*button);
        m_cancelButton->setBackColor(*button);
    }
    update();
}

void CDDriveSelect::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Line1..Line4: the left, top, bottom and right edges.
    QPainter p(this);
    p.setPen(QPen(m_lineColor, 1));
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void CDDriveSelect::restartCountdown()
{
    if (m_unloaded)
        return;
    m_timer1->stop();
    m_timer1->start();
}

bool CDDriveSelect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_driveList && event->type() == QEvent::FocusIn)
        restartCountdown();
    // The open list is a window of its own: its keys are the list's, yet they are the user's
    // activity on the dialog all the same and hold off its answer.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == m_driveList->view()->window()
        && m_driveList->view()->isVisible())
        restartCountdown();
    if (event->type() == QEvent::KeyRelease) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            if (key.isAutoRepeat())
                return false;
            Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return m_unloaded;
        });
    }
    return QDialog::eventFilter(watched, event);
}

void CDDriveSelect::keyPressEvent(QKeyEvent* event)
{
    // Esc is the key-release handler's: the dialog's own reject on the press would close it
    // without the cancelled flag's order; Enter is the default button's.
    if (event->key() == Qt::Key_Escape)
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OKButton_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDDriveSelect::Form_KeyUp(int keyCode, int shift)
{
    m_timer1->stop();
    if (keyCode == OrvalenModule::kKeyEscape)
        modCDAudio::DriveSelectCancelled = true;
    else
        m_timer1->start();
    // Esc closes through the window's close; F1, F6-F8 and Ctrl+F keep their meaning.
    OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
}

void CDDriveSelect::OKButton_Click()
{
    if (m_unloaded)
        return;
    const QString root = EntryRoot(m_driveList->currentIndex());
    const CommonRoutines::DriveObject drive = CommonRoutines::DriveObject::forPath(root);
    // A drive that went away since the list was made cannot be current: the choice then
    // counts as cancelled and the current drive stays.
    if (!root.isEmpty() && drive.DriveType == CommonRoutines::kDriveTypeCdRom) {
        CommonRoutines::DriveItem = drive;
        modCDAudio::DriveSelectCancelled = false;
    } else {
        modCDAudio::DriveSelectCancelled = true;
    }
    Unload();
}

void CDDriveSelect::cancelButton_Click()
{
    modCDAudio::DriveSelectCancelled = true;
    Unload();
}

void CDDriveSelect::closeEvent(QCloseEvent* event)
{
    // Esc (through the shared keys) and the window manager's close both end as Cancel ends,
    // unless the answer is in already.
    if (!m_unloaded)
        modCDAudio::DriveSelectCancelled = true;
    Unload();
    event->accept();
}

void CDDriveSelect::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_timer1->stop();
    qApp->removeEventFilter(this);
    OrvalenModule::CdDriveSelectOpen = false;
    hide();
    done(QDialog::Accepted);
}
