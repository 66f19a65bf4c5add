#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The data folder has one owner: the running copy that holds an flock on the lock file in it,
// for its whole life. Another copy, even one started with another runtime folder (another
// session of the same user), finds the folder taken and must not open, compact or repair the
// data file, since the owner's compaction would put a new file in place under it and whatever
// it saved afterwards would be lost.
//
// The owner writes into the lock file where it can be reached (its runtime folder and its
// settings folder, the key of its single-instance socket), so that a copy that finds the
// folder taken can hand its command over instead of only giving up.
class DataFolderLock {
public:
    enum class State {
        Owned, // this object holds the lock
        Taken, // another process holds it, or the lock file is another account's: errorString() says which
        Failed, // the lock file cannot be made or locked (a read-only folder): errorString()
    };

    // Where the owner can be reached.
    struct Owner {
        QString runtimeFolder; // the base folder its single-instance socket lives under
        QString key; // its single-instance key (the settings folder)
    };

    static constexpr char kFileName[] = ".orvalen-owner.lock";

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Tries to take the lock on `folder` without waiting; the owner record `me` is written into
    // the lock file when it is taken. Taking a folder again drops the lock held before.
    State take(const QString& folder, const Owner& me);
    State state() const { return m_state; }
    QString folder() const { return m_folder; }
    QString errorString() const { return m_error; }

    // The record of the process that holds the lock, waiting up to `waitMs` for an owner that
    // has just taken it to write the record. None when there is no readable record.
    static std::optional<Owner> owner(const QString& folder, int waitMs = 1000);

private:
    void release();
    State foreign(const QByteArray& path, unsigned owner);

    int m_fd = -1;
    State m_state = State::Failed;
    QString m_folder;
    QString m_error;
};

} // namespace platform
