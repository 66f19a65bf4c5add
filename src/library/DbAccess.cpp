#include "DbAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/files/PrivateFile.h"

namespace DbAccess {

namespace {

// How long a statement waits for another process's lock on the file.
constexpr int kBusyTimeoutMs = 5000;
// Virtual machine steps between two looks at the interrupt check: well under a millisecond.
constexpr int kInterruptCheckSteps = 10000;

std::atomic<bool (*)()> g_interrupted {nullptr};

// Steps of this thread that run to their end (Uninterrupted).
thread_local int t_uninterrupted = 0;

int askInterrupt(void*)
{
    bool (*const check)() = g_interrupted.load();
    return t_uninterrupted == 0 && check && check() ? 1 : 0;
}

// The connections inside a file check. SQLite runs the whole check as one step of its virtual
// machine, so the check above is never asked during it: InterruptFileChecks() stops it from
// another thread instead, which SQLite allows. A connection is listed only while its own thread
// runs the check, so it is never closed while listed. Made once and never destroyed: a thread
// may still ask while the program's static objects go.
struct CheckList {
    std::mutex mutex;
    std::set<sqlite3*> handles;
};

CheckList& checksUnderWay()
{
    static auto* list = new CheckList;
    return *list;
}

// Lists a connection for the time of its check.
class CheckUnderWay {
public:
    explicit CheckUnderWay(sqlite3* db)
        : m_db(t_uninterrupted == 0 ? db : nullptr)
    {
        if (!m_db)
            return;
        const std::lock_guard<std::mutex> guard(checksUnderWay().mutex);
        checksUnderWay().handles.insert(m_db);
    }
    ~CheckUnderWay()
    {
        if (!m_db)
            return;
        const std::lock_guard<std::mutex> guard(checksUnderWay().mutex);
        checksUnderWay().handles.erase(m_db);
    }
    CheckUnderWay(const CheckUnderWay&) = delete;
    CheckUnderWay& operator=(const CheckUnderWay&) = delete;

private:
    sqlite3* m_db;
};

// Playlist names sort without regard to letter case in every script, not only in A-Z: the
// built-in NOCASE rule of SQLite folds ASCII letters only, so the connection replaces it with
// a full Unicode case-insensitive comparison. No index uses NOCASE, so a file written with
// either rule stays consistent. It is registered for UTF-8, the file's text encoding: SQLite
// prefers a rule in the file's own encoding over one in another.
int compareWithoutCase(void*, int leftBytes, const void* left, int rightBytes, const void* right)
{
    // Names in plain ASCII (most of them) are compared byte by byte without making strings: up
    // to the first byte outside ASCII the result is the full rule's, as Qt folds an ASCII
    // letter to its lower case and leaves every other ASCII character as it is, and a text that
    // ends first (after an equal start) is the smaller one either way.
    const auto* l = static_cast<const unsigned char*>(left);
    const auto* r = static_cast<const unsigned char*>(right);
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : int(c); };
    const int common = std::min(leftBytes, rightBytes);
    int i = 0;
    for (; i < common && ((l[i] | r[i]) & 0x80) == 0; ++i) {
        const int x = fold(l[i]);
        const int y = fold(r[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i == common)
        return leftBytes == rightBytes ? 0 : (leftBytes < rightBytes ? -1 : 1);
    const QString a = QString::fromUtf8(static_cast<const char*>(left), leftBytes);
    const QString b = QString::fromUtf8(static_cast<const char*>(right), rightBytes);
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The one connection that watches its file for damage, and whom it tells: the readers and
// statements it hands out meet the errors without knowing their connection.
struct DamageWatch {
    sqlite3* db = nullptr;
    const std::function<void(const DbError&)>* handler = nullptr;
};
DamageWatch g_damageWatch;

bool isDamage(int code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR;
}

DbError sqliteError(sqlite3* db, int rc)
{
    DbError e;
    e.code = rc & 0xff;
    e.text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (db && db == g_damageWatch.db && isDamage(e.code) && g_damageWatch.handler && *g_damageWatch.handler)
        (*g_damageWatch.handler)(e);
    return e;
}

bool identityOf(const QString& path, quint64* device, quint64* inode)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
}

// Binds the values by position as SQLite's own types, as Qt's driver would. With `texts`, the
// texts are bound without a copy of their own and kept there; the caller keeps them until the
// statement has run and its values are cleared.
int bindValues(sqlite3_stmt* statement, const QVariantList& values, QVarLengthArray<QByteArray, 8>* texts = nullptr)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        const int at = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(statement, at);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::UChar:
            case QMetaType::SChar:
                rc = sqlite3_bind_int64(statement, at, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_double(statement, at, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                if (bytes.isNull()) {
                    rc = sqlite3_bind_null(statement, at);
                    break;
                }
                rc = sqlite3_bind_blob64(
                    statement, at, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // A null text is NULL, as Qt's driver stores it. The file's text is UTF-8:
                // converted here, SQLite stores it as it is.
                const QString value = v.toString();
                if (value.isNull()) {
                    rc = sqlite3_bind_null(statement, at);
                    break;
                }
                QByteArray text = value.toUtf8();
                rc = sqlite3_bind_text(
                    statement, at, text.constData(), int(text.size()), texts ? SQLITE_STATIC : SQLITE_TRANSIENT);
                if (texts)
                    texts->append(std::move(text));
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

QString CheckFindings(const QString& output)
{
    constexpr qsizetype kShown = 3;
    QStringList findings;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // SQLite heads the findings with the database's name ("*** in database main ***").
        if (!line.startsWith(QLatin1String("***")))
            findings << line.trimmed();
    }
    if (findings.isEmpty())
        return QStringLiteral("the file check found a problem");
    QString text = findings.size() == 1 ? QStringLiteral("the file check found 1 problem")
                                        : QStringLiteral("the file check found %1 problems").arg(findings.size());
    for (qsizetype i = 0; i < std::min(findings.size(), kShown); ++i)
        text += QStringLiteral("\n  ") + findings[i];
    if (findings.size() > kShown)
        text += QStringLiteral("\n  and %1 more").arg(findings.size() - kShown);
    return text;
}

bool toBoolean(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return false;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok)
        return number != 0.0;
    return value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

std::optional<qint64> toInt64(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// ---------------------------------------------------------------------------------------------

void Reader::moveNext()
{
    if (m_eof)
        return;
    sqlite3_stmt* statement = m_prepared ? m_prepared->statement : nullptr;
    if (!statement) {
        m_eof = true;
        m_error.text = QStringLiteral("the database was closed");
        return;
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return;
    m_eof = true;
    if (rc != SQLITE_DONE)
        m_error = sqliteError(sqlite3_db_handle(statement), rc);
}

QVariant Reader::value(const QString& column) const
{
    sqlite3_stmt* statement = m_prepared ? m_prepared->statement : nullptr;
    if (m_eof || !statement)
        return {};
    // Column names match without regard to letter case, as a record of Qt's did.
    const auto found = std::find_if(m_columns.cbegin(), m_columns.cend(),
        [&column](const QString& name) { return name.compare(column, Qt::CaseInsensitive) == 0; });
    if (found == m_columns.cend())
        return {};
    const int index = int(found - m_columns.cbegin());
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, index));
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(statement, index)));
    }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, index)));
    }
    }
}

