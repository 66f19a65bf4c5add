// Damaged, foreign-encoded and half-written settings files: what survives them.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MediaFixtures.h"
#include "RegistryTestFiles.h"
#include "TestSupport.h"
#include "platform/registry/RegistryStore.h"

using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::ValueType;
using registrytest::kKey;
using registrytest::readAll;
using registrytest::writeAll;

namespace {

const QString kOther = QStringLiteral("Software\\Kestrune\\Orvalen\\Other");

QStringList copiesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("user.reg.corrupt-*")}, QDir::Files);
}

QString text(RegistryStore& store, const QString& key, const QString& name)
{
    const auto v = store.value(Hive::CurrentUser, key, name);
    return v ? v->text : QStringLiteral("<missing>");
}

ino_t inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

int countOf(const std::string& haystack, const std::string& needle)
{
    int n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1))
        ++n;
    return n;
}

const QByteArray kGoodHead = "Windows Registry Editor Version 5.00\n"
                             "\n"
                             "[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Settings]\n"
                             "\"Defined\"=\"Yes\"\n"
                             "\"AudioLeft\"=\"1200\"\n";
const QByteArray kGoodTail = "\n[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Other]\n"
                             "\"Count\"=dword:00000007\n"
                             "\"Name\"=\"tail\"\n";

} // namespace

