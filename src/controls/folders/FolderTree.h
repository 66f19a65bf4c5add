#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class FolderModel;
class QTreeView;

// The folder tree of the search panes: the disk's folders only (no files, no folders whose name
// begins with "."), starting at "/" so that the home folder, the mounted volumes and the CD
// drives' mount points are all below it. The current folder is a property that can be read and
// set; the tree reports that it is ready, every folder the user chooses, a double click and its
// focus.
class FolderTree : public QWidget {
    Q_OBJECT
    // What a user reads on the tree, for the window report: the names of the rows in view, top
    // to bottom, one a line, the current one marked with a leading "*".
    Q_PROPERTY(QString Caption READ ShownRows STORED false)

public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The current folder, without a trailing "/" (except the root itself).
    QString Path() const { return m_path; }
    // Selects and shows `path` without raising PathChange, once the folders on the way down to it
    // are read (at once when they are); a folder that does not exist leaves the tree as it was.
    void setPath(const QString& path);
    // Reads the folders in view from the disk again.
    void Refresh();
    // CD drives (device or image paths) shown as further roots after the disk's folders; the
    // path of a chosen drive is the drive's name.
    void setDriveRoots(const QStringList& drives);

    QTreeView* view() const { return m_view; }
    QString ShownRows() const;

Q_SIGNALS:
    // Raised once, after the tree was made and shown its first folders.
    void Initialized();
    // The user chose another folder; Path() tells which.
    void PathChange(const QString& path);
    // The current folder was found gone when its folder above was read again: the tree now
    // shows the nearest folder above it that is still there, which Path() gives. No folder was
    // chosen by the user, so this is no PathChange: the host names the folder shown, without a
    // search the user did not ask for.
    void PathGone(const QString& gone);
    void DblClick();
    void GotFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void currentChanged();
    void keepCurrentInView();
    void select(const QModelIndex& index, const QString& path);
    // Goes down to the folder set last as far as the rows read allow; asks for the reads still
    // missing when `mayRead`, and otherwise gives the folder up where a read did not bring it.
    void goToPending(bool mayRead);
    void folderRead(const QString& folder);

    FolderModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QString m_path;
    // The folder set last while the reads on the way down to it are still coming, and the
    // folders of those reads not in yet.
    QString m_pending;
    QStringList m_awaited;
    bool m_settingPath = false;
    // The folder set last is kept in view while the folders above it are still being read.
    bool m_keepInView = false;
    bool m_scrollPending = false;
};
