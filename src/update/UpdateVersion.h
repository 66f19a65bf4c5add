#pragma once

#include <QString>

#include <optional>

// The texts and addresses of the update check: which files the download location holds, how a
// version read from it compares with the program's own, and what the user is told.
namespace UpdateVersion {

struct Version {
    int major = 0;
    int minor = 0;
    friend bool operator==(const Version& a, const Version& b) { return a.major == b.major && a.minor == b.minor; }
    friend bool operator<(const Version& a, const Version& b)
    {
        return a.major != b.major ? a.major < b.major : a.minor < b.minor;
    }
    friend bool operator>(const Version& a, const Version& b) { return b < a; }
    friend bool operator<=(const Version& a, const Version& b) { return !(b < a); }
};

// The longest version text the download location may give.
inline constexpr int kMaxVersionLength = 8;

// "major.minor" as the program writes its own version: decimal, no leading zeros.
QString VersionText(const Version& version);

// A version file's text read as "digits.digits" of at most kMaxVersionLength characters (blanks
// and line ends around it ignored); nothing for any other text (an error page, "1.5.1").
std::optional<Version> ParseVersion(const QString& text);

// The address of `file` in the folder `downloadUrl`: both in lower case, one "/" between them,
// and every blank of the whole address dropped.
QString FileAddress(const QString& downloadUrl, const QString& file);

// The version file and the change notes of `version` (the text exactly as the version file gave
// it), named after the product title without its blanks.
QString VersionFileName(const QString& productTitle);
QString NotesFileName(const QString& productTitle, const QString& version);

// The site a user is sent to for a manual download: the address without its scheme part (up to
// and including the first "//"), cut after its first ".com" (any case) when it holds one.
QString ManualSite(const QString& downloadUrl);

// The offer of a newer version; with `question` it ends in three line breaks and the question
// whether to update.
QString OfferText(const QString& current, const QString& available, const QString& notes, bool question);

// The messages of the check, with their line breaks.
QString ConnectionFailedText();
QString NoNewerVersionText();
QString UpdateFailedText(const QString& downloadUrl);
QString MessageTitle(const QString& productTitle);

} // namespace UpdateVersion