QString Reader::text(const QString& column) const
{
    return value(column).toString();
}

bool Reader::boolean(const QString& column) const
{
    return toBoolean(value(column));
}

std::optional<qint64> Reader::int64(const QString& column) const
{
    return toInt64(value(column));
}

// ---------------------------------------------------------------------------------------------

Rows::~Rows()
{
    sqlite3_stmt* statement = handle();
    if (!statement)
        return;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    m_prepared->inUse = false;
}

bool Rows::next()
{
    if (m_error.isError())
        return false;
    sqlite3_stmt* statement = handle();
    if (!statement) {
        if (m_prepared)
            m_error.text = QStringLiteral("the database was closed");
        return false;
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_error = sqliteError(sqlite3_db_handle(statement), rc);
    return false;
}

bool Rows::isNull(int column) const
{
    sqlite3_stmt* statement = handle();
    return !statement || sqlite3_column_type(statement, column) == SQLITE_NULL;
}

QString Rows::text(int column) const
{
    sqlite3_stmt* statement = handle();
    if (!statement)
        return QString();
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
}

std::optional<qint64> Rows::int64(int column) const
{
    sqlite3_stmt* statement = handle();
    if (!statement)
        return std::nullopt;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_NULL:
        return std::nullopt;
    default:
        return toInt64(text(column));
    }
}

