#include "DatabaseOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <memory>
#include <optional>

#include "LibraryMessages.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/PrivateFile.h"
#include "platform/files/UserFolders.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"

using DbAccess::Connection;
using DbAccess::DbError;
using DbAccess::Reader;
using DbAccess::Transaction;

namespace DatabaseOperations {

namespace {

// A new file is built under this suffix and renamed into place only when complete, so a crash
// while it is made never leaves a half-made data file.
const QString kNewSuffix = QStringLiteral(".new");
const QString kRepairSuffix = QStringLiteral(".repair");
const QString kJournalSuffix = QStringLiteral("-journal");
const QString kSchemaResource = QStringLiteral(":/library/Haldenvault.sql");

constexpr qint64 kMegabyte = 1024 * 1024;
// The largest data file compacted at an end asked for from outside. Its check, copy and the
// copy's check take some 0.3 s a megabyte on a core shared with busy loops (a tenth of that on an
// idle one), so the end waits a few seconds at most. The lists of 30,000 songs fill 3 MB.
constexpr qint64 kLargestCompactedInHaste = 8 * kMegabyte;
// The tables whose identifiers are never reused.
const QStringList kNumberedTables = {QStringLiteral("PlaylistHeader"), QStringLiteral("CD_Titles")};

void warn(const QString& text)
{
    std::fprintf(stderr, "orvalen: %s\n", qPrintable(text));
}

// `text` holds %1 for the reason's first line; the reason's further lines (the file check's
// findings) follow, each on a line of its own.
void warn(const QString& text, const DbError& why)
{
    const QStringList lines = why.text.split(QLatin1Char('\n'));
    warn(text.arg(lines.value(0)));
    for (qsizetype i = 1; i < lines.size(); ++i)
        warn(lines[i]);
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool syncPath(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Puts a finished file in place of `to` in one step: either the old or the new file is there
// afterwards, never a mixture, even after a crash or a power cut.
bool replaceFile(const QString& from, const QString& to)
{
    if (!syncPath(from, false))
        return false;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    syncPath(QFileInfo(to).absolutePath(), true);
    return true;
}

void removeFileAndJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + kJournalSuffix);
}

// Makes an empty data file with every table at `path`, which must not exist.
bool buildSchemaFile(Connection& connection, const QString& path, DbError* why)
{
    removeFileAndJournal(path);
    if (!connection.open(path, true)) {
        *why = connection.lastError();
        return false;
    }
    const QStringList statements = SchemaStatements();
    if (statements.isEmpty()) {
        why->text = QStringLiteral("the schema is missing from the program's resources");
        return false;
    }
    Transaction transaction(connection);
    for (const QString& statement : statements) {
        if (!connection.execute(statement)) {
            *why = connection.lastError();
            return false;
        }
    }
    if (!transaction.commit()) {
        *why = connection.lastError();
        return false;
    }
    return true;
}

// The first run stands in for the installer that delivered the file.
bool createFromSchema(const QString& path)
{
    const QString building = path + kNewSuffix;
    DbError why;
    bool ok;
    {
        Connection connection(QStringLiteral("orvalen-create"));
        ok = buildSchemaFile(connection, building, &why);
    }
    if (ok && !replaceFile(building, path)) {
        ok = false;
        why.text = QStringLiteral("the new file could not be put in place");
    }
    if (!ok) {
        removeFileAndJournal(building);
        warn(QStringLiteral("the data file could not be made: %1").arg(why.text));
    }
    return ok;
}

QMap<QString, qint64> rowCounts(Connection& connection)
{
    QMap<QString, qint64> counts;
    for (const QString& table : kTables) {
        Reader reader = connection.read(QStringLiteral("SELECT count(*) AS n FROM %1").arg(table));
        counts.insert(table, reader.int64(QStringLiteral("n")).value_or(-1));
    }
    return counts;
}

QStringList columnsOf(Connection& connection, const QString& table)
{
    QStringList columns;
    Reader reader = connection.read(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (; !reader.eof(); reader.moveNext())
        columns << reader.text(QStringLiteral("name"));
    return columns;
}

// What the repair took from one table.
struct Salvage {
    qint64 copied = 0;
    qint64 leftOut = 0; // read but refused by the new file
    int damagedStretches = 0;
};

// Whether reading `table` in rowid order from `start` gets under way without an error: the
// first row, or the plain end, comes back.
bool readsFrom(Connection& source, const QString& table, qint64 start)
{
    Reader probe = source.read(
        QStringLiteral("SELECT rowid FROM %1 NOT INDEXED WHERE rowid >= ? ORDER BY rowid LIMIT 1").arg(table), {start});
    return probe.ok();
}

// The smallest rowid above `bad` from which `table` reads again, or nullopt when none does.
// Damage makes every start inside the damaged stretch fail while starts beyond it read: the
// steps double until a start reads, then halve back to the first one that does, so a damaged
// stretch costs a few dozen probes however many rowids it spans.
std::optional<qint64> nextReadableStart(Connection& source, const QString& table, qint64 bad)
{
    // Rowids span the whole signed range: distances are taken unsigned so that none overflows.
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    const auto distance = [](qint64 from, qint64 to) { return quint64(to) - quint64(from); };
    qint64 good = 0;
    for (quint64 step = 1;; step *= 2) {
        if (bad == kLast)
            return std::nullopt;
        const qint64 start = step >= distance(bad, kLast) ? kLast : qint64(quint64(bad) + step);
        if (readsFrom(source, table, start)) {
            good = start;
            break;
        }
        bad = start;
    }
    while (distance(bad, good) > 1) {
        const qint64 middle = qint64(quint64(bad) + distance(bad, good) / 2);
        (readsFrom(source, table, middle) ? good : bad) = middle;
    }
    return good;
}

// Copies every row of `table` that can still be read into `insert`. A damaged page ends a read
// in rowid order; the next read starts at the first rowid past the damage, so the rows on
// both sides of every damaged page are kept. A damaged index is passed by: the rows are read
// from the table itself.
Salvage salvageTable(Connection& source, const QString& table, const QStringList& columns, DbAccess::Statement& insert)
{
    static const QString kRowid = QStringLiteral("salvage_rowid");
    const QString select = QStringLiteral("SELECT rowid AS %1, %2 FROM %3 NOT INDEXED WHERE rowid >= ? ORDER BY rowid")
                               .arg(kRowid, columns.join(QStringLiteral(", ")), table);
    Salvage result;
    std::optional<qint64> start = std::numeric_limits<qint64>::min();
    while (start) {
        Reader rows = source.read(select, {*start});
        std::optional<qint64> last;
        bool inOrder = true;
        for (; !rows.eof(); rows.moveNext()) {
            const std::optional<qint64> rowid = rows.int64(kRowid);
            // A damaged page can hand back rows out of order; what follows is not trusted.
            if (!rowid || (last && *rowid <= *last) || *rowid < *start) {
                inOrder = false;
                break;
            }
            last = rowid;
            QVariantList values;
            for (const QString& column : columns)
                values << rows.value(column);
            if (insert.execute(values))
                ++result.copied;
            else
                ++result.leftOut;
        }
        if (rows.ok() && inOrder)
            break;
        ++result.damagedStretches;
        // Past the last row read, or past a start that gave none.
        start = nextReadableStart(source, table, last.value_or(*start));
    }
    return result;
}

// Copies every row that can still be read from each table of `source` into `target`;
// `summary` says how many rows were recovered.
bool salvageRows(Connection& source, Connection& target, QString* summary)
{
    Transaction transaction(target);
    qint64 recovered = 0;
    QStringList details;
    for (const QString& table : kTables) {
        const QStringList sourceColumns = columnsOf(source, table);
        QStringList columns;
        for (const QString& column : columnsOf(target, table)) {
            if (sourceColumns.contains(column))
                columns << column;
        }
        if (columns.isEmpty())
            continue;
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        DbAccess::Statement insert
            = target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        if (insert.error().isError())
            return false;
        const Salvage salvage = salvageTable(source, table, columns, insert);
        recovered += salvage.copied;
        QString detail = QStringLiteral("%1 %2").arg(table).arg(salvage.copied);
        if (salvage.damagedStretches > 0)
            detail += QStringLiteral(" around %1 damaged places").arg(salvage.damagedStretches);
        if (salvage.leftOut > 0)
            detail += QStringLiteral(", %1 damaged rows left out").arg(salvage.leftOut);
        details << detail;
    }
    // Identifiers handed out before stay used, even those of rows that were deleted.
    Reader sequences = source.read(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
    for (; !sequences.eof(); sequences.moveNext()) {
        const QString name = sequences.text(QStringLiteral("name"));
        const qint64 seq = sequences.int64(QStringLiteral("seq")).value_or(0);
        if (!kNumberedTables.contains(name))
            continue;
        target.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
                                      "(SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
            {name, name});
        target.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"), {seq, name});
    }
    *summary = QStringLiteral("%1 rows recovered (%2)").arg(recovered).arg(details.join(QStringLiteral("; ")));
    return transaction.commit();
}

// Our repair of a damaged file: the damaged file is kept as ".bad", every readable row goes
// into a new file made from the schema, and that file replaces the damaged one.
bool RepairDatabase(const QString& path)
{
    const QString bad = path + kBadSuffix;
    QFile::remove(bad);
    if (!platform::files::copyToPrivateFile(path, bad)) {
        warn(QStringLiteral("the damaged data file could not be kept as %1").arg(bad));
        return false;
    }
    const QString building = path + kRepairSuffix;
    bool ok = false;
    QString summary;
    {
        Connection source(QStringLiteral("orvalen-repair-source"));
        Connection target(QStringLiteral("orvalen-repair-target"));
        DbError why;
        if (!source.open(path, false, true)) {
            why = source.lastError();
        } else {
            const QStringList present = source.tableNames();
            bool complete = !source.lastError().isError();
            for (const QString& table : kTables)
                complete = complete && present.contains(table);
            if (!complete)
                why.text = QStringLiteral("the file's list of tables cannot be read");
            else if (buildSchemaFile(target, building, &why))
                ok = salvageRows(source, target, &summary);
        }
        if (!ok && why.isError())
            warn(QStringLiteral("the data file could not be repaired: %1"), why);
    }
    // A journal left beside the damaged file belongs to it: applied to the repaired file it
    // would damage that one. It stays with the kept copy.
    if (ok && QFileInfo::exists(path + kJournalSuffix)) {
        QFile::remove(bad + kJournalSuffix);
        ok = QFile::rename(path + kJournalSuffix, bad + kJournalSuffix);
    }
    ok = ok && replaceFile(building, path);
    if (ok)
        warn(QStringLiteral("the data file was repaired: %1").arg(summary));
    else
        removeFileAndJournal(building);
    return ok;
}

// What tells one state of the data file from another: its identity on the disk, its header
// (which holds the count of the commits made to it) and whether a journal lies beside it.
struct FileState {
    platform::files::FileIdentity file;
    QByteArray header;
    bool journal = false;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path)
{
    FileState state;
    state.file = platform::files::FileIdentity::ofPath(path);
    if (!state.file.exists)
        return state;
    // Plain reads, no QFile: this runs on the thread of the check ahead, which may start before
    // the application object, and no Qt object is made there.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char header[100];
        const ssize_t got = ::read(fd, header, sizeof header);
        ::close(fd);
        if (got > 0)
            state.header = QByteArray(header, int(got));
    }
    state.journal = platform::files::FileIdentity::ofPath(path + kJournalSuffix).exists;
    return state;
}

// The data file's check made on another thread while the start-up went on.
struct AheadCheck {
    QString path;
    FileState state;
    bool healthy = false;
};

// The list of audio playlists read on that thread after its check, from the file as it was
// then: none when the file was not sound, the read failed or the file changed meanwhile.
struct AheadList {
    QString path;
    FileState state;
    std::optional<QList<QPair<qint64, QString>>> playlists;
};

std::future<AheadCheck>& aheadCheck()
{
    static std::future<AheadCheck> check;
    return check;
}

std::future<AheadList>& aheadList()
{
    // The thread's own future: waited for at exit, should the start-up end before it is taken.
    static std::future<AheadList> list;
    return list;
}

// Whether the check made ahead found `path` sound, and the file is still as it was checked.
bool checkedAhead(const QString& path)
{
    std::future<AheadCheck>& pending = aheadCheck();
    if (!pending.valid())
        return false;
    const AheadCheck check = pending.get();
    return check.healthy && check.path == path && fileState(path) == check.state;
}

const QString kAudioPlaylistsByName = QStringLiteral(
    "SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistName");

// `complete` tells whether the read went to the end or failed part way.
QList<QPair<qint64, QString>> readAudioPlaylists(Connection& connection, bool* complete)
{
    QList<QPair<qint64, QString>> playlists;
    DbAccess::Rows rows = connection.rows(kAudioPlaylistsByName);
    while (rows.next())
        playlists.append({rows.int64(0).value_or(0), rows.text(1)});
    *complete = rows.ok();
    return playlists;
}

// Opens the data file and checks it; on failure the connection stays closed.
bool openChecked(DbError* why)
{
    if (!DbConnection.open(DbFileName)) {
        *why = DbConnection.lastError();
        return false;
    }
    if (checkedAhead(DbFileName))
        return true;
    if (!DbConnection.isHealthy(kTables, why)) {
        DbConnection.close();
        return false;
    }
    return true;
}

void reportOpenFailure()
{
    LibraryMessages::Tell(kOpenFailedText, kOpenFailedStyle, QString());
}

// The data file went bad under the running program (damaged, cut short, replaced or removed
// by another process): the user is told once, as for a file that cannot be opened, from the
// event loop rather than in the middle of the statement that found it; the next start repairs
// it. The close then leaves the file alone.
bool g_damagedWhileOpen = false;

void reportDamageWhileOpen(const DbError& why)
{
    if (g_damagedWhileOpen)
        return;
    g_damagedWhileOpen = true;
    warn(QStringLiteral("the data file went bad while in use (%1); it is repaired at the next start"), why);
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &reportOpenFailure, Qt::QueuedConnection);
}

// A copy made by the compaction is used only when it reads back whole.
bool copyIsSound(const QString& path, const QMap<QString, qint64>& counts)
{
    Connection check(QStringLiteral("orvalen-check"));
    if (!check.open(path, false, true) || !check.isHealthy(kTables))
        return false;
    return rowCounts(check) == counts;
}

} // namespace

