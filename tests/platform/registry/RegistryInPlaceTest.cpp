// One value of a large settings file changed by a line in the journal beside it: the file stays
// byte for byte, whatever else it holds, and every reader takes the journal's value on top of it;
// where the text leaves any doubt, the whole file is read and written as for a small one, and reads
// back the same.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tuple>

#include "RegistryTestFiles.h"
#include "platform/registry/RegistryStore.h"

using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using registrytest::journalStart;
using registrytest::kKey;
using registrytest::kKeyLine;
using registrytest::readAll;
using registrytest::writeAll;

namespace {

// Other programs' keys after the program's own, beyond the size from which values are changed in
// place; one of their lines is damaged and must come through untouched.
QByteArray otherKeys()
{
    QByteArray out;
    for (int key = 0; out.size() < 1200 * 1024; ++key) {
        out += "\n[HKEY_CURRENT_USER\\Software\\Other\\List" + QByteArray::number(key) + "]\n";
        for (int i = 0; i < 20; ++i)
            out += "\"Song" + QByteArray::number(i) + "\"=\"/music/[Live] " + QByteArray::number(key) + ".mp3\"\n";
        if (key == 7)
            out += "a line no reader can make sense of\n";
    }
    return out;
}

QByteArray fileWith(const QByteArray& keyLine, const QByteArray& lines)
{
    return "Windows Registry Editor Version 5.00\n\n" + keyLine + lines + otherKeys();
}

std::tuple<ino_t, long, long> identity(const QString& path)
{
    struct stat st { };
    ::stat(path.toLocal8Bit().constData(), &st);
    return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

} // namespace

TEST(RegistryInPlace, AValueOfALargeFileIsSetByAJournalLineAndTheFileStaysByteForByte)
{
    const struct Case {
        const char* what;
        QByteArray keyLine;
        QByteArray before;
        const char* name;
        RegistryValue value;
        QByteArray line; // the value's line in the journal
    } cases[] = {
        {"a value replaced", kKeyLine, "\"A\"=\"1\"\n\"B\"=\"2\"\n", "B", RegistryValue::fromString("3"),
            "\"B\"=\"3\"\n"},
        {"a new value", kKeyLine, "\"A\"=\"1\"\n", "C", RegistryValue::fromString("x"), "\"C\"=\"x\"\n"},
        {"a new value in a key with none", kKeyLine, "", "C", RegistryValue::fromDWord(5), "\"C\"=dword:00000005\n"},
        {"the name in another case takes the new spelling", kKeyLine, "\"Name\"=\"1\"\n", "NAME",
            RegistryValue::fromString("2"), "\"NAME\"=\"2\"\n"},
        {"a hex list over continuation lines replaced by one line", kKeyLine,
            "\"Bin\"=hex:01,02,\\\n  03,04\n\"Z\"=\"z\"\n", "Bin", RegistryValue::fromString("s"), "\"Bin\"=\"s\"\n"},
        {"a damaged line of the key stays", kKeyLine, "\"A\"=\"1\"\nnot a value\n", "A", RegistryValue::fromString("2"),
            "\"A\"=\"2\"\n"},
        {"a key line spelt in other cases with blanks around it",
            "  [hkey_current_user\\SOFTWARE\\kestrune\\ORVALEN\\settings]  \n", "\"A\"=\"1\"\n", "A",
            RegistryValue::fromString("2"), "\"A\"=\"2\"\n"},
        {"a quoted name with escapes", kKeyLine, "\"a \\\"q\\\" \\\\ b\"=\"1\"\n", R"(a "q" \ b)",
            RegistryValue::fromString("2"), "\"a \\\"q\\\" \\\\ b\"=\"2\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/user.reg");
        writeAll(file, fileWith(c.keyLine, c.before));
        RegistryStore store(dir.path());
        ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
        ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, QString::fromUtf8(c.name), c.value));
        EXPECT_EQ(readAll(file), fileWith(c.keyLine, c.before));
        EXPECT_EQ(readAll(file + QStringLiteral(".changes")), journalStart(file) + "\n" + kKeyLine + c.line);
        EXPECT_EQ(store.parseCount(), 0) << "the file was read whole";
        RegistryStore other(dir.path());
        const auto v = other.value(Hive::CurrentUser, kKey, QString::fromUtf8(c.name));
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(*v == c.value);
        EXPECT_EQ(other.valueNames(Hive::CurrentUser, kKey).size(),
            RegistryStore(dir.path()).valueNames(Hive::CurrentUser, kKey).size());
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files), QStringList());
    }
}