bool Rows::boolean(int column) const
{
    sqlite3_stmt* statement = handle();
    if (!statement)
        return false;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column) != 0;
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column) != 0.0;
    case SQLITE_NULL:
        return false;
    default:
        return toBoolean(text(column));
    }
}

// ---------------------------------------------------------------------------------------------

bool Statement::execute(const QVariantList& values)
{
    m_error = {};
    sqlite3_stmt* statement = m_prepared ? m_prepared->statement : nullptr;
    if (!statement) {
        m_error.text = m_prepared ? QStringLiteral("the database was closed") : QStringLiteral("no statement");
        return false;
    }
    sqlite3* db = sqlite3_db_handle(statement);
    QVarLengthArray<QByteArray, 8> texts;
    int rc = bindValues(statement, values, &texts);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            rc = SQLITE_DONE;
    }
    if (rc == SQLITE_DONE)
        m_lastInsertId = sqlite3_last_insert_rowid(db);
    else
        m_error = sqliteError(db, rc);
    // Not left running: a statement in progress would keep its lock on the file.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc == SQLITE_DONE;
}

// ---------------------------------------------------------------------------------------------

Connection::Connection(QString name)
    : m_name(std::move(name))
{
}

Connection::~Connection()
{
    close();
}

bool Connection::open(const QString& path, bool create, bool readOnly)
{
    close();
    m_lastError = {};
    // SQLite would make an empty file for a missing name; a missing file is not an empty
    // database here.
    if (!create && !QFileInfo::exists(path)) {
        m_lastError.text = QStringLiteral("no file named %1").arg(path);
        return false;
    }
    // One connection per thread, as the program uses it; the file's own locks still guard it
    // against other processes.
    // SQLite would make a new file readable by everyone the umask allows; the library is the
    // user's alone. An empty file is a new database to SQLite, and its journals take its mode.
    if (create && !readOnly && !QFileInfo::exists(path))
        platform::files::createPrivateFile(path);
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = sqliteError(db, rc);
        if (m_lastError.text.trimmed().isEmpty())
            m_lastError.text = QStringLiteral("the file could not be opened");
        sqlite3_close(db);
        return false;
    }
    m_handle = db;
    // Another process writing the file makes a statement wait up to five seconds for it
    // before it fails as busy.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_progress_handler(db, kInterruptCheckSteps, &askInterrupt, nullptr);
    m_open = true;
    m_path = path;
    identityOf(path, &m_device, &m_inode);
    if (m_damageHandler)
        g_damageWatch = {db, &m_damageHandler};
    // SQLite reads nothing at open; reading the schema now shows a file that is not a
    // database (or whose first page is damaged) to the caller of open().
    if (!registerCollation() || !execute(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const DbError why = m_lastError;
        close();
        m_lastError = why;
        return false;
    }
    return true;
}

void SetInterruptCheck(bool (*interrupted)())
{
    g_interrupted = interrupted;
}

Uninterrupted::Uninterrupted()
{
    ++t_uninterrupted;
}

Uninterrupted::~Uninterrupted()
{
    --t_uninterrupted;
}

void InterruptFileChecks()
{
    const std::lock_guard<std::mutex> guard(checksUnderWay().mutex);
    for (sqlite3* db : checksUnderWay().handles) {
        if (db)
            sqlite3_interrupt(db);
    }
}

bool Connection::registerCollation()
{
    if (sqlite3_create_collation_v2(m_handle, "NOCASE", SQLITE_UTF8, nullptr, compareWithoutCase, nullptr)
        != SQLITE_OK) {
        m_lastError.text = QStringLiteral("the letter-case rule could not be registered");
        return false;
    }
    return true;
}

void Connection::close()
{
    if (!m_open)
        return;
    sqlite3* db = m_handle;
    if (g_damageWatch.db == db)
        g_damageWatch = {};
    finalizeStatements();
    sqlite3_close(db);
    m_open = false;
    m_path.clear();
}

