// The trim of the resident memory: the unchanged pages of files mapped read-only go, and every
// page the process changed, also in a mapping that is read-only by now, keeps what it holds.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/memory/ResidentMemory.h"

namespace {

constexpr size_t kPages = 64;

// A file of kPages pages, each filled with its own number.
QString makeFile(const QTemporaryDir& dir)
{
    QString path = dir.filePath(QStringLiteral("pages.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < kPages; ++i)
        file.write(QByteArray(qsizetype(page), char('A' + i % 26)));
    return path;
}

// The mapping's pages in this process's page table, from /proc/self/smaps (mincore would tell
// whether a page is in memory at all, which the trim does not change).
long residentKb(const void* start)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = QByteArray::number(quintptr(start), 16) + '-';
    bool inMapping = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        // A mapping's first line starts with its address range, "start-end".
        const qsizetype dash = line.indexOf('-');
        bool hex = false;
        if (dash > 0)
            line.left(dash).toULongLong(&hex, 16);
        if (hex)
            inMapping = line.startsWith(head);
        else if (inMapping && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Mapped {
    int fd = -1;
    char* data = nullptr;
    size_t size = 0;
    ~Mapped()
    {
        if (data)
            munmap(data, size);
        if (fd >= 0)
            close(fd);
    }
};

bool mapFile(const QString& path, int protection, Mapped& m)
{
    m.fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    m.size = kPages * size_t(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, m.size, protection, MAP_PRIVATE, m.fd, 0);
    m.data = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    return m.data != nullptr;
}

// Reads every page, so that all are resident; the sum keeps the reads.
long touch(const Mapped& m)
{
    long sum = 0;
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < kPages; ++i)
        sum += m.data[i * page];
    return sum;
}

} // namespace

TEST(ResidentMemory, UnchangedPagesOfAReadOnlyFileGoAndReadTheSameAfterwards)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir);
    Mapped m;
    ASSERT_TRUE(mapFile(path, PROT_READ, m));
    const long sum = touch(m);
    ASSERT_GT(residentKb(m.data), 0);

    platform::trimResidentMemory();

    EXPECT_EQ(residentKb(m.data), 0);
    EXPECT_EQ(touch(m), sum);
}

// The cases the trim must leave alone: a page the process changed in a private mapping, which
// exists nowhere else, both while the mapping can still be written and after it was made
// read-only (as a library's data is after the dynamic linker has relocated it).
TEST(ResidentMemory, ChangedPagesKeepWhatWasWrittenInWritableAndInReadOnlyMappings)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir);
    for (const bool readOnlyAfterwards : {false, true}) {
        SCOPED_TRACE(readOnlyAfterwards ? "made read-only after the write" : "still writable");
        Mapped m;
        ASSERT_TRUE(mapFile(path, PROT_READ | PROT_WRITE, m));
        touch(m);
        std::memcpy(m.data + 10, "changed", 7);
        if (readOnlyAfterwards) {
            ASSERT_EQ(mprotect(m.data, m.size, PROT_READ), 0);
        }

        platform::trimResidentMemory();

        EXPECT_EQ(QByteArray(m.data + 10, 7), QByteArray("changed"));
        EXPECT_EQ(m.data[0], 'A');
    }
}
