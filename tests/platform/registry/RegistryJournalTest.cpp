// The journal beside a large settings file: what every reader makes of it, whatever state a writer
// left it in, and how it is folded into the file.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "RegistryTestFiles.h"
#include "platform/registry/RegistryStore.h"

using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using registrytest::journalStart;
using registrytest::kHeader;
using registrytest::kKey;
using registrytest::kKeyLine;
using registrytest::modifiedOf;
using registrytest::readAll;
using registrytest::setModified;
using registrytest::text;
using registrytest::writeAll;

namespace {

// A file beyond the size from which values go to the journal: the program's key first, with
// "A"="file" and "Gone"="file", then many other keys.
QByteArray largeFile()
{
    QByteArray out = kHeader + "\n" + kKeyLine + "\"A\"=\"file\"\n\"Gone\"=\"file\"\n";
    for (int key = 0; out.size() < 1200 * 1024; ++key) {
        out += "\n[HKEY_CURRENT_USER\\Software\\Other\\List" + QByteArray::number(key) + "]\n";
        for (int i = 0; i < 20; ++i)
            out += "\"Song" + QByteArray::number(i) + "\"=\"/music/" + QByteArray::number(key) + ".mp3\"\n";
    }
    return out;
}

QByteArray change(const QByteArray& valueLine)
{
    return "\n" + kKeyLine + valueLine;
}

QStringList filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
}

} // namespace

// Each case leaves a folder as a writer (or a crash) would, then reads it with a fresh store, with a
// store that held it before, and writes one more value: the values read are the newest whole ones,
// nothing is reported as damaged unless it is, and the next fold leaves one file that holds them.
TEST(RegistryJournal, EveryReaderTakesTheNewestWholeValuesWhateverStateTheJournalIsIn)
{
    const struct Case {
        const char* what;
        QByteArray journal; // beside largeFile(); empty: none
        std::function<void(const QString& folder)> before; // what else the folder holds
        const char* a; // "A" as every reader must see it
        bool damaged;
    } cases[] = {
        {"no journal", {}, {}, "file", false},
        {"a journal value over the file's", kHeader + change("\"A\"=\"j1\"\n"), {}, "j1", false},
        {"the last of two lines wins", kHeader + change("\"A\"=\"j1\"\n") + change("\"a\"=\"j2\"\n"), {}, "j2", false},
        {"a torn last line is left out", kHeader + change("\"A\"=\"j1\"\n") + change(R"("A"="j2)"), {}, "j1", false},
        {"a torn key line is left out", kHeader + change("\"A\"=\"j1\"\n") + "\n[HKEY_CURRENT_USER\\Soft", {}, "j1",
            false},
        {"a header cut short is no journal", "Windows Registry Ed", {}, "file", false},
        {"a damaged line costs only itself", kHeader + change("\"A\"=\"j1\"\n") + "garbage\n" + change("\"B\"=\"b\"\n"),
            {}, "j1", true},
        {"a value of a key the file no longer has is left out",
            kHeader + "\n[HKEY_CURRENT_USER\\Software\\Gone]\n\"X\"=\"x\"\n" + change("\"A\"=\"j1\"\n"), {}, "j1",
            false},
        // A fold cut short between putting its file in place and removing the journal: the file
        // holds the journal's values already, and they are applied again.
        {"a fold cut short before the journal's removal", kHeader + change("\"A\"=\"j1\"\n"),
            [](const QString& folder) {
                QByteArray folded = largeFile();
                folded.replace(R"("A"="file")", R"("A"="j1")");
                writeAll(folder + QStringLiteral("/user.reg"), folded);
            },
            "j1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/user.reg");
        const QString journal = file + QStringLiteral(".changes");
        // A store that read the folder before the journal was there.
        writeAll(file, largeFile());
        RegistryStore holder(dir.path());
        ASSERT_EQ(text(holder, "A"), QStringLiteral("file"));
        if (c.before)
            c.before(dir.path());
        if (!c.journal.isEmpty())
            writeAll(journal, c.journal);

        testing::internal::CaptureStderr();
        RegistryStore fresh(dir.path());
        EXPECT_EQ(text(fresh, "A"), QLatin1String(c.a));
        EXPECT_EQ(text(holder, "A"), QLatin1String(c.a));
        EXPECT_EQ(text(fresh, "Gone"), QStringLiteral("file"));
        EXPECT_EQ(fresh.subKeys(Hive::CurrentUser, "Software\\Other").size(),
            holder.subKeys(Hive::CurrentUser, "Software\\Other").size());
        EXPECT_FALSE(fresh.keyExists(Hive::CurrentUser, "Software\\Gone"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("could not be read and were skipped") != std::string::npos, c.damaged) << err;
        EXPECT_EQ(filesIn(dir.path(), QStringLiteral("user.reg.changes.corrupt-*")).size(), c.damaged ? 1 : 0);

        // A writer that does not hold the file: its line goes after the last whole one.
        ASSERT_TRUE(RegistryStore(dir.path()).setValue(Hive::CurrentUser, kKey, "C", RegistryValue::fromString("c")));
        EXPECT_TRUE(readAll(journal).startsWith(kHeader));
        EXPECT_TRUE(readAll(journal).endsWith(change("\"C\"=\"c\"\n")));
        EXPECT_EQ(text(holder, "C"), QStringLiteral("c"));
        EXPECT_EQ(text(holder, "A"), QLatin1String(c.a));
        RegistryStore another(dir.path());
        EXPECT_EQ(text(another, "A"), QLatin1String(c.a));

        // A deletion writes the whole file, with every value, and the journal goes.
        ASSERT_TRUE(holder.deleteValue(Hive::CurrentUser, kKey, "Gone"));
        EXPECT_FALSE(QFile::exists(journal));
        RegistryStore after(dir.path());
        EXPECT_EQ(text(after, "A"), QLatin1String(c.a));
        EXPECT_EQ(text(after, "C"), QStringLiteral("c"));
        EXPECT_EQ(text(after, "Gone"), QStringLiteral("<missing>"));
        EXPECT_EQ(filesIn(dir.path(), QStringLiteral("*.tmp-*")), QStringList());
    }
}

// A file with nothing usable in it is moved aside with its journal: the journal's values are kept
// beside it for the user, not applied to the empty hive that follows nor dropped at its next write.
TEST(RegistryJournal, AFileMovedAsideAsUnusableTakesItsJournalWithIt)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user.reg");
    const QByteArray journal = kHeader + change("\"A\"=\"j1\"\n");
    writeAll(file, QByteArray(2 * 1024 * 1024, '\x01'));
    writeAll(file + QStringLiteral(".changes"), journal);
    testing::internal::CaptureStderr();
    RegistryStore store(dir.path());
    EXPECT_EQ(text(store, "A"), QStringLiteral("<missing>"));
    ASSERT_TRUE(store.createKey(Hive::CurrentUser, kKey));
    ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, "B", RegistryValue::fromString("b")));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("it was moved to"), std::string::npos) << err;
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".changes")));
    const QStringList aside = filesIn(dir.path(), QStringLiteral("user.reg.corrupt-*.changes"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(aside.first())), journal);
    EXPECT_EQ(text(store, "B"), QStringLiteral("b"));
}