QString DataFolder()
{
    QString folder = platform::files::dataFolder();
    QDir().mkpath(folder);
    return folder;
}

QStringList SchemaStatements()
{
    QFile file(kSchemaResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString script;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype comment = line.indexOf(QStringLiteral("--"));
        script += (comment < 0 ? line : line.left(comment)) + QLatin1Char('\n');
    }
    QStringList statements;
    for (const QString& part : script.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
}

void CheckDataFileAhead()
{
    // Qt takes the first thread that asks for its thread data as the main thread: this one
    // asks before the check's thread exists.
    QThread::currentThread();
    const QString path = joinPath(DataFolder(), kDbName);
    // The check is handed over as soon as it is made: the opening waits for it, while the
    // list is wanted only a few steps later.
    auto checked = std::make_shared<std::promise<AheadCheck>>();
    aheadCheck() = checked->get_future();
    aheadList() = std::async(std::launch::async, [path, checked] {
        AheadCheck check;
        check.path = path;
        check.state = fileState(path);
        AheadList list;
        list.path = path;
        list.state = check.state;
        // A journal beside the file asks for a rollback, which a read-only look cannot make:
        // the opening checks that file itself.
        if (!check.state.file.exists || check.state.journal) {
            checked->set_value(check);
            return list;
        }
        Connection look(QStringLiteral("orvalen-ahead"));
        check.healthy = look.open(path, false, true) && look.isHealthy(kTables);
        // Changed while it was checked: what was checked is not what will be opened.
        check.healthy = check.healthy && fileState(path) == check.state;
        checked->set_value(check);
        if (check.healthy) {
            bool complete = false;
            QList<QPair<qint64, QString>> playlists = readAudioPlaylists(look, &complete);
            if (complete && fileState(path) == list.state)
                list.playlists = std::move(playlists);
        }
        look.close();
        return list;
    });
}

void EndDataFileCheck()
{
    std::future<AheadList>& pending = aheadList();
    if (!pending.valid())
        return;
    // Nobody takes the check any more: one under way is stopped rather than waited for, and one
    // that had not yet begun when it was stopped is stopped at the next round.
    constexpr auto kStopStep = std::chrono::milliseconds(20);
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        DbAccess::InterruptFileChecks();
        pending.wait_for(kStopStep);
    }
    pending = {};
    aheadCheck() = {};
}