std::shared_ptr<PreparedStatement> Connection::prepareBound(const QString& sql, const QVariantList& values)
{
    if (!m_open || !m_handle) {
        m_lastError.text = QStringLiteral("the database is not open");
        return nullptr;
    }
    std::shared_ptr<PreparedStatement> prepared = prepareStatement(sql, false);
    if (!prepared)
        return nullptr;
    // Every placeholder gets a value: one left over would silently be NULL.
    if (sqlite3_bind_parameter_count(prepared->statement) != values.size()) {
        m_lastError.text = QStringLiteral("Parameter count mismatch");
        return nullptr;
    }
    const int rc = bindValues(prepared->statement, values);
    if (rc != SQLITE_OK) {
        m_lastError = sqliteError(m_handle, rc);
        return nullptr;
    }
    return prepared;
}

void Connection::setDamageHandler(std::function<void(const DbError&)> handler)
{
    m_damageHandler = std::move(handler);
    if (m_open && m_damageHandler)
        g_damageWatch = {m_handle, &m_damageHandler};
    else if (g_damageWatch.db == m_handle)
        g_damageWatch = {};
}

bool Connection::stillTheOpenedFile() const
{
    quint64 device = 0;
    quint64 inode = 0;
    return m_open && identityOf(m_path, &device, &inode) && device == m_device && inode == m_inode;
}

bool Connection::execute(const QString& sql, const QVariantList& values)
{
    m_lastError = {};
    m_rowsAffected = 0;
    if (m_damageHandler && m_open && !stillTheOpenedFile()) {
        m_lastError.text = QStringLiteral("the data file was replaced or removed while the program ran");
        m_damageHandler(m_lastError);
        return false;
    }
    const std::shared_ptr<PreparedStatement> prepared = prepareBound(sql, values);
    if (!prepared)
        return false;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(prepared->statement);
    if (rc != SQLITE_DONE) {
        m_lastError = sqliteError(m_handle, rc);
        return false;
    }
    m_rowsAffected = sqlite3_changes(m_handle);
    if (const qint64 id = sqlite3_last_insert_rowid(m_handle))
        m_lastInsertId = id;
    return true;
}

Reader Connection::read(const QString& sql, const QVariantList& values)
{
    Reader reader;
    m_lastError = {};
    reader.m_prepared = prepareBound(sql, values);
    if (!reader.m_prepared) {
        reader.m_error = m_lastError;
        return reader;
    }
    sqlite3_stmt* statement = reader.m_prepared->statement;
    // As a record of Qt's named them: without quotes, and a "table.column" by its column.
    const int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
        QString name = QString::fromUtf8(sqlite3_column_name(statement, i)).remove(QLatin1Char('"'));
        reader.m_columns << name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
    }
    reader.m_eof = false;
    reader.moveNext();
    m_lastError = reader.m_error;
    return reader;
}

std::shared_ptr<PreparedStatement> Connection::prepareStatement(const QString& sql, bool keep)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* rest = nullptr;
    const int rc = sqlite3_prepare_v3(
        m_handle, text.constData(), int(text.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement, &rest);
    if (rc != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        m_lastError = rc != SQLITE_OK ? sqliteError(m_handle, rc) : DbError {QStringLiteral("an empty statement"), 0};
        return nullptr;
    }
    // One statement at a time: a second one after it would be dropped unseen.
    if (rest && !QByteArrayView(rest, text.constEnd() - rest).trimmed().isEmpty()) {
        sqlite3_finalize(statement);
        m_lastError.text = QStringLiteral("Unable to execute multiple statements at a time");
        return nullptr;
    }
    auto prepared = std::shared_ptr<PreparedStatement>(new PreparedStatement {statement}, [](PreparedStatement* p) {
        sqlite3_finalize(p->statement);
        delete p;
    });
    // Forget what has gone since, so the list does not grow with every statement made.
    std::erase_if(m_handedOut, [](const std::weak_ptr<PreparedStatement>& w) { return w.expired(); });
    m_handedOut.push_back(prepared);
    return prepared;
}