// A journal is folded into the file once it has grown, by a process that holds both (the running
// copy); one that does not (a second start) and one that is ending never fold, and a journal that
// passed its limit is folded by the next change of any process that is not ending.
TEST(RegistryJournal, TheJournalIsFoldedOnceGrownButNeverByAnEndingProcessOrOneThatHoldsNoFile)
{
    static bool ending = false;
    RegistryStore::setInterruptCheck([] { return ending; });
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user.reg");
    const QString journal = file + QStringLiteral(".changes");
    writeAll(file, largeFile());
    const QString big(20000, QLatin1Char('x'));
    const auto journalSize = [&] { return QFileInfo(journal).size(); };

    // Not holding the file: the journal grows past the fold size, and the file stays.
    const QByteArray original = readAll(file);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(
            RegistryStore(dir.path())
                .setValue(Hive::CurrentUser, kKey, QStringLiteral("Big%1").arg(i), RegistryValue::fromString(big)));
    EXPECT_GT(journalSize(), 256 * 1024);
    EXPECT_EQ(readAll(file), original);

    // Holding it but ending: no fold.
    RegistryStore running(dir.path());
    ASSERT_EQ(text(running, "Big3"), big);
    ending = true;
    ASSERT_TRUE(running.setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("end")));
    EXPECT_EQ(readAll(file), original);
    ending = false;

    // Holding it: the next change folds.
    ASSERT_TRUE(running.setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("folded")));
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_NE(readAll(file), original);
    {
        RegistryStore fresh(dir.path());
        EXPECT_EQ(text(fresh, "A"), QStringLiteral("folded"));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(text(fresh, QStringLiteral("Big%1").arg(i)), big);
    }

    // Past the limit, whoever changes a value folds, unless it is ending.
    QByteArray overLimit = kHeader;
    while (overLimit.size() < 4 * 1024 * 1024)
        overLimit += change(R"("Filler"=")" + QByteArray(1000, 'f') + "\"\n");
    writeAll(journal, overLimit);
    ending = true;
    ASSERT_TRUE(RegistryStore(dir.path()).setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("e")));
    EXPECT_TRUE(QFile::exists(journal));
    ending = false;
    ASSERT_TRUE(RegistryStore(dir.path()).setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("f")));
    EXPECT_FALSE(QFile::exists(journal));
    RegistryStore fresh(dir.path());
    EXPECT_EQ(text(fresh, "A"), QStringLiteral("f"));
    EXPECT_EQ(text(fresh, "Filler"), QString(1000, QLatin1Char('f')));
    EXPECT_EQ(text(running, "A"), QStringLiteral("f"));
    RegistryStore::setInterruptCheck(nullptr);
}

