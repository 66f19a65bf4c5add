#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A small access layer over SQLite's own interface for the program's one data file: statements
// with bound values, forward-only readers that read columns by name, prepared statements for
// repeated writes, and a scoped transaction. Every value reaches SQLite as a bound parameter,
// never as text inside a statement. Values read back by name come as Qt's SQLite driver gave
// them (whole numbers as qint64, reals as double, texts as QString, blobs as QByteArray, NULL
// as a null QString), so the program's stored values read the same as before it left that
// driver (whose plugin cost the start a library load).
namespace DbAccess {

// Why the last operation failed. `code` is SQLite's primary result code (0 when the failure
// did not come from SQLite).
struct DbError {
    QString text;
    int code = 0;

    bool isError() const { return !text.isEmpty() || code != 0; }
    // The file is damaged or is not a database at all (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool isCorruption() const { return code == 11 || code == 26; }
};

// The stored form of a Yes/No column read back: non-zero is true, NULL and zero are false.
bool toBoolean(const QVariant& value);
// A whole number from a column or a setting; nullopt for NULL, empty or non-numeric values.
std::optional<qint64> toInt64(const QVariant& value);
// SQLite's quick-check findings (one text, a finding a line, up to a hundred of them) as a
// reason to read: "the file check found N problems", then the first few findings, one a line,
// and how many more there are.
QString CheckFindings(const QString& output);

class Connection;

// Asked now and then while a statement runs: true makes the statement fail as interrupted, so
// that the end of the program does not wait for a long check or copy of a large file. Set once
// at start-up; nothing is asked without it.
void SetInterruptCheck(bool (*interrupted)());
// Stops every file check (isHealthy) under way on any thread, as the interrupt check above
// cannot reach into one. Safe from any thread; a check begun later is not stopped.
void InterruptFileChecks();

// While one lives, this thread's statements and file checks are not given up by the interrupt
// check nor by InterruptFileChecks(): for a step that, once begun, is worth more finished than
// stopped (a compacted copy that would otherwise be made for nothing).
class Uninterrupted {
public:
    Uninterrupted();
    ~Uninterrupted();
    Uninterrupted(const Uninterrupted&) = delete;
    Uninterrupted& operator=(const Uninterrupted&) = delete;
};
struct PreparedStatement;

// Rows of one SELECT, read forward only. Starts on the first row (or at the end).
class Reader {
public:
    bool ok() const { return !m_error.isError(); }
    const DbError& error() const { return m_error; }
    bool eof() const { return m_eof; }
    void moveNext();

    // The column's value in the current row; an invalid QVariant for an unknown column or
    // when there is no current row.
    QVariant value(const QString& column) const;
    QString text(const QString& column) const;
    bool boolean(const QString& column) const;
    std::optional<qint64> int64(const QString& column) const;

private:
    friend class Connection;
    std::shared_ptr<PreparedStatement> m_prepared;
    QStringList m_columns;
    DbError m_error;
    bool m_eof = true;
};

// A statement prepared on SQLite's own interface. The connection finalizes it when it closes,
// so a reader or statement that outlives the connection's close fails instead of touching a
// closed file.
struct PreparedStatement {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
};

// Rows of one SELECT straight from SQLite, for the long reads (a playlist of thousands of
// entries): columns by position, values without a QVariant each, and the statement prepared
// once per connection and reused by every later read of the same text. next() must be called
// before the first row.
class Rows {
public:
    Rows(Rows&& other) noexcept = default;
    Rows& operator=(Rows&&) = delete;
    ~Rows();

    bool ok() const { return !m_error.isError(); }
    const DbError& error() const { return m_error; }
    // Moves to the next row; false at the end or on a failure (error() tells which).
    bool next();

    bool isNull(int column) const;
    QString text(int column) const;
    // NULL and text that is no number read as nullopt.
    std::optional<qint64> int64(int column) const;
    // As toBoolean(): non-zero is true; NULL and zero are false.
    bool boolean(int column) const;

private:
    friend class Connection;
    Rows() = default;
    sqlite3_stmt* handle() const { return m_prepared ? m_prepared->statement : nullptr; }
    std::shared_ptr<PreparedStatement> m_prepared;
    DbError m_error;
};

// One statement prepared once and run many times with different values.
class Statement {
public:
    bool execute(const QVariantList& values);
    const DbError& error() const { return m_error; }
    qint64 lastInsertId() const { return m_lastInsertId; }

private:
    friend class Connection;
    std::shared_ptr<PreparedStatement> m_prepared;
    DbError m_error;
    qint64 m_lastInsertId = 0;
};

// One connection to an SQLite file. Not copyable; the program keeps one for the whole run.
class Connection {
public:
    explicit Connection(QString name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing file (or, with `create`, makes a new empty one). The first read of the
    // file happens here, so a file that is not a database fails at once with a corruption
    // error.
    bool open(const QString& path, bool create = false, bool readOnly = false);
    void close();
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }

    // Runs one statement; false with lastError() on failure.
    bool execute(const QString& sql, const QVariantList& values = {});
    Reader read(const QString& sql, const QVariantList& values = {});
    Rows rows(const QString& sql, const QVariantList& values = {});
    Statement prepare(const QString& sql);
    // The number of rows the SELECT returns; nullopt when it fails.
    std::optional<qint64> recordCount(const QString& sql, const QVariantList& values = {});

    qint64 lastInsertId() const { return m_lastInsertId; }
    int rowsAffected() const { return m_rowsAffected; }
    const DbError& lastError() const { return m_lastError; }

    bool beginTransaction();
    bool commit();
    bool rollback();
    // A transaction is open: false again once SQLite has rolled one back by itself (a full disk,
    // an I/O error), after which a statement would store its change on its own.
    bool inTransaction() const;

    // Called with the error whenever an operation of this connection finds its file damaged
    // (SQLite's corrupt, not-a-database and I/O errors), and when a statement is about to run
    // on a file that someone else has replaced or removed since the open: what it wrote would
    // go into a file nobody sees again, so it fails instead.
    void setDamageHandler(std::function<void(const DbError&)> handler);
    // Whether the path still names the file this connection opened.
    bool stillTheOpenedFile() const;

    // "ok" from SQLite's quick check, and every table in `tables` present.
    bool isHealthy(const QStringList& tables, DbError* why = nullptr);
    QStringList tableNames();

private:
    bool registerCollation();
    // Prepares one statement and binds its values; nullptr with lastError() on failure.
    std::shared_ptr<PreparedStatement> prepareBound(const QString& sql, const QVariantList& values);
    std::shared_ptr<PreparedStatement> prepareStatement(const QString& sql, bool keep);
    void finalizeStatements();

    QString m_name;
    QString m_path;
    bool m_open = false;
    std::function<void(const DbError&)> m_damageHandler;
    // The opened file's identity on the disk.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_lastInsertId = 0;
    int m_rowsAffected = 0;
    DbError m_lastError;
    sqlite3* m_handle = nullptr;
    // Reads kept prepared by their text, and every statement handed out, for the close.
    QHash<QString, std::shared_ptr<PreparedStatement>> m_kept;
    std::vector<std::weak_ptr<PreparedStatement>> m_handedOut;
};

// Rolls the transaction back unless commit() was called and succeeded.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const { return m_active; }
    bool commit();

private:
    Connection& m_connection;
    bool m_active = false;
};

} // namespace DbAccess