QList<QPair<qint64, QString>> AudioPlaylistsByName()
{
    std::future<AheadList>& pending = aheadList();
    if (pending.valid()) {
        AheadList list = pending.get();
        if (list.playlists && list.path == DbFileName && DbConnection.isOpen() && fileState(list.path) == list.state)
            return *list.playlists;
    }
    bool complete = false;
    return readAudioPlaylists(DbConnection, &complete);
}

bool OpenDatabase()
{
    if (CommonRoutines::ShowSplash && ShowSplashStatus)
        ShowSplashStatus(kOpeningStatus);

    const QString folder = DataFolder();
    DbFileName = joinPath(folder, kDbName);
    TempFileName = joinPath(folder, kTempName);
    DbConnection.close();
    g_damagedWhileOpen = false;
    // The open and the repair report on their own; watching starts once the file is in use.
    DbConnection.setDamageHandler(nullptr);

    if (!QFileInfo::exists(DbFileName)) {
        const bool firstRun = Settings::Read(Settings::Defined) != QLatin1String("Yes");
        if (!firstRun || !createFromSchema(DbFileName)) {
            reportOpenFailure();
            return false;
        }
    }

    DbError why;
    bool opened = openChecked(&why);
    if (!opened && why.isCorruption()) {
        warn(QStringLiteral("the data file is damaged (%1); repairing it"), why);
        opened = RepairDatabase(DbFileName) && openChecked(&why);
    }
    if (opened) {
        DbConnection.setDamageHandler(&reportDamageWhileOpen);
        return true;
    }
    // Given up for the program's end: nothing is wrong with the file, and nobody is told.
    if (CommonRoutines::TerminationRequested) {
        DbConnection.close();
        return false;
    }
    warn(QStringLiteral("the data file cannot be used: %1"), why);
    reportOpenFailure();
    return false;
}