// Run by the kill test below in a child process; does nothing in a normal run.
TEST(RegistryJournalChild, WritesUntilKilled)
{
    const QString folder = qEnvironmentVariable("ORVALEN_REGISTRY_JOURNAL_KILL_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as a child of WritersKilledAtAnyMomentLeaveEveryValueWhole";
    RegistryStore store(folder);
    // Held in memory, as the running copy holds it, so that the journal is folded now and then.
    ASSERT_TRUE(store.keyExists(Hive::CurrentUser, kKey));
    for (int i = 0;; ++i) {
        store.setValue(Hive::CurrentUser, kKey, QStringLiteral("Counter"), RegistryValue::fromDWord(quint32(i)));
        store.setValue(Hive::CurrentUser, kKey, QStringLiteral("Big"),
            RegistryValue::fromString(QString(30000, QLatin1Char(char('a' + i % 26)))));
    }
}

// Writers killed at any moment, in the middle of an append or of a fold: every value reads back
// whole (one of those set), the file's other keys stay, and nothing is left to grow or report.
TEST(RegistryJournal, WritersKilledAtAnyMomentLeaveEveryValueWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.reg"));
    writeAll(file, largeFile());
    const qsizetype others = RegistryStore(dir.path()).subKeys(Hive::CurrentUser, "Software\\Other").size();
    int folds = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVALEN_REGISTRY_JOURNAL_KILL_DIR"), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=RegistryJournalChild.WritesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Wait for the child's first change (the journal grows), then let it write on a while.
        const qint64 before = QFileInfo(file + QStringLiteral(".changes")).size();
        const auto stamp = QFileInfo(file).lastModified();
        QElapsedTimer started;
        started.start();
        while (QFileInfo(file + QStringLiteral(".changes")).size() == before && QFileInfo(file).lastModified() == stamp
            && started.elapsed() < 120000)
            ::usleep(2000);
        ::usleep(useconds_t(100000 + round * 53000));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(30000);
        folds += QFileInfo(file).lastModified() != stamp ? 1 : 0;

        testing::internal::CaptureStderr();
        RegistryStore store(dir.path());
        const auto big = store.value(Hive::CurrentUser, kKey, QStringLiteral("Big"));
        EXPECT_EQ(store.subKeys(Hive::CurrentUser, "Software\\Other").size(), others);
        EXPECT_EQ(text(store, "A"), QStringLiteral("file"));
        EXPECT_TRUE(store.value(Hive::CurrentUser, kKey, QStringLiteral("Counter")).has_value());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
        if (big) {
            EXPECT_EQ(big->text.size(), 30000);
            EXPECT_EQ(big->text.count(big->text.front()), big->text.size()) << "a value read back cut or mixed";
        }
    }
    std::printf("[ journal kills ] the file was folded in %d of 12 rounds\n", folds);
    RegistryStore store(dir.path());
    ASSERT_TRUE(store.setValue(Hive::CurrentUser, kKey, QStringLiteral("After"), RegistryValue::fromDWord(1)));
    EXPECT_EQ(store.value(Hive::CurrentUser, kKey, QStringLiteral("After"))->dword, 1u);
    EXPECT_EQ(filesIn(dir.path(), QStringLiteral("*.tmp-*")), QStringList());
    EXPECT_EQ(filesIn(dir.path(), QStringLiteral("*.corrupt-*")), QStringList());
    EXPECT_LT(QFileInfo(file + QStringLiteral(".changes")).size(), 4 * 1024 * 1024);
}

