/*
 * Runs a take-over of the desktop's default handlers, and the giving back, against scratch
 * directories. A test seeds mimeapps.list and the Settings values, calls ResetFileAssociations,
 * then compares the list byte for byte and looks at the remembered Prior values. AudioOptions
 * steers that call, and the Prior values are what carry an earlier default from one call to a
 * later one. Two command-line tools, xdg-mime and desktop-file-validate, give an outside opinion
 * on the results. The last test drives MimeAppsList alone, with byte arrays in place of files.
 */
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "XdgFixture.h"
#include "services/AssociationMaintenance.h"
#include "services/CommonRoutines.h"
#include "services/MimeAppsList.h"
#include "services/Settings.h"

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The order counts, as the list is compared whole. There are seven types for eight extensions
// because mid and midi share audio/midi.
const QStringList kAllTypes = {
    QStringLiteral("audio/mpeg"),
    QStringLiteral("audio/mp2"),
    QStringLiteral("audio/x-wav"),
    QStringLiteral("audio/x-ms-wma"),
    QStringLiteral("application/vnd.ms-asf"),
    QStringLiteral("x-content/audio-cdda"),
    QStringLiteral("audio/midi"),
};

// Member order matters: both scratch directories exist before the constructor body asks xdg for a
// path.
struct Fixture {
    testsupport::ScopedConfigDir settings;
    testsupport::ScopedXdgDirs xdg;
    // Member initialisers run before the constructor body, so this holds the old path before the
    // body replaces the global.
    QString previousExe = CommonRoutines::ExePath;
    Fixture()
    {
        // An existing program: the desktop's tool names a default only when its entry's program is there.
        CommonRoutines::ExePath = xdg.path(QStringLiteral("bin/orvalen"));
        writeAll(CommonRoutines::ExePath, "#!/bin/sh\n");
        // setPermissions replaces the whole set, so the bits already there are read first and the
        // execute bit is added to them.
        QFile::setPermissions(
            CommonRoutines::ExePath, QFile::permissions(CommonRoutines::ExePath) | QFileDevice::ExeOwner);
    }
    // The body runs before xdg is destroyed, so the global no longer names a path under it by
    // then.
    ~Fixture() { CommonRoutines::ExePath = previousExe; }
    QString mimeapps() const { return xdg.path(QStringLiteral("config/mimeapps.list")); }
};

// The default handler as the desktop's own tool finds it.
QString queryDefault(const QString& type)
{
    QByteArray out;
    // A failing tool yields a text that can be no entry name, so the comparison in the test shows
    // the failure instead of an empty default.
    if (testsupport::runProgram(
            QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type}, &out)
        != 0)
        return QStringLiteral("<xdg-mime failed>");
    // The tool ends its answer with a newline, which would spoil an exact comparison.
    return QString::fromUtf8(out).trimmed();
}

} // namespace

TEST(AssociationMaintenance, TypesComeFromTheMimeDatabaseAndUnknownExtensionsAreSkipped)
{
    Fixture f;
    EXPECT_EQ(AssociationMaintenance::AllMimeTypes(), kAllTypes);
    QStringList extensions;
    // Groups count from 1. Their extensions are joined into one list, so the check covers the
    // order but not where one group ends and the next begins.
    for (int group = 1; group <= 5; ++group)
        for (const auto& type : AssociationMaintenance::GroupTypes(group))
            extensions << type.extension;
    EXPECT_EQ(extensions,
        (QStringList {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("wav"), QStringLiteral("wma"),
            QStringLiteral("asf"), QStringLiteral(""), QStringLiteral("mid"), QStringLiteral("midi")}));
}