// One bad line or a stretch of garbage costs that line, never the values around it; the
// original stays beside the file for the user, and the damage is reported once.
TEST(RegistryDamage, BadLinesAreSkippedAndEveryGoodValueIsKept)
{
    QByteArray garbage;
    for (int i = 0; i < 3000; ++i)
        garbage += char((i * 7919 + 13) % 251);
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"truncated last line", kGoodHead + kGoodTail + R"("Cut"="no closing quo)"},
        {"truncated dword", kGoodHead + "\"Volume\"=dword:1234567890\n" + kGoodTail},
        {"bad hex byte", kGoodHead + "\"Blob\"=hex:01,zz,03\n" + kGoodTail},
        {"garbage stretch between keys", kGoodHead + garbage + "\n" + kGoodTail},
        {"garbage inside a value line", kGoodHead + R"("Broken"=")" + garbage.left(40) + "\n" + kGoodTail},
        {"hex continuation cut by a key line", kGoodHead + "\"Long\"=hex:01,02,\\\n" + kGoodTail.mid(1)},
        {"value without a name", kGoodHead + "=\"x\"\n" + kGoodTail},
        {"missing header", kGoodHead.mid(kGoodHead.indexOf('\n') + 1) + kGoodTail},
        {"broken key line hides its values",
            kGoodHead + "\n[HKEY_CURRENT_USER\\Software\\Kest\n\"Hidden\"=\"x\"\n" + kGoodTail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/user.reg");
        writeAll(file, c.body);

        testing::internal::CaptureStderr();
        {
            RegistryStore store(dir.path());
            EXPECT_EQ(text(store, kKey, QStringLiteral("Defined")), QStringLiteral("Yes"));
            EXPECT_EQ(text(store, kKey, QStringLiteral("AudioLeft")), QStringLiteral("1200"));
            const auto count = store.value(Hive::CurrentUser, kOther, QStringLiteral("Count"));
            EXPECT_TRUE(count && count->dword == 7u);
            EXPECT_EQ(text(store, kOther, QStringLiteral("Name")), QStringLiteral("tail"));
            // Values whose key line is lost are not taken into the key before it.
            EXPECT_FALSE(store.value(Hive::CurrentUser, kKey, QStringLiteral("Hidden")).has_value());
            // Asked again, the same file is neither parsed nor reported again.
            EXPECT_EQ(text(store, kKey, QStringLiteral("Defined")), QStringLiteral("Yes"));
            EXPECT_EQ(store.parseCount(), 1);

            // A write keeps the good values; the bad lines live on in the copy only.
            EXPECT_TRUE(store.setValue(
                Hive::CurrentUser, kKey, QStringLiteral("New"), RegistryValue::fromString(QStringLiteral("v"))));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(err, "orvalen: settings file"), 1) << err;
        EXPECT_NE(err.find("the original is kept as"), std::string::npos) << err;

        const QStringList copies = copiesIn(dir.path());
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readAll(dir.path() + u'/' + copies.first()), c.body);

        RegistryStore again(dir.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(text(again, kKey, QStringLiteral("Defined")), QStringLiteral("Yes"));
        EXPECT_EQ(text(again, kKey, QStringLiteral("AudioLeft")), QStringLiteral("1200"));
        EXPECT_EQ(text(again, kKey, QStringLiteral("New")), QStringLiteral("v"));
        EXPECT_EQ(text(again, kOther, QStringLiteral("Name")), QStringLiteral("tail"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the rewritten file is clean";
    }
}

// A second process that reads the same damaged file reports it too, but keeps no second copy.
TEST(RegistryDamage, TheSameDamagedFileIsCopiedOnlyOnce)
{
    QTemporaryDir dir;
    const QByteArray body = kGoodHead + "\"Cut\"=\"no closing quote\n" + kGoodTail;
    writeAll(dir.path() + QStringLiteral("/user.reg"), body);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        RegistryStore store(dir.path());
        EXPECT_EQ(text(store, kOther, QStringLiteral("Name")), QStringLiteral("tail"));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(copiesIn(dir.path()).size(), 1);
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/user.reg")), body);
}

// Bytes that are not UTF-8 are somebody's data in some other encoding: a rewrite of the file
// for an unrelated change gives back exactly the bytes it found.
TEST(RegistryDamage, BytesThatAreNotUtf8SurviveARewriteUnchanged)
{
    const QByteArray keyLine = "[HKEY_CURRENT_USER\\Software\\Caf\xe9]\n";
    const QByteArray lines[] = {
        "\"LastAudioFolder\"=\"/home/me/M\xfcsik/\xc0 la carte\"\n", // Latin-1 path
        "\"Stray\"=\"ok \xc3 then \xe2\x82 cut \xff\xfe end\"\n", // bad and cut sequences
        "\"Overlong\"=\"\xc0\xaf and surrogate \xed\xa0\x80\"\n", // forms UTF-8 forbids
        "\"N\xe4me\"=\"x\"\n", // in a value name
        "\"Mixed\"=\"\xc3\xa9 valid then \xe9 invalid\"\n",
    };
    QByteArray body = "Windows Registry Editor Version 5.00\n\n" + keyLine;
    for (const QByteArray& l : lines)
        body += l;
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user.reg");
    writeAll(file, body);
    {
        RegistryStore store(dir.path());
        ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
        ASSERT_TRUE(store.setValue(
            Hive::CurrentUser, kKey, QStringLiteral("Defined"), RegistryValue::fromString(QStringLiteral("Yes"))));
        // What the program reads is stable across a reload.
        const auto before
            = store.value(Hive::CurrentUser, QStringLiteral("Software\\Caf\xef\xbf\xbd"), QStringLiteral("Stray"));
        EXPECT_FALSE(before.has_value()) << "the undecodable byte is not taken for U+FFFD";
    }
    const QByteArray written = readAll(file);
    EXPECT_TRUE(written.contains(keyLine)) << written.toStdString();
    for (const QByteArray& l : lines) {
        SCOPED_TRACE(l.toStdString());
        EXPECT_TRUE(written.contains(l));
    }
    EXPECT_FALSE(written.contains("\xef\xbf\xbd"));
    EXPECT_TRUE(copiesIn(dir.path()).isEmpty()) << "undecodable bytes are not damage";

    // Read again and written again, still the same bytes.
    {
        RegistryStore store(dir.path());
        ASSERT_TRUE(store.setValue(
            Hive::CurrentUser, kKey, QStringLiteral("Defined"), RegistryValue::fromString(QStringLiteral("No"))));
    }
    const QByteArray rewritten = readAll(file);
    for (const QByteArray& l : lines)
        EXPECT_TRUE(rewritten.contains(l)) << l.toStdString();
}

// The old export format is written in the 8-bit code page, strings and ANSI hex data alike.
TEST(RegistryDamage, AnOldFormatFileIsReadInItsCodePageAndKeepsItsTexts)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user.reg");
    writeAll(file,
        "REGEDIT4\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Settings]\r\n"
        "\"Folder\"=\"C:\\\\M\xfcsik\\\\Caf\xe9 \x80 \x93quoted\x94\"\r\n"
        "\"Expand\"=hex(2):25,48,4f,4d,45,25,5c,e9,00\r\n"
        "\"Undefined\"=\"\x81\x8d\"\r\n"
        "\"Count\"=dword:0000002a\r\n");
    const QString folder = QStringLiteral("C:\\M\u00fcsik\\Caf\u00e9 \u20ac \u201cquoted\u201d");
    {
        RegistryStore store(dir.path());
        EXPECT_EQ(text(store, kKey, QStringLiteral("Folder")), folder);
        const auto expand = store.value(Hive::CurrentUser, kKey, QStringLiteral("Expand"));
        ASSERT_TRUE(expand.has_value());
        EXPECT_EQ(expand->type, ValueType::ExpandString);
        EXPECT_EQ(expand->text, QStringLiteral("%HOME%\\\u00e9"));
        EXPECT_EQ(text(store, kKey, QStringLiteral("Undefined")), QStringLiteral("\u0081\u008d"));
        EXPECT_EQ(store.value(Hive::CurrentUser, kKey, QStringLiteral("Count"))->dword, 42u);
        ASSERT_TRUE(store.setValue(
            Hive::CurrentUser, kKey, QStringLiteral("Defined"), RegistryValue::fromString(QStringLiteral("Yes"))));
    }
    // Rewritten in the current format, with the same texts.
    EXPECT_TRUE(readAll(file).startsWith("Windows Registry Editor Version 5.00\n"));
    RegistryStore store(dir.path());
    EXPECT_EQ(text(store, kKey, QStringLiteral("Folder")), folder);
    EXPECT_EQ(store.value(Hive::CurrentUser, kKey, QStringLiteral("Expand"))->text, QStringLiteral("%HOME%\\\u00e9"));
    EXPECT_EQ(text(store, kKey, QStringLiteral("Undefined")), QStringLiteral("\u0081\u008d"));
}