namespace {

// A settings file of 50 MB, as users' files have grown, with the program's key first; `machine`
// (four letters) tells two such files of one size apart.
QByteArray fiftyMegabytes(const QByteArray& machine)
{
    static QByteArray others;
    if (others.isEmpty()) {
        for (int key = 0; others.size() < 50 * 1024 * 1024; ++key) {
            others += "\n[HKEY_CURRENT_USER\\Software\\Other\\List" + QByteArray::number(key) + "]\n";
            for (int i = 0; i < 30; ++i)
                others += "\"Song" + QByteArray::number(i) + "\"=\"/home/user/Music/" + QByteArray::number(key)
                    + " - a title of some length.mp3\"\n";
        }
    }
    return kHeader + "\n" + kKeyLine + R"("KeepOnTop"="1")" + "\n\"Machine\"=\"" + machine + "\"\n" + others;
}

// As `cp -p` puts a backup back: the same file's bytes replaced, its modification time the copy's.
void restore(const QString& copy, const QString& path)
{
    writeAll(path, readAll(copy));
    setModified(path, modifiedOf(copy));
}

mode_t typeAt(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

qsizetype countOf(const std::string& text, const std::string& part)
{
    qsizetype n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// The journal beside a 50 MB settings file applies only to the file it was written against. Each
// case leaves the folder as a user (or a crash) might, then the program starts: it reads the file's
// own values, or the journal's when the journal belongs to the file; a journal that does not is set
// aside beside it, said on stderr with both names; a name that holds no journal is said once and
// left alone. After the first read, a read costs no reading of the file, and a change after them
// reads back from a fresh start.
TEST(RegistryJournal, AJournalAppliesOnlyToTheFileItWasWrittenAgainstAndNoReadAfterTheFirstReadsTheFileAgain)
{
    enum class Journal { Applied, SetAside, FoldedAlready, NotAJournal };
    struct Paths {
        QString folder, file, journal, copy;
    };
    // A change the program made while it ran: the journal written against the file as it was.
    const auto programChange = [](const Paths& p) {
        ASSERT_TRUE(
            RegistryStore(p.folder).setValue(Hive::CurrentUser, kKey, "KeepOnTop", RegistryValue::fromString("0")));
        ASSERT_TRUE(QFile::exists(p.journal));
    };
    // A write of the whole file by the program, as a fold or a deletion makes one.
    const auto programWholeWrite = [](const QString& folder) {
        ASSERT_TRUE(RegistryStore(folder).createKey(Hive::CurrentUser, kKey + QStringLiteral("\\Added")));
    };
    const auto olderJournal = [](const Paths& p) {
        writeAll(p.journal,
            kHeader
                + change(R"("KeepOnTop"="0")"
                         "\n"));
    };
    const struct Case {
        const char* what;
        std::function<void(const Paths&)> leave;
        const char* keepOnTop; // as the program reads it
        Journal journal;
    } cases[] = {
        {"the journal written against the file", programChange, "0", Journal::Applied},
        {"the file restored from a copy made before the program last wrote it whole, its time kept",
            [&](const Paths& p) {
                programWholeWrite(p.folder);
                programChange(p);
                restore(p.copy, p.file);
            },
            "1", Journal::SetAside},
        {"the file replaced by another machine's file of the same size and time",
            [&](const Paths& p) {
                programWholeWrite(p.folder);
                programChange(p);
                // Written by the program there as here.
                const QString otherFolder = p.folder + QStringLiteral("/another-machine");
                const QString other = otherFolder + QStringLiteral("/user.reg");
                ASSERT_TRUE(QDir().mkpath(otherFolder));
                writeAll(other, fiftyMegabytes("that"));
                programWholeWrite(otherFolder);
                ASSERT_EQ(QFileInfo(other).size(), QFileInfo(p.file).size());
                setModified(other, modifiedOf(p.file));
                ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(p.file).constData()), 0);
            },
            "1", Journal::SetAside},
        {"the file deleted with the journal left",
            [&](const Paths& p) {
                programChange(p);
                ASSERT_TRUE(QFile::remove(p.file));
            },
            "<missing>", Journal::SetAside},
        {"an earlier version's journal, the file untouched since", olderJournal, "0", Journal::Applied},
        {"an earlier version's journal, the file put back after its last line",
            [&](const Paths& p) {
                olderJournal(p);
                struct timespec before = modifiedOf(p.file);
                before.tv_sec -= 60;
                setModified(p.journal, before);
            },
            "1", Journal::SetAside},
        {"a fold cut short before it removed its journal",
            [&](const Paths& p) {
                programChange(p);
                const QByteArray journal = readAll(p.journal);
                RegistryStore running(p.folder);
                ASSERT_TRUE(running.deleteValue(Hive::CurrentUser, kKey, "Machine"));
                ASSERT_FALSE(QFile::exists(p.journal));
                writeAll(p.journal, journal);
            },
            "0", Journal::FoldedAlready},
        {"a folder at the journal's name",
            [](const Paths& p) {
                ASSERT_TRUE(QDir().mkpath(p.journal));
                writeAll(p.journal + QStringLiteral("/inside"), "x");
            },
            "1", Journal::NotAJournal},
        {"a FIFO at the journal's name",
            [](const Paths& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p.journal).constData(), 0600), 0); }, "1",
            Journal::NotAJournal},
        {"a symbolic link at the journal's name to a journal of this very file",
            [&](const Paths& p) {
                programChange(p);
                const QString elsewhere = p.folder + QStringLiteral("/elsewhere");
                ASSERT_TRUE(QFile::rename(p.journal, elsewhere));
                ASSERT_TRUE(QFile::link(QStringLiteral("elsewhere"), p.journal));
            },
            "1", Journal::NotAJournal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const Paths p {dir.path(), dir.filePath(QStringLiteral("user.reg")),
            dir.filePath(QStringLiteral("user.reg.changes")), dir.filePath(QStringLiteral("backup.reg"))};
        writeAll(p.file, fiftyMegabytes("this"));
        writeAll(p.copy, readAll(p.file));
        setModified(p.copy, modifiedOf(p.file));
        c.leave(p);
        if (HasFatalFailure())
            return;
        const mode_t typeBefore = typeAt(p.journal);
        // Never opened by the test when it is not a file: a FIFO would wait for a writer.
        const QByteArray journalBefore = typeBefore == S_IFREG ? readAll(p.journal) : QByteArray();

        testing::internal::CaptureStderr();
        RegistryStore program(dir.path());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(text(program, "KeepOnTop"), QLatin1String(c.keepOnTop));
        const qint64 firstNs = clock.nsecsElapsed();
        // Read as the program reads its settings: many times, each on its own.
        std::vector<qint64> readNs;
        QStringList read;
        for (int i = 0; i < 21 && program.parseCount() <= 1; ++i) {
            clock.restart();
            read << text(program, "KeepOnTop");
            readNs.push_back(clock.nsecsElapsed());
        }
        EXPECT_EQ(read.count(QLatin1String(c.keepOnTop)), read.size()) << read.join(u' ').toStdString();
        const std::string err = testing::internal::GetCapturedStderr();
        std::sort(readNs.begin(), readNs.end());
        const qint64 medianNs = readNs[readNs.size() / 2];
        clock.restart();
        const qsizetype plainRead = readAll(dir.filePath(QStringLiteral("backup.reg"))).size();
        std::printf("[ journal: %s ] first read %.1f ms; later reads median %.3f ms, slowest %.3f ms; the file read "
                    "whole by QFile %.1f ms (%lld bytes)\n",
            c.what, double(firstNs) / 1e6, double(medianNs) / 1e6, double(readNs.back()) / 1e6,
            double(clock.nsecsElapsed()) / 1e6, qlonglong(plainRead));
        EXPECT_LE(program.parseCount(), 1) << "a read after the first read the file whole again";
        EXPECT_LT(medianNs, 10'000'000);

        const QStringList aside = filesIn(dir.path(), QStringLiteral("user.reg.changes.unmatched-*"));
        switch (c.journal) {
        case Journal::Applied:
            EXPECT_EQ(err, std::string());
            EXPECT_EQ(readAll(p.journal), journalBefore);
            EXPECT_EQ(aside, QStringList());
            break;
        case Journal::SetAside:
            EXPECT_EQ(aside.size(), 1);
            EXPECT_EQ(readAll(dir.filePath(aside.value(0))), journalBefore);
            EXPECT_FALSE(QFile::exists(p.journal));
            EXPECT_EQ(countOf(err, "\n"), 1) << err;
            EXPECT_NE(err.find("set aside as " + QFile::encodeName(dir.filePath(aside.value(0))).toStdString()),
                std::string::npos)
                << err;
            EXPECT_NE(err.find(QFile::encodeName(p.file).toStdString() + " "), std::string::npos) << err;
            EXPECT_NE(err.find(QFile::encodeName(p.journal).toStdString() + " "), std::string::npos) << err;
            break;
        case Journal::FoldedAlready:
            EXPECT_EQ(err, std::string());
            EXPECT_FALSE(QFile::exists(p.journal));
            EXPECT_EQ(aside, QStringList());
            EXPECT_EQ(text(program, "Machine"), QStringLiteral("<missing>"));
            break;
        case Journal::NotAJournal:
            EXPECT_EQ(countOf(err, "is not a regular file"), 1) << err;
            EXPECT_EQ(aside, QStringList());
            break;
        }

        // A change after all that: to a journal of its own that names the file, or to the whole
        // file where the name holds no journal; a fresh start reads it.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(program.createKey(Hive::CurrentUser, kKey));
        EXPECT_TRUE(program.setValue(Hive::CurrentUser, kKey, "KeepOnTop", RegistryValue::fromString("2")));
        EXPECT_EQ(text(program, "KeepOnTop"), QStringLiteral("2"));
        const std::string later = testing::internal::GetCapturedStderr();
        EXPECT_EQ(later, std::string()) << "said again";
        if (c.journal == Journal::NotAJournal) {
            EXPECT_EQ(typeAt(p.journal), typeBefore);
            EXPECT_TRUE(readAll(p.file).contains(R"("KeepOnTop"="2")"));
        } else if (QFileInfo(p.file).size() > 1024 * 1024) {
            EXPECT_TRUE(
                readAll(p.journal).startsWith(c.journal == Journal::Applied ? journalBefore : journalStart(p.file)));
        }
        EXPECT_EQ(filesIn(dir.path(), QStringLiteral("user.reg.changes.unmatched-*")), aside);
        testing::internal::CaptureStderr();
        RegistryStore fresh(dir.path());
        EXPECT_EQ(text(fresh, "KeepOnTop"), QStringLiteral("2"));
        const std::string freshErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(freshErr, "\n"), c.journal == Journal::NotAJournal ? 1 : 0) << freshErr;
    }
}