Rows Connection::rows(const QString& sql, const QVariantList& values)
{
    Rows rows;
    m_lastError = {};
    if (!m_open || !m_handle) {
        m_lastError.text = QStringLiteral("the database is not open");
        rows.m_error = m_lastError;
        return rows;
    }
    std::shared_ptr<PreparedStatement>& kept = m_kept[sql];
    if (kept && !kept->inUse) {
        rows.m_prepared = kept;
    } else {
        // The first read of this text, or one nested in another read of it that is still open.
        rows.m_prepared = prepareStatement(sql, !kept);
        if (!rows.m_prepared) {
            rows.m_error = m_lastError;
            return rows;
        }
        if (!kept)
            kept = rows.m_prepared;
    }
    rows.m_prepared->inUse = true;
    const int rc = bindValues(rows.m_prepared->statement, values);
    if (rc != SQLITE_OK) {
        m_lastError = sqliteError(m_handle, rc);
        rows.m_error = m_lastError;
    }
    return rows;
}

void Connection::finalizeStatements()
{
    for (const std::weak_ptr<PreparedStatement>& w : m_handedOut) {
        if (const auto prepared = w.lock()) {
            sqlite3_finalize(prepared->statement);
            prepared->statement = nullptr;
        }
    }
    m_handedOut.clear();
    m_kept.clear();
    m_handle = nullptr;
}

Statement Connection::prepare(const QString& sql)
{
    Statement statement;
    m_lastError = {};
    if (!m_open || !m_handle) {
        m_lastError.text = QStringLiteral("the database is not open");
        statement.m_error = m_lastError;
        return statement;
    }
    statement.m_prepared = prepareStatement(sql, true);
    if (!statement.m_prepared)
        statement.m_error = m_lastError;
    return statement;
}

std::optional<qint64> Connection::recordCount(const QString& sql, const QVariantList& values)
{
    Reader reader = read(sql, values);
    qint64 count = 0;
    for (; !reader.eof(); reader.moveNext())
        ++count;
    if (!reader.ok()) {
        m_lastError = reader.error();
        return std::nullopt;
    }
    return count;
}

bool Connection::beginTransaction()
{
    return execute(QStringLiteral("BEGIN IMMEDIATE"));
}

bool Connection::commit()
{
    return execute(QStringLiteral("COMMIT"));
}

bool Connection::rollback()
{
    return execute(QStringLiteral("ROLLBACK"));
}

bool Connection::inTransaction() const
{
    return m_handle && sqlite3_get_autocommit(m_handle) == 0;
}

QStringList Connection::tableNames()
{
    QStringList names;
    Reader reader = read(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    for (; !reader.eof(); reader.moveNext())
        names << reader.text(QStringLiteral("name"));
    return names;
}

bool Connection::isHealthy(const QStringList& tables, DbError* why)
{
    DbError problem;
    const CheckUnderWay listed(m_handle);
    // A check that would begin after the program was asked to end is not begun: the request's
    // stop may have come just before it and would then be lost.
    if (askInterrupt(nullptr)) {
        problem.code = SQLITE_INTERRUPT;
        problem.text = QStringLiteral("the file check was given up as the program ends");
        if (why)
            *why = problem;
        return false;
    }
    Reader check = read(QStringLiteral("PRAGMA quick_check"));
    if (!check.ok()) {
        problem = check.error();
    } else if (check.eof() || check.text(QStringLiteral("quick_check")) != QLatin1String("ok")) {
        // The check found damage: as good as a corruption error.
        problem.code = SQLITE_CORRUPT;
        problem.text = check.eof() ? QStringLiteral("the file check gave no answer")
                                   : CheckFindings(check.text(QStringLiteral("quick_check")));
    } else {
        const QStringList present = tableNames();
        if (lastError().isError()) {
            problem = lastError();
        } else {
            for (const QString& table : tables) {
                if (!present.contains(table)) {
                    problem.text = QStringLiteral("the table %1 is missing").arg(table);
                    break;
                }
            }
        }
    }
    if (why)
        *why = problem;
    return !problem.isError();
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
    , m_active(connection.beginTransaction())
{
}

Transaction::~Transaction()
{
    if (m_active)
        m_connection.rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!m_connection.commit()) {
        // A failed COMMIT may leave the transaction open; the destructor rolls it back.
        return false;
    }
    m_active = false;
    return true;
}

} // namespace DbAccess
