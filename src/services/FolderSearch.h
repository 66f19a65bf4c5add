#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "FoundPaths.h"

// The folder search that fills the playlist editor's and the file search window's lists of
// candidate songs.
namespace CommonRoutines {

// What a search reports into: the calling window's (hidden) list box, its count label and its
// progress box, and the font its text widths are measured in. The view must outlive the search;
// a window that closes meanwhile sets SearchCancelled.
class FolderSearchView {
public:
    virtual ~FolderSearchView() = default;

    // The list box: the block the full path of each matching file is added to, in the order
    // found, and its redrawing switch, which the search turns off at its start and leaves off.
    virtual FoundPaths& HoldList() = 0;
    virtual void SetListRedraw(bool on) = 0;

    // The count label: its new caption, and an immediate repaint at the end.
    virtual void SetCountCaption(const QString& caption) = 0;
    virtual void RefreshCount() = 0;

    // The progress box: cleared and showing one line (an empty text only clears it), and an
    // immediate repaint at the end.
    virtual void ShowProgress(const QString& text) = 0;
    virtual void RefreshProgress() = 0;
    // Its width in twips.
    virtual double ProgressWidth() const = 0;
    // Whether a line given now would be shown: a view that shows only some of them spares the
    // search the fitting of the others to the box.
    virtual bool ProgressShownNow() const { return true; }
    // Whether the search fits each line to the box before giving it; a view that fits the lines
    // it shows itself is given them whole, and the search measures no text.
    virtual bool FitsProgress() const { return true; }

    // The calling window's font.
    virtual QFont FormFont() const = 0;
};

// A view whose count label and progress box follow the search as often as the eye can: the
// count changes with every file and the folder with every folder, and a label set and painted
// for each would cost the search more than its listing does. A text is handed on when the last
// one handed on is `intervalMs` old, an empty progress line (the end of a walk) at once; the
// refreshes at the end hand on the last text given and paint it.
class PacedFolderSearchView : public FolderSearchView {
public:
    static constexpr int kIntervalMs = 20;
    explicit PacedFolderSearchView(int intervalMs = kIntervalMs)
        : m_intervalMs(intervalMs)
    {
    }

    void SetCountCaption(const QString& caption) final;
    void RefreshCount() final;
    void ShowProgress(const QString& text) final;
    void RefreshProgress() final;
    bool ProgressShownNow() const final;

protected:
    // The label and the box themselves: a new text, and an immediate repaint.
    virtual void SetCountText(const QString& caption) = 0;
    virtual void PaintCount() = 0;
    virtual void SetProgressText(const QString& text) = 0;
    virtual void PaintProgress() = 0;

private:
    // Whether a text last handed on at `shown` is due again, restarting the clock when it is.
    bool due(QElapsedTimer& shown) const;

    int m_intervalMs;
    QString m_caption;
    bool m_captionGiven = false;
    QElapsedTimer m_captionShown;
    QString m_progress;
    QElapsedTimer m_progressShown;
};

// What a search passed over: files that matched and folders holding such files whose names are
// not UTF-8 text. No text names such a file, so none is listed, saved or played; the user is told
// instead, and the first one is named as the file system has it. Beside them, the folders it
// could not read (the one searched among them), the first one named with why.
struct PassedOver {
    int files = 0;
    int folders = 0;
    QByteArray first;
    bool firstIsFolder = false;
    int unreadable = 0;
    QByteArray firstUnreadable;
    QString unreadableReason;
};

// Adds the full path of every file in `folder` (and, with includeSubfolders, in every folder
// below it, a folder's own files before its subfolders') whose name matches one of the
// ";"-separated patterns to the view's hold list, counting them in its label. Folders whose
// name begins with "." are not entered, nor are symbolic links to folders. Runs to its end on
// the calling thread, telling the view as it goes, and stops when SearchCancelled is set (or the
// program is exiting), keeping what it found. A call made while a search runs does nothing. A
// matching file whose name is not UTF-8 text, and a folder so named that holds one, is passed
// over and counted in what it returns, as is a folder that cannot be read.
PassedOver SearchForFiles(
    const QString& folder, const QString& patterns, bool includeSubfolders, FolderSearchView& view);

// SearchForFiles on a thread of its own, for a window that stays free meanwhile: the window's
// thread does no part of the walk, and takes the count and the folder being searched into the
// window's view a few times a second, whatever the walk's length, so that a walk slowed by a
// busy machine costs the window no more than a quick one. Cancel (SearchCancelled, which the
// window clears before the start and may set at any time after it) is seen by the walk within a
// file or a folder. At the end the view is given the whole count and an empty
// progress line as SearchForFiles gives them, and `done` gets the found paths and what was
// passed over, on the window's thread. Destroying a running search stops it and waits for the
// walk to unwind.
class BackgroundFolderSearch : public QObject {
public:
    using Done = std::function<void(FoundPaths&& found, const PassedOver& passedOver)>;
    // How often the window is told of the walk's progress.
    static constexpr int kShowEveryMs = 250;

    BackgroundFolderSearch();
    ~BackgroundFolderSearch() override;
    BackgroundFolderSearch(const BackgroundFolderSearch&) = delete;
    BackgroundFolderSearch& operator=(const BackgroundFolderSearch&) = delete;

    // Starts a walk that fills `into` (taken over for it); `view` must outlive it and is used on
    // this thread only. False, and nothing started, while a walk of this object runs.
    bool start(const QString& folder, const QString& patterns, bool includeSubfolders, FoundPaths&& into,
        FolderSearchView& view, Done done);
    bool running() const { return m_view != nullptr; }

private:
    class ThreadView;
    void showProgress();
    void finish();

    std::unique_ptr<ThreadView> m_threadView;
    std::thread m_thread;
    QTimer m_timer;
    FolderSearchView* m_view = nullptr;
    Done m_done;
    PassedOver m_passedOver;
    std::function<double(const QString&)> m_textWidth;
};

// Called on the walk's thread as the walk begins each folder below the one searched (the folder
// as text, ending in "/"), until it is set again: a test holds a walk in the middle by not
// returning. Set only while no search runs; nothing by default.
void SetFolderWalkHook(std::function<void(const QString& folder)> hook);

// What the user is told of what a search passed over, once for the search; empty for nothing.
QString PassedOverMessage(const PassedOver& passedOver);

// Whether `folder` is not there as a folder (any more). One that is there but cannot be reached
// is not gone: a search of it says why it cannot be read.
bool FolderGone(const QString& folder);

// What the user is told of `folder` when it is there but cannot be read (listed, or its files
// opened), in the words a search uses, with the system's reason; empty for a folder that can be
// read, and for one that is not there.
QString UnreadableFolderMessage(const QString& folder);

// The count label's caption: the number with thousands separators and one trailing blank
// ("1,234 "); nothing but the blank for 0.
QString FormatFileCount(int count);

} // namespace CommonRoutines
