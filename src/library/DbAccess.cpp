#include "DbAccess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDriver>

#include <sqlite3.h>

namespace DbAccess {

namespace {

// SQLite reports extended result codes through Qt; the low byte is the primary code.
int primaryCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : 0;
}

DbError makeError(const QSqlError& error)
{
    DbError e;
    e.code = primaryCode(error);
    e.text = error.text();
    if (e.text.trimmed().isEmpty() && error.type() != QSqlError::NoError)
        e.text = QStringLiteral("database error");
    return e;
}

bool bindAndRun(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    return query.exec();
}

// Playlist names sort without regard to letter case in every script, not only in A-Z: the
// built-in NOCASE rule of SQLite folds ASCII letters only, so the connection replaces it with
// a full Unicode case-insensitive comparison. No index uses NOCASE, so a file written with
// either rule stays consistent. It is registered for UTF-8, the file's text encoding: SQLite
// prefers a rule in the file's own encoding over one in another.
int compareWithoutCase(void*, int leftBytes, const void* left, int rightBytes, const void* right)
{
    const QString a = QString::fromUtf8(static_cast<const char*>(left), leftBytes);
    const QString b = QString::fromUtf8(static_cast<const char*>(right), rightBytes);
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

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
    if (!m_query.next()) {
        m_eof = true;
        if (m_query.lastError().type() != QSqlError::NoError)
            m_error = makeError(m_query.lastError());
    }
}

QVariant Reader::value(const QString& column) const
{
    if (m_eof)
        return {};
    const int index = m_record.indexOf(column);
    return index < 0 ? QVariant() : m_query.value(index);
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

bool Statement::execute(const QVariantList& values)
{
    m_error = {};
    if (!bindAndRun(m_query, values)) {
        m_error = makeError(m_query.lastError());
        return false;
    }
    return true;
}

qint64 Statement::lastInsertId() const
{
    return m_query.lastInsertId().toLongLong();
}

// ---------------------------------------------------------------------------------------------

Connection::Connection(QString name)
    : m_name(std::move(name))
{
}

Connection::~Connection()
{
    // Qt SQL's list of connections is gone once the program's static objects are destroyed;
    // a connection still open then is released by the process ending.
    if (QCoreApplication::instance())
        close();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::setError(const QSqlError& error)
{
    m_lastError = makeError(error);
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
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            setError(db.lastError());
            if (!m_lastError.isError())
                m_lastError.text = QStringLiteral("the file could not be opened");
        }
    }
    if (m_lastError.isError()) {
        QSqlDatabase::removeDatabase(m_name);
        return false;
    }
    m_open = true;
    m_path = path;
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

bool Connection::registerCollation()
{
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        m_lastError.text = QStringLiteral("the SQLite driver gave no connection handle");
        return false;
    }
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db
        || sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, compareWithoutCase, nullptr) != SQLITE_OK) {
        m_lastError.text = QStringLiteral("the letter-case rule could not be registered");
        return false;
    }
    return true;
}

void Connection::close()
{
    if (!m_open)
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
    m_path.clear();
}

bool Connection::execute(const QString& sql, const QVariantList& values)
{
    m_lastError = {};
    m_rowsAffected = 0;
    if (!m_open) {
        m_lastError.text = QStringLiteral("the database is not open");
        return false;
    }
    QSqlQuery query(database());
    if (!query.prepare(sql) || !bindAndRun(query, values)) {
        setError(query.lastError());
        return false;
    }
    m_rowsAffected = query.numRowsAffected();
    const QVariant id = query.lastInsertId();
    if (id.isValid())
        m_lastInsertId = id.toLongLong();
    return true;
}

Reader Connection::read(const QString& sql, const QVariantList& values)
{
    Reader reader;
    m_lastError = {};
    if (!m_open) {
        m_lastError.text = QStringLiteral("the database is not open");
        reader.m_error = m_lastError;
        return reader;
    }
    reader.m_query = QSqlQuery(database());
    reader.m_query.setForwardOnly(true);
    if (!reader.m_query.prepare(sql) || !bindAndRun(reader.m_query, values)) {
        setError(reader.m_query.lastError());
        reader.m_error = m_lastError;
        return reader;
    }
    reader.m_record = reader.m_query.record();
    reader.m_eof = false;
    reader.moveNext();
    reader.m_eof = reader.m_eof || !reader.m_query.isValid();
    m_lastError = reader.m_error;
    return reader;
}

Statement Connection::prepare(const QString& sql)
{
    Statement statement;
    m_lastError = {};
    if (!m_open) {
        m_lastError.text = QStringLiteral("the database is not open");
        statement.m_error = m_lastError;
        return statement;
    }
    statement.m_query = QSqlQuery(database());
    if (!statement.m_query.prepare(sql)) {
        setError(statement.m_query.lastError());
        statement.m_error = m_lastError;
    }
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
    Reader check = read(QStringLiteral("PRAGMA quick_check"));
    if (!check.ok()) {
        problem = check.error();
    } else if (check.eof() || check.text(QStringLiteral("quick_check")) != QLatin1String("ok")) {
        // The check found damage: as good as a corruption error.
        problem.code = SQLITE_CORRUPT;
        problem.text
            = check.eof() ? QStringLiteral("the file check gave no answer") : check.text(QStringLiteral("quick_check"));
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
