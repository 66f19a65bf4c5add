/*
 * Turns version text into numbers and builds the file names, addresses and messages that go with
 * them. The functions work on their arguments and fixed texts alone, so they can be called in any
 * order. The name functions keep the title's case, and FileAddress lowers it once name and folder
 * are joined.
 */
#include "UpdateVersion.h"

#include <QRegularExpression>

namespace UpdateVersion {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
// The rule under the heading of the change notes.
constexpr int kRuleLength = 39;

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

} // namespace

QString VersionText(const Version& version)
{
    return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
}

std::optional<Version> ParseVersion(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+)\\.([0-9]+)$"));
    const QString trimmed = text.trimmed();
    // Tested before the match, so a long page never reaches the expression. "123456.7" has eight
    // characters and passes; "1234567.8" has nine and is refused.
    if (trimmed.size() > kMaxVersionLength)
        return std::nullopt;
    const QRegularExpressionMatch m = form.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    // At most seven digits on either side: every part fits an int.
    return Version {m.captured(1).toInt(), m.captured(2).toInt()};
}

QString FileAddress(const QString& downloadUrl, const QString& file)
{
    QString address = downloadUrl.toLower();
    // The slash is added only when missing, so "Files" and "Files/" with "Setup 1.exe" both give
    // "files/setup1.exe".
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return withoutBlanks(address + file.toLower());
}

QString VersionFileName(const QString& productTitle)
{
    return withoutBlanks(productTitle) + QStringLiteral(".ver");
}

// The version goes in as text because numbers lose leading zeros: "1.05" parsed and written back
// is "1.5", which would name another file.
QString NotesFileName(const QString& productTitle, const QString& version)
{
    return withoutBlanks(productTitle) + QLatin1Char('.') + version + QStringLiteral(".msg");
}

QString ManualSite(const QString& downloadUrl)
{
    QString site = downloadUrl;
    const qsizetype scheme = site.indexOf(QStringLiteral("//"));
    if (scheme >= 0)
        site = site.mid(scheme + 2);
    // The four added characters keep ".com" itself and drop the path after it; without a ".com"
    // the path stays.
    const qsizetype com = site.indexOf(QStringLiteral(".com"), 0, Qt::CaseInsensitive);
    if (com >= 0)
        site = site.left(com + 4);
    return site;
}

QString OfferText(const QString& current, const QString& available, const QString& notes, bool question)
{
    QString text = QStringLiteral("The program's current version is ") + current + QLatin1Char('.') + kLineBreak
        + QStringLiteral("Version ") + available + QStringLiteral(" is available.");
    // Empty notes leave out the heading and its rule as well, so no bare heading shows.
    if (!notes.isEmpty()) {
        text += kLineBreak + kLineBreak + QStringLiteral("Changes included in this update:") + kLineBreak
            + QString(kRuleLength, QLatin1Char('-')) + kLineBreak + notes;
    }
    if (question)
        text += kLineBreak + kLineBreak + kLineBreak + QStringLiteral("Do you wish to update?");
    return text;
}

QString ConnectionFailedText()
{
    // The missing "be" is the text users of earlier versions know.
    return QStringLiteral("A connection could not made at this time.") + kLineBreak
        + QStringLiteral("Please try again later.");
}

QString NoNewerVersionText()
{
    return QStringLiteral("No newer version is available.");
}

QString UpdateFailedText(const QString& downloadUrl)
{
    return QStringLiteral("An error has occurred and the update has failed.") + kLineBreak
        + QStringLiteral("Download the new version of this application manually at ") + kLineBreak
        + ManualSite(downloadUrl);
}

QString MessageTitle(const QString& productTitle)
{
    return QLatin1Char(' ') + productTitle + QStringLiteral(" Update");
}

} // namespace UpdateVersion
