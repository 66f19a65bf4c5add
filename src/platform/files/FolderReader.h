#pragma once

#include <cstddef>
#include <memory>

namespace platform::files {

// The entries of one folder after another, read into one buffer that every folder uses again: a
// walk of thousands of folders would otherwise take and give back a reading buffer for each,
// which costs it more than the names it reads.
class FolderReader {
public:
    enum class Type { Folder, File, Link, Other, Unknown };

    struct Entry {
        const char* name = nullptr; // valid until the next call of next() or open()
        Type type = Type::Unknown; // Unknown where the file system does not tell it
    };

    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Starts on `folder` (a path as the file system has it); false when it cannot be listed.
    bool open(const char* folder);
    // The next entry other than "." and "..", in the order the file system lists them; false at
    // the end of the folder, or when reading it fails.
    bool next(Entry& entry);

private:
    void close();

    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

} // namespace platform::files