void CloseDatabase()
{
    if (!DbConnection.isOpen())
        return;
    // A file another process put in its place is theirs: a copy of ours must not replace it.
    if (g_damagedWhileOpen || !DbConnection.stillTheOpenedFile()) {
        DbConnection.close();
        return;
    }

    // An end asked for from outside (a signal, the session's end) is not kept waiting by a large
    // file's copy: such a file is closed as it is, before any of its copy is made, and compacted
    // at the next end that is not in a hurry.
    if (CommonRoutines::TerminationRequested && QFileInfo(DbFileName).size() > kLargestCompactedInHaste) {
        warn(QStringLiteral("the data file was not compacted: the program was asked to end, and the file is "
                            "larger than %1 MB")
                 .arg(kLargestCompactedInHaste / kMegabyte));
        DbConnection.close();
        return;
    }
    // Once begun, the compaction runs to its end, however soon after a request that comes: a copy
    // given up in its middle or after it was made is time the end spent for nothing.
    const DbAccess::Uninterrupted toItsEnd;

    // Compaction runs only from a sound file: a leftover copy of an earlier run may be the
    // better one while the file itself is damaged, so it is removed only now.
    bool copied = false;
    QMap<QString, qint64> counts;
    if (DbConnection.isHealthy(kTables)) {
        counts = rowCounts(DbConnection);
        removeFileAndJournal(TempFileName);
        // Made empty and private first: VACUUM INTO would make it with the umask's mode.
        if (platform::files::createPrivateFile(TempFileName)) {
            copied = DbConnection.execute(QStringLiteral("VACUUM INTO ?"), {TempFileName});
            if (!copied) {
                warn(QStringLiteral("the data file was not compacted: %1").arg(DbConnection.lastError().text));
                removeFileAndJournal(TempFileName);
            }
        }
    }
    DbConnection.close();

    if (!copied)
        return;
    if (!copyIsSound(TempFileName, counts) || !replaceFile(TempFileName, DbFileName)) {
        warn(QStringLiteral("the compacted copy of the data file was not used"));
        removeFileAndJournal(TempFileName);
    }
}

void CloseDatabaseWithoutCompacting()
{
    DbConnection.close();
}

} // namespace DatabaseOperations
