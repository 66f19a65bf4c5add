/*
 * Checks a store of registry-like values by what it leaves on disk: text files in a temporary
 * folder, written by one store object and read back by another, or written by hand and then read.
 * The usual path is to create the key, set values under it, then open a fresh store on the same
 * folder, so that the answer comes from the file and not from memory. Two tests reach beyond one
 * object. One restarts this same test program as three child writers, steered by environment
 * variables, and the other installs a process-wide interrupt check that it must remove again at
 * its end.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include "RegistryTestFiles.h"
#include "platform/registry/RegistryStore.h"

using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::ValueType;
using registrytest::kKey;
using registrytest::readAll;
using registrytest::writeAll;

namespace {

} // namespace

// Each case aims at something the text format has to escape or encode: quotes and backslashes, an
// equals sign inside a name, line breaks, a NUL inside a string, text beyond ASCII, and the empty
// name, which is the key's default value.
TEST(RegistryStore, ValuesOfEveryTypeSurviveAReloadFromTheFile)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        // The binary case passes its length of 3 explicitly, because its first byte is zero and a
        // QByteArray built from the bare literal would be empty.
        RegistryValue value;
    } cases[] = {
        {"Plain", RegistryValue::fromString(QStringLiteral("hello"))},
        {"Empty", RegistryValue::fromString(QString())},
        {"Quotes and slashes", RegistryValue::fromString(QStringLiteral("C:\\dir \"x\" \\\\y\\"))},
        {"Has=Equals", RegistryValue::fromString(QStringLiteral("a=b"))},
        {"Newline", RegistryValue::fromString(QStringLiteral("line1\nline2\r\n"))},
        {"Embedded NUL", RegistryValue::fromString(QStringLiteral("before") + QChar(0) + QStringLiteral("after"))},
        {"Unicode", RegistryValue::fromString(QStringLiteral("Ærø — ünïcødé ♫ 日本"))},
        {"Expand", RegistryValue::fromString(QStringLiteral("%HOME%/x"), ValueType::ExpandString)},
        {"DWord", RegistryValue::fromDWord(0xfffffffeu)},
        {"Binary", RegistryValue::fromBinary(QByteArray("\x00\x01\xff", 3))},
        {"", RegistryValue::fromString(QStringLiteral("default value"))},
    };
    {
        RegistryStore store(dir.path());
        // The key has to exist first, since setValue refuses a key that is missing rather than
        // creating it.
        ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, QString::fromUtf8(c.name), c.value)) << c.name;
        }
    }
    // A new store has read nothing yet, so what it returns must have come from the file the first
    // one wrote.
    RegistryStore fresh(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = fresh.value(Hive::CurrentUser, kKey, QString::fromUtf8(c.name));
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_TRUE(*v == c.value) << c.name;
    }
    // The count catches what the lookups by name cannot: an extra entry, for example one made by
    // splitting a value at its line break. The 11 cases must give exactly 11 names, the empty one
    // included.
    EXPECT_EQ(fresh.valueNames(Hive::CurrentUser, kKey).size(), int(std::size(cases)));
}

TEST(RegistryStore, WritesTheExportTextFormatWithOwnerOnlyAccess)
{
    QTemporaryDir dir;
    RegistryStore store(dir.path());
    ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
    // The value is four characters: a, backslash, quote, b. In the file the backslash is doubled
    // and the quote gets a backslash of its own, so three backslashes stand before the quote
    // there.
    store.setValue(
        Hive::CurrentUser, kKey, QStringLiteral("Name"), RegistryValue::fromString(QStringLiteral("a\\\"b")));
    store.setValue(Hive::CurrentUser, kKey, QStringLiteral("Count"), RegistryValue::fromDWord(10));
    store.setValue(Hive::CurrentUser, kKey, QStringLiteral("Path"),
        RegistryValue::fromString(QStringLiteral("A"), ValueType::ExpandString));
    store.setValue(Hive::CurrentUser, kKey, QStringLiteral("Bytes"), RegistryValue::fromBinary("\x01\xab"));

    const QString text = QString::fromUtf8(readAll(store.fileName(Hive::CurrentUser)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Windows Registry Editor Version 5.00\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Settings]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Name\"=\"a\\\\\\\"b\"\n")));
    // Numbers are written as eight lower-case hexadecimal digits, so 10 becomes 0000000a.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Count\"=dword:0000000a\n")));
    // An expandable string is stored as UTF-16 bytes, low byte first, with a terminating zero: the
    // letter A gives 41,00 and the terminator 00,00.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Path\"=hex(2):41,00,00,00\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Bytes\"=hex:01,ab\n")));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(store.fileName(Hive::CurrentUser)).constData(), &st), 0);
    // The mask keeps only the permission bits, since st_mode also carries the file type. 0600
    // means read and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The machine hive is a file of its own and was never written.
    EXPECT_FALSE(QFile::exists(store.fileName(Hive::LocalMachine)));
}

TEST(RegistryStore, ReadsFilesWrittenByHandWithContinuationsAndAnyLetterCase)
{
    QTemporaryDir dir;
    // The text begins with a UTF-8 byte order mark, ends its lines with CR LF, holds a comment,
    // and breaks one hex value after a backslash. The indented rest belongs to that value, so Long
    // must read as the four bytes 01 02 03 04.
    writeAll(dir.path() + QStringLiteral("/user.reg"),
        "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Settings]\r\n"
        "\"Long\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"Five\"=dword:5\r\n"
        "\"Text\"=\"x\"\r\n");
    RegistryStore store(dir.path());
    EXPECT_EQ(
        store.value(Hive::CurrentUser, QStringLiteral("software\\KESTRUNE\\orvalen\\settings"), QStringLiteral("long"))
            ->bytes,
        QByteArray("\x01\x02\x03\x04"));
    // A dword written with fewer than eight digits is accepted when read, although the store
    // itself pads to eight.
    EXPECT_EQ(store.value(Hive::CurrentUser, kKey, QStringLiteral("Five"))->dword, 5u);
    // The file has no section for this shorter path. It must exist all the same, as the parent of
    // the Settings key.
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, QStringLiteral("Software\\Kestrune")));
    // Only the direct child's name is listed, not the deeper Settings and not a full path.
    EXPECT_EQ(store.subKeys(Hive::CurrentUser, QStringLiteral("Software\\Kestrune")), QStringList {"Orvalen"});
}

TEST(RegistryStore, KeysAreCreatedWithTheirParentsAndDeletedOnlyWhenLeaves)
{
    QTemporaryDir dir;
    RegistryStore store(dir.path());
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, QStringLiteral("A")));
    EXPECT_TRUE(store.createKey(Hive::CurrentUser, QStringLiteral("A\\B\\C")));
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, QStringLiteral("A")));
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, QStringLiteral("a\\b")));
    EXPECT_TRUE(store.createKey(Hive::CurrentUser, QStringLiteral("A\\B\\C"))); // exists: success
    // Setting a value under a missing key fails, and the check after it makes sure the failed call
    // did not create the key as a side effect.
    EXPECT_FALSE(store.setValue(Hive::CurrentUser, QStringLiteral("A\\X"), QStringLiteral("v"),
        RegistryValue::fromString(QStringLiteral("1"))));
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, QStringLiteral("A\\X")));
    EXPECT_FALSE(store.deleteKey(Hive::CurrentUser, QStringLiteral("A"), QStringLiteral("B"))); // has C
    EXPECT_TRUE(store.deleteKey(Hive::CurrentUser, QStringLiteral("A\\B"), QStringLiteral("C")));
    // The same deletion a second time fails, because C is already gone.
    EXPECT_FALSE(store.deleteKey(Hive::CurrentUser, QStringLiteral("A\\B"), QStringLiteral("C")));
    // Unlike deleteKey, deleteTree takes a key that still has children: A goes together with B.
    EXPECT_TRUE(store.deleteTree(Hive::CurrentUser, QStringLiteral("A")));
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, QStringLiteral("A\\B")));
}

TEST(RegistryStore, SeesAnotherWritersChangeAtOnceAndParsesOnlyChangedFiles)
{
    QTemporaryDir dir;
    // Both stores stay open throughout, so the reader has to notice each change by itself while
    // holding what it read before.
    RegistryStore reader(dir.path());
    RegistryStore writer(dir.path());
    ASSERT_TRUE(writer.createKey(Hive::CurrentUser, kKey));
    for (int i = 0; i < 5; ++i) {
        // The texts 0 to 4 are all one character long, so a changed value does not make the line
        // any longer. A reader that compared only file sizes could miss it.
        const QString text = QString::number(i);
        ASSERT_TRUE(writer.setValue(Hive::CurrentUser, kKey, QStringLiteral("V"), RegistryValue::fromString(text)));
        EXPECT_EQ(reader.value(Hive::CurrentUser, kKey, QStringLiteral("V"))->text, text);
    }
    // Taken after the last change. The thousand reads that follow meet an unchanged file, so any
    // rise in the count would mean needless parsing.
    const int parses = reader.parseCount();
    for (int i = 0; i < 1000; ++i)
        reader.value(Hive::CurrentUser, kKey, QStringLiteral("V"));
    EXPECT_EQ(reader.parseCount(), parses);
}

TEST(RegistryStore, ACorruptFileIsMovedAsideReportedOnceAndNeverOverwritten)
{
    QTemporaryDir dir;
    const QByteArray garbage = "this is not a settings file\n[broken\n";
    writeAll(dir.path() + QStringLiteral("/user.reg"), garbage);

    RegistryStore store(dir.path());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.value(Hive::CurrentUser, kKey, QStringLiteral("V")).has_value());
    // The second read is there for the report: it must not repeat the message that the first one
    // caused.
    EXPECT_FALSE(store.value(Hive::CurrentUser, kKey, QStringLiteral("V")).has_value());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not be read"), std::string::npos);
    // The first and the last occurrence are at the same position only when the text appears once.
    EXPECT_EQ(err.find("could not be read"), err.rfind("could not be read")); // once

    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("user.reg.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.path() + QLatin1Char('/') + aside.first()), garbage);

    ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
    ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, QStringLiteral("V"), RegistryValue::fromString("new")));
    EXPECT_EQ(RegistryStore(dir.path()).value(Hive::CurrentUser, kKey, QStringLiteral("V"))->text, "new");
    // Compared again after the new writes, to show that the replacement file left the one set
    // aside as it was.
    EXPECT_EQ(readAll(dir.path() + QLatin1Char('/') + aside.first()), garbage);
}

// A file with nothing usable in it is moved aside as a whole; one with a usable key keeps it,
// and only its bad lines are skipped.
TEST(RegistryStore, MalformedFilesAreMovedAsideAndMalformedLinesSkipped)
{
    const struct {
        const char* body;
        // True when the file holds a usable key, so that user.reg stays in place and only the bad
        // line is lost.
        bool keyKept;
    } cases[] = {
        {"", false}, // no header at all
        {"REGEDIT5\n", false}, // unknown header
        {"Windows Registry Editor Version 5.00\n\"V\"=\"x\"\n", false}, // value before any key
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software]\n", false}, // other hive
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"V\"=\"unterminated\n", true},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"V\"=dword:123456789\n", true},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"V\"=hex:1g\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        QTemporaryDir dir;
        writeAll(dir.path() + QStringLiteral("/user.reg"), c.body);
        RegistryStore store(dir.path());
        testing::internal::CaptureStderr();
        EXPECT_EQ(store.keyExists(Hive::CurrentUser, QStringLiteral("S")), c.keyKept);
        // V is missing in all the cases, whether its whole file was rejected or only its line: an
        // unclosed quote, nine digits where a dword holds eight, or a g among hex digits.
        EXPECT_FALSE(store.value(Hive::CurrentUser, QStringLiteral("S"), QStringLiteral("V")).has_value());
        // The text is not looked at, but the call is needed: it ends the capture, and gtest allows
        // only one capture of stderr at a time.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(QFile::exists(dir.path() + QStringLiteral("/user.reg")), c.keyKept);
        // One such file is expected in both outcomes. When the key is kept, it lies beside a
        // user.reg that is still in place.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("user.reg.corrupt-*")}, QDir::Files).size(), 1);
    }
}

// Run by the concurrency test below in child processes; does nothing in a normal run.
TEST(RegistryChild, Writer)
{
    const QByteArray prefix = qgetenv("ORVALEN_REGISTRY_CHILD");
    if (prefix.isEmpty())
        GTEST_SKIP() << "runs only as a child of TwoProcessesWritingAtOnceLoseNoChange";
    RegistryStore store(qEnvironmentVariable("ORVALEN_REGISTRY_CHILD_DIR"));
    // All three children call this on the same key. Whoever comes second still succeeds, since
    // creating an existing key counts as success.
    ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
    for (int i = 0; i < 100; ++i) {
        const QString name = QString::fromLatin1(prefix) + QString::number(i);
        // The value repeats its name, for example First7 under First7, so the parent can tell a
        // mixed-up value from a lost one.
        ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, name, RegistryValue::fromString(name)));
    }
}

namespace {

// A settings file of about `bytes`, with the program's key first and many other keys after it.
QByteArray settingsFile(qsizetype bytes)
{
    QByteArray out
        = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Settings]\n"
          "\"Kept\"=\"as it was\"\n";
    // The size is tested before a whole block is added, so the result overshoots a little: asking
    // for 4096 bytes gives six blocks and 4444 bytes. List0 is present whenever a block is added,
    // and the interrupt test deletes it.
    for (int key = 0; out.size() < bytes; ++key) {
        out += "\n[HKEY_CURRENT_USER\\Software\\Other\\List" + QByteArray::number(key) + "]\n";
        for (int i = 0; i < 20; ++i)
            out += "\"Song" + QByteArray::number(i) + "\"=\"/home/user/Music/" + QByteArray::number(i) + ".mp3\"\n";
    }
    return out;
}

} // namespace

// Three processes set values at once, in a small file (each change writes it whole) and in a
// large one (each change is a line of its journal): none is lost, and a store that read the large
// file before takes all of them from the journal without reading the file again.
TEST(RegistryStore, TwoProcessesWritingAtOnceLoseNoChange)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large" : "small");
        QTemporaryDir dir;
        std::optional<RegistryStore> holder;
        if (large) {
            registrytest::writeAll(dir.path() + QStringLiteral("/user.reg"), settingsFile(2 * 1024 * 1024));
            holder.emplace(dir.path());
            // This lookup makes the holder read the file before any child starts. It is the single
            // parse that the count at the end allows.
            ASSERT_TRUE(holder->keyExists(Hive::CurrentUser, kKey));
        }
        QList<QProcess*> children;
        for (const char* prefix : {"First", "Second", "Third"}) {
            auto* p = new QProcess;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORVALEN_REGISTRY_CHILD"), QLatin1String(prefix));
            env.insert(QStringLiteral("ORVALEN_REGISTRY_CHILD_DIR"), dir.path());
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RegistryChild.Writer")});
            // All children are started before the first is waited for, otherwise they would run
            // one after another and never compete.
            children << p;
        }
        for (QProcess* p : children) {
            ASSERT_TRUE(p->waitForFinished(60000));
            // A failed assertion in a child shows here as a non-zero exit code, and its text
            // appears in this run's output through the forwarded channels.
            EXPECT_EQ(p->exitCode(), 0);
            delete p;
        }
        RegistryStore fresh(dir.path());
        for (RegistryStore* store : {&fresh, holder ? &*holder : &fresh}) {
            // Three writers with 100 values each make 300. The large file adds its own Kept value,
            // hence 301.
            EXPECT_EQ(store->valueNames(Hive::CurrentUser, kKey).size(), large ? 301 : 300);
            for (const char* prefix : {"First", "Second", "Third"}) {
                for (int i = 0; i < 100; ++i) {
                    const QString name = QLatin1String(prefix) + QString::number(i);
                    const auto v = store->value(Hive::CurrentUser, kKey, name);
                    ASSERT_TRUE(v.has_value()) << name.toStdString();
                    EXPECT_EQ(v->text, name);
                }
            }
        }
        if (holder) {
            EXPECT_EQ(holder->parseCount(), 1);
        }
        // The small file is rewritten whole and has no journal. In the large case the 300 short
        // lines are too few to be folded into the file, so the journal must still be there.
        EXPECT_EQ(QFile::exists(dir.path() + QStringLiteral("/user.reg.changes")), large);
        // No temporary file is left behind.
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());
    }
}

namespace {

// The answer given by the interrupt check. The test flips it between steps without registering the
// function again.
bool g_giveUp = false;
bool giveUpAsked()
{
    return g_giveUp;
}

} // namespace

// A large file's whole read and whole write give up between their pieces when the program is
// asked to end: the hive is then left empty, the file stays byte for byte, and no temporary file is
// left. A change of one value needs neither: it goes to the journal beside the file and is kept, as
// the end's own values must be. A file of one piece is read and written whole whatever the answer.
TEST(RegistryStore, ALargeFileGivesUpItsReadAndWriteWhenAskedButKeepsAValueAndASmallOneDoesNot)
{
    // The check is set for the whole process, not for one store, so it also applies to the stores
    // that the helper below opens.
    RegistryStore::setInterruptCheck(&giveUpAsked);
    const struct {
        const char* name;
        qsizetype bytes;
        bool givesUp;
    } cases[] = {{"small", 4096, false}, {"large", 8 * 1024 * 1024, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/user.reg");
        const QByteArray original = settingsFile(c.bytes);
        const auto noTemporaryFiles = [&] {
            return QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden).isEmpty();
        };
        // Read back by another store, which is not asked to give up.
        const auto newValueKept = [&] {
            const bool asked = g_giveUp;
            // Without switching the answer off, this fresh store would give up reading the large
            // file and find no value, however well it had been kept. The former answer is put back
            // afterwards, since the steps that follow depend on it.
            g_giveUp = false;
            const auto v = RegistryStore(dir.path()).value(Hive::CurrentUser, kKey, QStringLiteral("New"));
            g_giveUp = asked;
            return v && v->dword == 7u;
        };

        // Asked while the file is written: a store that has read it tries a change of one value,
        // then one that writes the whole file.
        writeAll(file, original);
        // The small case leaves the answer at true, so it must be reset before the large file is
        // read.
        g_giveUp = false;
        {
            RegistryStore store(dir.path());
            // Reads the file while nothing asks to stop, so that the later steps test giving up a
            // write and not a read.
            ASSERT_EQ(store.value(Hive::CurrentUser, kKey, QStringLiteral("Kept"))->text, QStringLiteral("as it was"));
            g_giveUp = true;
            EXPECT_TRUE(store.setValue(Hive::CurrentUser, kKey, QStringLiteral("New"), RegistryValue::fromDWord(7)));
            EXPECT_TRUE(newValueKept());
            // Taken after the value was set, because the small file now contains it. The
            // comparison below is with this state, not with the original.
            const QByteArray withNew = readAll(file);
            // Deleting a tree needs the whole file written, so it fails for the large file and
            // succeeds for the small one.
            EXPECT_EQ(store.deleteTree(Hive::CurrentUser, QStringLiteral("Software\\Other\\List0")), !c.givesUp);
            EXPECT_TRUE(noTemporaryFiles());
            if (c.givesUp) {
                EXPECT_EQ(readAll(file), withNew);
                EXPECT_TRUE(newValueKept());
            }
        }
        // Asked before the file is read.
        writeAll(file, original);
        {
            // The answer is still true here, left from the block above, so this store is asked to
            // stop at its very first read.
            RegistryStore store(dir.path());
            const auto kept = store.value(Hive::CurrentUser, kKey, QStringLiteral("Kept"));
            EXPECT_EQ(kept.has_value(), !c.givesUp);
            // Succeeds even where the read just gave up: the store has none of the large file's
            // values, yet can still add its own.
            EXPECT_TRUE(store.setValue(Hive::CurrentUser, kKey, QStringLiteral("New"), RegistryValue::fromDWord(7)));
            EXPECT_TRUE(noTemporaryFiles());
            EXPECT_TRUE(newValueKept());
        }
    }
    g_giveUp = false;
    // Removes the check, so that tests running later in this process are not affected by it.
    RegistryStore::setInterruptCheck(nullptr);
}