// A running copy that holds the file and its journal follows a file put back while it runs, even
// one with the very size and modification time it held, from an earlier whole write of the
// program: the journal goes aside, said on stderr, and the file's own values are read.
TEST(RegistryJournal, ARunningCopyFollowsAFilePutBackWithItsTimeKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.reg"));
    const QString copy = dir.filePath(QStringLiteral("backup.reg"));
    writeAll(file, largeFile());
    RegistryStore running(dir.path());
    ASSERT_EQ(text(running, "A"), QStringLiteral("file"));
    ASSERT_TRUE(running.deleteValue(Hive::CurrentUser, kKey, "Gone"));
    writeAll(copy, readAll(file));
    setModified(copy, modifiedOf(file));
    // Two more whole writes, the last one of the copy's size, and its time as if within the copy's
    // second.
    const QString added = kKey + QStringLiteral("\\Added");
    ASSERT_TRUE(running.createKey(Hive::CurrentUser, added));
    ASSERT_TRUE(running.deleteTree(Hive::CurrentUser, added));
    ASSERT_EQ(QFileInfo(file).size(), QFileInfo(copy).size());
    ASSERT_NE(readAll(file), readAll(copy));
    setModified(file, modifiedOf(copy));
    ASSERT_TRUE(running.setValue(Hive::CurrentUser, kKey, "A", RegistryValue::fromString("changed")));
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".changes")));
    ASSERT_EQ(text(running, "A"), QStringLiteral("changed"));
    const int parses = running.parseCount();

    restore(copy, file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(text(running, "A"), QStringLiteral("file"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("set aside as"), std::string::npos) << err;
    EXPECT_EQ(filesIn(dir.path(), QStringLiteral("user.reg.changes.unmatched-*")).size(), 1);
    EXPECT_EQ(running.parseCount(), parses + 1);
}