// Writers killed between creating their temporary file and renaming it leave the file behind;
// the next start removes those of processes that no longer exist, and only those, whether it
// writes anything or only reads.
TEST(RegistryDamage, TemporaryFilesOfDeadWritersAreRemovedByTheNextStart)
{
    // A process that has ended: its pid names no writer any more.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // A process that still runs (it could be a writer in the middle of its write).
    const pid_t alive = ::fork();
    ASSERT_GE(alive, 0);
    if (alive == 0) {
        ::pause();
        ::_exit(0);
    }
    const struct {
        const char* name;
        std::function<void(RegistryStore&)> use;
    } starts[] = {
        {"a write", [](RegistryStore& store) { ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey)); }},
        {"a read", [](RegistryStore& store) { store.value(Hive::CurrentUser, kKey, QStringLiteral("Any")); }},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        QTemporaryDir dir;
        const QString stale = dir.path() + QStringLiteral("/user.reg.tmp-%1").arg(dead);
        const QString staleMachine = dir.path() + QStringLiteral("/machine.reg.tmp-%1").arg(dead);
        const QString live = dir.path() + QStringLiteral("/user.reg.tmp-%1").arg(alive);
        const QString unrelated = dir.path() + QStringLiteral("/user.reg.tmp-notes");
        for (const QString& f : {stale, staleMachine, live, unrelated})
            writeAll(f, "Windows Registry Editor Version 5.00\n[HKEY_CURRENT");

        RegistryStore store(dir.path());
        start.use(store);
        EXPECT_FALSE(QFile::exists(stale));
        EXPECT_FALSE(QFile::exists(staleMachine));
        EXPECT_TRUE(QFile::exists(live));
        EXPECT_TRUE(QFile::exists(unrelated));
    }
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
}