// Where the text leaves doubt which line the reader takes, the file is read and written whole:
// the value reads back as set, and no other key is lost.
TEST(RegistryInPlace, ADoubtfulTextIsReadAndWrittenWholeAndReadsBackAsSet)
{
    const struct Case {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"the key named twice",
            "Windows Registry Editor Version 5.00\n\n" + kKeyLine + "\"A\"=\"1\"\n\n" + kKeyLine + "\"A\"=\"0\"\n"
                + otherKeys()},
        {"the name twice in the key",
            "Windows Registry Editor Version 5.00\n\n" + kKeyLine + "\"A\"=\"1\"\n\"a\"=\"0\"\n" + otherKeys()},
        {"the older format", "REGEDIT4\n\n" + kKeyLine + "\"A\"=\"1\"\n" + otherKeys()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        writeAll(dir.path() + QStringLiteral("/user.reg"), c.text);
        const qsizetype others = RegistryStore(dir.path()).subKeys(Hive::CurrentUser, "Software\\Other").size();
        ASSERT_GT(others, 100);
        ASSERT_TRUE(RegistryStore(dir.path()).setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("2")));
        RegistryStore fresh(dir.path());
        const auto v = fresh.value(Hive::CurrentUser, kKey, "A");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->text, QStringLiteral("2"));
        EXPECT_EQ(fresh.subKeys(Hive::CurrentUser, "Software\\Other").size(), others);
    }
}

// A process that holds the file in memory keeps it there across its own changes (no reading the
// file again), sees another process's change, and a value set to what it holds costs no write.
TEST(RegistryInPlace, MemoryFollowsChangesMadeInPlaceByThisProcessAndOthers)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user.reg");
    writeAll(file, fileWith(kKeyLine, "\"A\"=\"1\"\n"));
    RegistryStore mine(dir.path());
    ASSERT_EQ(mine.value(Hive::CurrentUser, kKey, "A")->text, QStringLiteral("1"));
    ASSERT_EQ(mine.parseCount(), 1);

    ASSERT_TRUE(mine.setValue(Hive::CurrentUser, kKey, "B", RegistryValue::fromString("2")));
    ASSERT_TRUE(mine.setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("3")));
    EXPECT_EQ(mine.value(Hive::CurrentUser, kKey, "A")->text, QStringLiteral("3"));
    EXPECT_EQ(mine.value(Hive::CurrentUser, kKey, "B")->text, QStringLiteral("2"));
    EXPECT_EQ(mine.parseCount(), 1);

    ASSERT_TRUE(RegistryStore(dir.path()).setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("4")));
    EXPECT_EQ(mine.value(Hive::CurrentUser, kKey, "A")->text, QStringLiteral("4"));
    EXPECT_EQ(mine.value(Hive::CurrentUser, kKey, "B")->text, QStringLiteral("2"));

    // Taking another process's change costs no reading of the file.
    EXPECT_EQ(mine.parseCount(), 1);

    const auto before = identity(file);
    const QByteArray journal = readAll(file + QStringLiteral(".changes"));
    ASSERT_TRUE(RegistryStore(dir.path()).setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("4")));
    ASSERT_TRUE(mine.setValue(Hive::CurrentUser, kKey, "B", RegistryValue::fromString("2")));
    EXPECT_EQ(identity(file), before);
    EXPECT_EQ(readAll(file), fileWith(kKeyLine, "\"A\"=\"1\"\n"));
    EXPECT_EQ(readAll(file + QStringLiteral(".changes")), journal);
}