TEST(AssociationMaintenance, OneCharacterTakesOverEveryGroupAndMissingGivesEverythingBack)
{
    Fixture f;
    // One value ends in a semicolon and the other does not, so that the checks below can tell
    // whether the text is remembered exactly as it stood.
    writeAll(
        f.mimeapps(), "[Default Applications]\naudio/mpeg=other.desktop\nx-content/audio-cdda=cdplayer.desktop;\n");
    Settings::Write(Settings::AudioOptions, QStringLiteral("1"));
    ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());

    // Our own entry is there for the desktop to find, and passes its checker.
    const QString entry = AssociationMaintenance::UserEntryPath();
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(testsupport::runProgram(QStringLiteral("desktop-file-validate"), {entry}), 0);
    for (const QString& type : kAllTypes) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(queryDefault(type), QStringLiteral("orvalen.desktop"));
    }
    // The remembered values are the raw text, semicolon included. WAV had no default before, so
    // there is nothing to remember for it.
    EXPECT_EQ(Settings::Read(Settings::PriorMP3), QStringLiteral("other.desktop"));
    EXPECT_EQ(Settings::Read(Settings::PriorAudioCD), QStringLiteral("cdplayer.desktop;"));
    EXPECT_EQ(Settings::Read(Settings::PriorWAV), QString());

    // The setting gone: every group is given back and nothing is taken over.
    {
        // A missing setting reads as its default; remove it outright to be sure.
        testsupport::ScopedConfigDir fresh;
        // The fresh settings directory starts without the values saved above, while mimeapps.list
        // still names our entry. The two earlier defaults are therefore written again, or there
        // would be nothing to restore.
        Settings::Write(Settings::PriorMP3, QStringLiteral("other.desktop"));
        Settings::Write(Settings::PriorAudioCD, QStringLiteral("cdplayer.desktop;"));
        ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());
        // Once given back, a default is no longer remembered.
        EXPECT_EQ(Settings::Read(Settings::PriorMP3), QString());
        EXPECT_EQ(Settings::Read(Settings::PriorAudioCD), QString());
    }
    // The five types that had no default before must lose their keys altogether, not keep empty
    // ones.
    EXPECT_EQ(readAll(f.mimeapps()),
        QByteArray("[Default Applications]\naudio/mpeg=other.desktop\nx-content/audio-cdda=cdplayer.desktop;\n"));
}

TEST(AssociationMaintenance, OnlyOurKeysChangeInAListWithCommentsAndOtherGroups)
{
    Fixture f;
    // The list mixes a CRLF line, an indented comment, blanks around an equals sign and a last
    // line without newline. Our entry under Added Associations and the audio/midi key under
    // Removed Associations are there to prove that edits stay inside Default Applications.
    const QByteArray original = "# my handlers\r\n"
                                "[Added Associations]\n"
                                "audio/mpeg=other.desktop;orvalen.desktop;\n"
                                "\n"
                                "[Default Applications]\n"
                                "text/plain=editor.desktop\n"
                                "  # keep this comment\n"
                                "audio/mpeg = other.desktop\n"
                                "image/png=viewer.desktop\n"
                                "\n"
                                "[Removed Associations]\n"
                                "audio/midi=synth.desktop";
    writeAll(f.mimeapps(), original);
    // Each character stands for one group: the first 1 takes audio/mpeg and audio/mp2, the last
    // takes audio/midi, and the three groups between are left out.
    Settings::Write(Settings::AudioOptions, QStringLiteral("10001"));
    ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());
    // Our two new keys go after the group's last key; nothing else moves.
    QByteArray expected = original;
    // The existing key changes in place and keeps its blanks around the equals sign. New keys go
    // before the blank line that ends the group.
    expected.replace("audio/mpeg = other.desktop\nimage/png=viewer.desktop\n",
        "audio/mpeg = orvalen.desktop\nimage/png=viewer.desktop\n"
        "audio/mp2=orvalen.desktop\naudio/midi=orvalen.desktop\n");
    const QByteArray taken = readAll(f.mimeapps());
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(Settings::Read(Settings::PriorMP3), QStringLiteral("other.desktop"));

    // A second take-over, after a third program took mp3 meanwhile, keeps what was remembered
    // first.
    QByteArray meanwhile = taken;
    meanwhile.replace("audio/mpeg = orvalen.desktop", "audio/mpeg = third.desktop");
    writeAll(f.mimeapps(), meanwhile);
    ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());
    EXPECT_EQ(readAll(f.mimeapps()), taken);
    // Had the second run saved what it found, this would be third.desktop and the user's first
    // choice would be lost.
    EXPECT_EQ(Settings::Read(Settings::PriorMP3), QStringLiteral("other.desktop"));

    // Giving back restores the earlier default and removes the keys nobody had before.
    Settings::Write(Settings::AudioOptions, QStringLiteral("00000"));
    ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());
    EXPECT_EQ(readAll(f.mimeapps()), original);
}

