#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace platform::files {

// The entries of one folder after another, read into one buffer that every folder uses again: a
// walk of thousands of folders would otherwise take and give back a reading buffer for each,
// which costs it more than the names it reads.
//
// A walk down a tree opens each folder by its name in the folder above it, which the reader
// keeps open while the folders below it are walked: a walk that names every folder by its whole
// path makes the kernel look up each folder on the way down again, for each folder.
class FolderReader {
public:
    enum class Type { Folder, File, Link, Other, Unknown };

    struct Entry {
        const char* name = nullptr; // valid until the next call of next() or open()
        Type type = Type::Unknown; // Unknown where the file system does not tell it
    };

    // Folders deeper than this below the walk's top are opened by their whole path: each folder
    // held open takes one of the process's file descriptors.
    static constexpr int kHeldDepth = 64;

    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Starts on `folder` (a path as the file system has it) as the top of a walk; false when it
    // cannot be listed.
    bool open(const char* folder);
    // Starts on the folder `name`, `depth` levels below the walk's top (1 for a subfolder of the
    // top), inside the folder last started on at depth - 1; `path` is its whole path, for where
    // that folder is not held. Never follows a symbolic link at `name`. Folders of the walk at
    // `depth` and deeper are given up. false when it cannot be listed.
    bool openSub(int depth, const char* name, const char* path);
    // The next entry other than "." and "..", in the order the file system lists them; false at
    // the end of the folder, or when reading it fails.
    bool next(Entry& entry);

    // Whether the files of the folder last started on can be reached, not only their names read:
    // a folder the user may list but not enter (read without search permission) holds nothing
    // that can be opened. When not, failure() tells why, as for a folder that cannot be listed.
    bool enterable();

    // Why the last start could not list its folder, for the user ("Permission denied"); nullptr
    // after a start that could, and where the folder is simply not there (any more), or a
    // symbolic link stands in its place, which a walk does not enter.
    const char* failure() const;

    // Of the folder last started on, until the next start, its entries read or not: what the
    // entry `name` is, asked of the file system without following a link (for an entry whose
    // type the listing left Unknown); and whether it is a regular file, a link followed.
    Type typeOf(const char* name) const;
    bool isRegularFile(const char* name) const;
    // Whether the entry `name` is a folder, a link followed (for a link, or an Unknown entry).
    bool leadsToFolder(const char* name) const;

private:
    // Gives up the folders held at `depth` and below, and the current one when it is not held.
    void release(std::size_t depth);
    bool start(int fd, std::size_t depth);

    int m_fd = -1; // the current folder
    int m_error = 0; // why the last start failed
    bool m_fdHeld = false;
    bool m_done = true;
    std::vector<int> m_held; // the folders from the walk's top down to the current one
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

// Whether `path` names no folder: nothing is there, or something that is not a folder. A folder
// that cannot be reached (a folder above it that the user may not enter) is there.
bool folderMissing(const char* path);

} // namespace platform::files
