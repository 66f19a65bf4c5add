#include "InternetUpdate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <memory>

#include <unistd.h>

#include "SecureFetch.h"
#include "SignatureCheck.h"
#include "UpdateStatus.h"
#include "platform/process/ProcessStart.h"
#include "services/CommonRoutines.h"
#include "uiservices/BoxWait.h"
#include "widgets/PropertyBag.h"

using namespace UpdateVersion;

namespace {

bool& busyFlag()
{
    static bool busy = false;
    return busy;
}

// Marks a check as running for its whole length; a second one finds the mark and returns.
class BusyGuard {
public:
    BusyGuard()
        : m_taken(!busyFlag())
    {
        busyFlag() = true;
    }
    ~BusyGuard()
    {
        if (m_taken)
            busyFlag() = false;
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool taken() const { return m_taken; }

private:
    bool m_taken;
};

// The check runs from the tray, the daily timer or the about box: its box is modal to no window
// and waits for nothing, so that the alarm's ring answers under it and the program's end is not
// held up by it; the same message already open comes to the front instead of a second one.
void standardMessageBox(const QString& text, int flags, const QString& title, std::function<void(int)> answered)
{
    auto* box = new QMessageBox;
    // Named, with its buttons, for the window report, which lists named controls only.
    box->setObjectName(QStringLiteral("UpdateMessage"));
    box->setWindowTitle(title);
    // Change notes and error texts come from outside: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    switch (flags & 0x70) {
    case InternetUpdate::kCritical:
        box->setIcon(QMessageBox::Critical);
        break;
    case InternetUpdate::kQuestion:
        box->setIcon(QMessageBox::Question);
        break;
    case InternetUpdate::kInformation:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const bool yesNo = (flags & 0x7) == InternetUpdate::kYesNo;
    box->setStandardButtons(yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    for (QAbstractButton* button : box->buttons())
        button->setObjectName(QStringLiteral("MsgButton"));
    CommonRoutines::OpenBox(box, QApplication::activeWindow(), title + QLatin1Char('\n') + text,
        [yesNo, answered = std::move(answered)](int answer) {
            if (!answered)
                return;
            if (yesNo)
                answered(answer == QMessageBox::Yes ? InternetUpdate::kYes : InternetUpdate::kNo);
            else
                answered(InternetUpdate::kOk);
        });
}

// The test's prompt; none: the standard box.
InternetUpdate::Prompt& prompt()
{
    static InternetUpdate::Prompt p;
    return p;
}

// Creates `folder` for its owner alone; refuses one that is a link or belongs to someone else.
bool preparePrivateFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    return !info.isSymLink() && info.isDir() && info.ownerId() == ::getuid()
        && QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A file left by an earlier download goes first, so nothing old can pass for the new one.
bool removeStale(const QString& path)
{
    const QFileInfo info(path);
    return !(info.exists() || info.isSymLink()) || QFile::remove(path);
}

} // namespace

void InternetUpdate::SetPrompt(Prompt p)
{
    prompt() = std::move(p);
}

void InternetUpdate::ShowPrompt(const QString& text, int flags, const QString& title, std::function<void(int)> answered)
{
    if (!prompt()) {
        standardMessageBox(text, flags, title, std::move(answered));
        return;
    }
    const int answer = prompt()(text, flags, title);
    if (answered)
        answered(answer);
}

InternetUpdate::InternetUpdate(Version current, Trust trust, QObject* parent)
    : QObject(parent)
    , m_current(current)
    , m_trust(std::move(trust))
    , m_downloadFolder(
          QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/orvalen/update"))
{
}

InternetUpdate::~InternetUpdate()
{
    delete m_status;
}

void InternetUpdate::ReadProperties(const QVariantMap& bag)
{
    m_downloadUrl = controls::BagRead(bag, QStringLiteral("DownloadURL"), QString()).toString();
    m_updateFile = controls::BagRead(bag, QStringLiteral("UpdateFile"), QString()).toString();
    m_showStatus = controls::BagRead(bag, QStringLiteral("ShowStatus"), true).toBool();
    m_showMessage = controls::BagRead(bag, QStringLiteral("ShowMessage"), true).toBool();
}

void InternetUpdate::WriteProperties(QVariantMap& bag) const
{
    controls::BagWrite(bag, QStringLiteral("DownloadURL"), m_downloadUrl, QString());
    controls::BagWrite(bag, QStringLiteral("UpdateFile"), m_updateFile, QString());
    controls::BagWrite(bag, QStringLiteral("ShowStatus"), m_showStatus, true);
    controls::BagWrite(bag, QStringLiteral("ShowMessage"), m_showMessage, true);
}

QString InternetUpdate::LocalInstallerPath() const
{
    return m_downloadFolder + QLatin1Char('/') + m_updateFile.toLower();
}

QWidget* InternetUpdate::StatusWindow() const
{
    return m_status;
}

bool InternetUpdate::Busy()
{
    return busyFlag();
}

QByteArray InternetUpdate::fetchText(const QString& file, bool& ok, bool& abandoned) const
{
    SecureFetch::Options options;
    options.trustAnchors = m_trust.anchors;
    options.systemAnchors = m_trust.systemAnchors;
    options.idleTimeoutMs = m_idleTimeoutMs;
    options.maxBytes = kMaxTextBytes;
    const SecureFetch::Result fetched = SecureFetch::Fetch(FileAddress(m_downloadUrl, file), options);
    ok = fetched.ok;
    abandoned = fetched.abandoned;
    return fetched.data;
}

InternetUpdate::Check InternetUpdate::checkVersion()
{
    bool ok = false;
    bool abandoned = false;
    const QByteArray text = fetchText(VersionFileName(kProductTitle), ok, abandoned);
    if (abandoned)
        return Check::Abandoned;
    m_fetchedVersion = ok ? QString::fromUtf8(text).trimmed() : QString();
    if (m_fetchedVersion.isEmpty()) {
        if (m_showMessage)
            ShowPrompt(ConnectionFailedText(), kInformation, MessageTitle(kProductTitle));
        return Check::Failed;
    }
    // Compared as numbers: 1.10 is newer than 1.9. Anything but "digits.digits" (an error page,
    // a three-part number, a long text) counts as no newer version.
    const std::optional<Version> available = ParseVersion(m_fetchedVersion);
    if (!available || *available <= m_current) {
        if (m_showMessage)
            ShowPrompt(NoNewerVersionText(), kInformation, MessageTitle(kProductTitle));
        return Check::NotNewer;
    }
    return Check::Newer;
}

QString InternetUpdate::offer(bool question)
{
    // Missing notes leave the changes section out.
    bool ok = false;
    bool abandoned = false;
    const QByteArray notes = fetchText(NotesFileName(kProductTitle, m_fetchedVersion), ok, abandoned);
    return OfferText(VersionText(m_current), m_fetchedVersion, ok ? QString::fromUtf8(notes) : QString(), question);
}

void InternetUpdate::TestAndUpdate()
{
    // The check counts as running until its offer is answered: a second one meanwhile returns.
    auto guard = std::make_shared<BusyGuard>();
    if (!guard->taken())
        return;
    if (checkVersion() != Check::Newer)
        return;
    const QString text = offer(true);
    const QPointer<InternetUpdate> self(this);
    ShowPrompt(text, kQuestion | kYesNo, MessageTitle(kProductTitle), [self, guard](int answer) {
        // A Yes that comes once the program's end has begun starts no download under its closing
        // steps.
        if (!self || CommonRoutines::ExitInProgress)
            return;
        if (answer == kYes)
            self->runUpdate();
        else
            Q_EMIT self->UpdateCanceled();
    });
}

void InternetUpdate::Test()
{
    const BusyGuard guard;
    if (!guard.taken())
        return;
    const Check check = checkVersion();
    if (check == Check::Newer)
        ShowPrompt(offer(false), kInformation | kOkOnly, MessageTitle(kProductTitle));
    Q_EMIT TestCompleted();
}

void InternetUpdate::Update()
{
    const BusyGuard guard;
    if (!guard.taken())
        return;
    runUpdate();
}

void InternetUpdate::showStatus(bool on)
{
    if (!m_showStatus)
        return;
    if (on) {
        if (!m_status)
            m_status = new UpdateStatus;
        m_status->show();
    } else if (m_status) {
        m_status->hide();
        m_status->deleteLater();
        m_status = nullptr;
    }
}

void InternetUpdate::runUpdate()
{
    showStatus(true);
    Q_EMIT DownloadStarted();
    const Outcome outcome = downloadAndStart();
    if (outcome == Outcome::Started) {
        Q_EMIT UpdateStarted();
        showStatus(false);
        return;
    }
    showStatus(false);
    if (outcome == Outcome::Abandoned)
        return;
    Q_EMIT DownloadFailed();
    ShowPrompt(UpdateFailedText(m_downloadUrl), kCritical, kProductTitle);
}

InternetUpdate::Outcome InternetUpdate::downloadAndStart()
{
    const QString installer = LocalInstallerPath();
    const QString signaturePath = installer + QStringLiteral(".sig");
    if (!preparePrivateFolder(m_downloadFolder) || !removeStale(installer) || !removeStale(signaturePath))
        return Outcome::Failed;

    SecureFetch::Options options;
    options.trustAnchors = m_trust.anchors;
    options.systemAnchors = m_trust.systemAnchors;
    options.idleTimeoutMs = m_idleTimeoutMs;
    {
        QFile file(installer);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return Outcome::Failed;
        options.maxBytes = kMaxInstallerBytes;
        options.sink = &file;
        const SecureFetch::Result fetched = SecureFetch::Fetch(FileAddress(m_downloadUrl, m_updateFile), options);
        if (fetched.abandoned) {
            file.remove();
            return Outcome::Abandoned;
        }
        if (!fetched.ok || !file.flush()) {
            // The user learns why, then the check finds no installer.
            ShowPrompt(fetched.ok ? file.errorString() : fetched.error, kOkOnly, kProductTitle);
            file.close();
            file.remove();
            return Outcome::Failed;
        }
    }
    options.maxBytes = kMaxSignatureBytes;
    options.sink = nullptr;
    const SecureFetch::Result signature
        = SecureFetch::Fetch(FileAddress(m_downloadUrl, m_updateFile + QStringLiteral(".sig")), options);
    if (signature.abandoned)
        return Outcome::Abandoned;

    QFile file(installer);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return Outcome::Failed;
    const uchar* bytes = file.map(0, file.size());
    const bool verified = bytes && signature.ok
        && SignatureCheck::VerifyEd25519(
            m_trust.publicKey, QByteArrayView(reinterpret_cast<const char*>(bytes), file.size()), signature.data);
    file.close();
    if (!verified) {
        file.remove();
        return Outcome::Failed;
    }
    if (!QFile::setPermissions(installer, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || !platform::process::startDetached(installer, {}, m_downloadFolder))
        return Outcome::Failed;
    return Outcome::Started;
}