TEST(AssociationMaintenance, GivingBackLeavesAThirdProgramsDefaultAlone)
{
    // Each case starts with saved.desktop remembered for mp3 and every group switched off, so only
    // the current default decides whether the remembered one is written back.
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"still ours, letter case aside", "[Default Applications]\naudio/mpeg=Orvalen.desktop\n",
            "[Default Applications]\naudio/mpeg=saved.desktop\n"},
        {"taken by a third program", "[Default Applications]\naudio/mpeg=third.desktop\n",
            "[Default Applications]\naudio/mpeg=third.desktop\n"},
        {"removed by the user", "[Default Applications]\n", "[Default Applications]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps settings and list from carrying over to the next.
        Fixture f;
        writeAll(f.mimeapps(), c.before);
        Settings::Write(Settings::PriorMP3, QStringLiteral("saved.desktop"));
        Settings::Write(Settings::AudioOptions, QStringLiteral("00000"));
        ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());
        EXPECT_EQ(readAll(f.mimeapps()), c.after);
        // The remembered value is dropped in all three cases, even where it was not written back.
        EXPECT_EQ(Settings::Read(Settings::PriorMP3), QString());
    }
}

TEST(AssociationMaintenance, AListThatDoesNotParseIsLeftAloneWithItsRememberedDefaults)
{
    Fixture f;
    // Two lines are at fault here: a key before any group header, and a line without an equals
    // sign.
    const QByteArray broken = "audio/mpeg=orvalen.desktop\n[Default Applications]\nnot a key line\n";
    writeAll(f.mimeapps(), broken);
    Settings::Write(Settings::PriorMP3, QStringLiteral("saved.desktop"));
    Settings::Write(Settings::AudioOptions, QStringLiteral("00000"));
    EXPECT_FALSE(AssociationMaintenance::ResetFileAssociations());
    EXPECT_EQ(readAll(f.mimeapps()), broken);
    // The remembered default must outlive the failed run, since the list was not restored and this
    // is the record of what to put back.
    EXPECT_EQ(Settings::Read(Settings::PriorMP3), QStringLiteral("saved.desktop"));
}

TEST(AssociationMaintenance, AMissingListIsCreatedAndAnInstalledEntryIsUsedAsItIs)
{
    Fixture f;
    // The entry lies in the system data directory, and its Exec names an existing program so that
    // xdg-mime accepts it.
    writeAll(f.xdg.path(QStringLiteral("sysdata/applications/orvalen.desktop")),
        "[Desktop Entry]\nType=Application\nName=Orvalen\nExec=/bin/true %f\n");
    // Only the second group is on, so the newly created list holds the single key audio/x-wav.
    Settings::Write(Settings::AudioOptions, QStringLiteral("01000"));
    ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());
    EXPECT_FALSE(QFileInfo::exists(AssociationMaintenance::UserEntryPath()));
    EXPECT_EQ(readAll(f.mimeapps()), QByteArray("[Default Applications]\naudio/x-wav=orvalen.desktop\n"));
    EXPECT_EQ(queryDefault(QStringLiteral("audio/x-wav")), QStringLiteral("orvalen.desktop"));
}