// A change can be the store's first look at a damaged file: it then keeps the original (or
// moves a file of no use aside) under the lock the change itself already holds. That must not
// wait for the lock a second time, which would hang the program at its first saved setting.
// Each change runs in a child process, so that a hang is seen and ended.
TEST(RegistryDamage, AChangeThatFindsTheFileDamagedDoesNotWaitForItsOwnLock)
{
    const struct {
        const char* name;
        QByteArray body;
        bool movedAside; // else kept in use, with a copy of the original beside it
    } cases[] = {
        {"a bad line", kGoodHead + "\"Cut\"=\"no closing quote\n" + kGoodTail, false},
        {"nothing of use", QByteArray("this is no settings file\n\x01\x02\x03\n"), true},
    };
    const struct {
        const char* name;
        std::function<bool(RegistryStore&)> change;
    } changes[] = {
        {"delete a value",
            [](RegistryStore& s) { return s.deleteValue(Hive::CurrentUser, kKey, QStringLiteral("AudioLeft")); }},
        {"delete a tree", [](RegistryStore& s) { return s.deleteTree(Hive::CurrentUser, kOther); }},
    };
    for (const auto& c : cases) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(c.name) + ", " + change.name);
            QTemporaryDir dir;
            const QString file = dir.path() + QStringLiteral("/user.reg");
            writeAll(file, c.body);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::freopen("/dev/null", "w", stderr);
                RegistryStore store(dir.path());
                ::_exit(change.change(store) ? 0 : 1);
            }
            int status = 0;
            pid_t ended = 0;
            QElapsedTimer waited;
            waited.start();
            while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < testsupport::wallBound(5000))
                ::usleep(10000);
            if (ended == 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
                FAIL() << "the change waited for its own lock";
            }
            ASSERT_TRUE(WIFEXITED(status));
            // A file of no use starts the hive empty: there is nothing to delete.
            EXPECT_EQ(WEXITSTATUS(status), c.movedAside ? 1 : 0);
            const QStringList copies = copiesIn(dir.path());
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(readAll(dir.path() + u'/' + copies.first()), c.body);
            EXPECT_EQ(QFile::exists(file), !c.movedAside);
        }
    }
}

// Run by the kill test below in a child process; does nothing in a normal run.
TEST(RegistryDamageChild, WritesUntilKilled)
{
    const QString folder = qEnvironmentVariable("ORVALEN_REGISTRY_KILL_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as a child of WritersKilledMidWriteLeaveNoTemporaryFiles";
    RegistryStore store(folder);
    ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
    for (int i = 0;; ++i)
        store.setValue(Hive::CurrentUser, kKey, QStringLiteral("Counter"), RegistryValue::fromDWord(quint32(i)));
}

TEST(RegistryDamage, WritersKilledMidWriteLeaveNoTemporaryFiles)
{
    QTemporaryDir dir;
    {
        // Enough values that a write takes a moment, so that kills land inside writes.
        RegistryStore store(dir.path());
        ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, QStringLiteral("Filler%1").arg(i),
                RegistryValue::fromString(QString(200, QLatin1Char('x')))));
    }
    const QString hive = dir.filePath(QStringLiteral("user.reg"));
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVALEN_REGISTRY_KILL_DIR"), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=RegistryDamageChild.WritesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(30000));
        // A slow start (a sanitizer build, a loaded machine) must not let the kill land before
        // the child writes at all: wait for its first write (each write puts a new file in
        // place), then let it write on for a while.
        const ino_t before = inodeOf(hive);
        QElapsedTimer started;
        started.start();
        while (inodeOf(hive) == before && started.elapsed() < 120000)
            ::usleep(2000);
        ::usleep(useconds_t(150000 + round * 37000));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(30000);
    }
    RegistryStore store(dir.path());
    ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, QStringLiteral("After"), RegistryValue::fromDWord(1)));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files), QStringList());
    EXPECT_EQ(store.valueNames(Hive::CurrentUser, kKey).size(), 302);
    EXPECT_TRUE(copiesIn(dir.path()).isEmpty()) << "a kill never leaves a damaged file";
}