TEST(AssociationMaintenance, ProgramPathIsQuotedInOurEntry)
{
    Fixture f;
    // The path gathers the characters that need care in an Exec line: blanks, double quotes, a
    // dollar sign, a backslash and a percent sign, plus a non-ASCII letter. No program has to
    // exist there, as only the entry's text is checked.
    CommonRoutines::ExePath = QStringLiteral("/opt/My Music/\"Or$valen\" ü\\100%/orvalen");
    // With every group off nothing is taken over, yet the entry is still written.
    Settings::Write(Settings::AudioOptions, QStringLiteral("00000"));
    ASSERT_TRUE(AssociationMaintenance::ResetFileAssociations());
    const QString entry = AssociationMaintenance::UserEntryPath();
    EXPECT_EQ(testsupport::runProgram(QStringLiteral("desktop-file-validate"), {entry}), 0);
    // Two layers of escaping add up. Quoting turns one backslash into two, and the string escaping
    // of the entry file turns those into four; a quote or dollar sign ends up behind two
    // backslashes. The percent sign is doubled so that it is not read as a field code, while the
    // real %f stays outside the quotes.
    EXPECT_TRUE(readAll(entry).contains(
        QStringLiteral("Exec=\"/opt/My Music/\\\\\"Or\\\\$valen\\\\\" ü\\\\\\\\100%%/orvalen\" %f\n").toUtf8()))
        << readAll(entry).constData();
}

TEST(MimeAppsList, EditsKeepEveryOtherByte)
{
    struct Case {
        const char* name;
        QByteArray before;
        const char* key;
        const char* value; // nullptr removes
        QByteArray after;
    };
    // Missing line ends are supplied before anything is added: "[Other]\nk=v" first gets its
    // newline, then a blank line, then the new group. A key added to an existing group gets no
    // blank line.
    const Case cases[] = {
        {"empty file gets the group", "", "a/b", "x.desktop", "[Default Applications]\na/b=x.desktop\n"},
        {"group appended after a last line without newline", "[Other]\nk=v", "a/b", "x.desktop",
            "[Other]\nk=v\n\n[Default Applications]\na/b=x.desktop\n"},
        {"key added to a group at the end without newline", "[Default Applications]\nc/d=y", "a/b", "x.desktop",
            "[Default Applications]\nc/d=y\na/b=x.desktop\n"},
        {"value replaced, CRLF kept", "[Default Applications]\r\na/b=old\r\nc/d=y\r\n", "a/b", "new",
            "[Default Applications]\r\na/b=new\r\nc/d=y\r\n"},
        {"same key in another group untouched", "[Added Associations]\na/b=old\n[Default Applications]\na/b=old\n",
            "a/b", "new", "[Added Associations]\na/b=old\n[Default Applications]\na/b=new\n"},
        {"removal takes the line", "[Default Applications]\na/b=old\nc/d=y\n", "a/b", nullptr,
            "[Default Applications]\nc/d=y\n"},
        {"removal of a missing key changes nothing", "[Default Applications]\nc/d=y\n", "a/b", nullptr,
            "[Default Applications]\nc/d=y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MimeAppsList list;
        // An empty file has to parse too, as the first case starts from one.
        ASSERT_TRUE(list.parse(c.before));
        if (c.value)
            list.setValue(MimeAppsList::kDefaultGroup, QLatin1String(c.key), QLatin1String(c.value));
        else
            list.remove(MimeAppsList::kDefaultGroup, QLatin1String(c.key));
        EXPECT_EQ(list.bytes(), c.after);
    }
    // Each of these breaks one rule: a key before any group, a line that is no key, and a header
    // without its closing bracket.
    for (const QByteArray& bad : {QByteArray("k=v\n[G]\n"), QByteArray("[G]\njunk\n"), QByteArray("[G\n")}) {
        SCOPED_TRACE(bad.constData());
        EXPECT_FALSE(MimeAppsList().parse(bad));
    }
}
