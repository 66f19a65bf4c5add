// The song search window's title search over a 5,000-row playlist of tagged MP3 files, against a
// plain loop of FindSongTags::ReadSongInfo over the same files in the same run: what the window
// adds to reading the tags (its grid walk, the event loop run three times per row, matching,
// listing the matches).
//
// Each file: 8 KiB of MPEG-like audio bytes and an ID3v1 trailer; every tenth title holds the
// searched word. Both passes run over files that are in the page cache.
//
// Second: the search's MP3 reader over 10,000 files with an ID3v2 tag (UTF-16 texts, a picture)
// and an ID3v1 trailer, against the former reader in the same run, which took the trailer and
// the raw text of the file's first 1028 bytes.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "GeneratedFiles.h"
#include "OffscreenUi.h"
#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "library/FindSongTags.h"
#include "library/TagFileIo.h"
#include "services/CommonTables.h"
#include "songinfo/SongPlayer.h"
#include "songsearch/FindSong.h"

namespace {

constexpr int kRows = 5000;
constexpr int kEveryNth = 10;

QByteArray padded(const QByteArray& text, int size)
{
    return text.left(size) + QByteArray(std::max(0, size - int(text.size())), ' ');
}

QByteArray mp3File(int n)
{
    QByteArray audio;
    while (audio.size() < 8192)
        audio += QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, char(n & 0x7F));
    const QByteArray title
        = n % kEveryNth == 0 ? "Song of Love " + QByteArray::number(n) : "Title " + QByteArray::number(n);
    const QByteArray trailer = "TAG" + padded(title, 30) + padded("Artist", 30) + padded("Album", 30) + "2001"
        + QByteArray(29, '\0') + char(1) + char(17);
    return audio.left(8192) + trailer;
}

// The player as the window sees it: only its grid, which holds the playlist.
class GridOnlyPlayer : public SongPlayer {
public:
    explicit GridOnlyPlayer(const QStringList& paths)
    {
        m_grid.setCols(2);
        m_grid.setRows(int(paths.size()));
        for (int r = 1; r <= paths.size(); ++r) {
            m_grid.setCellData(0, r, QStringLiteral("song%1").arg(r));
            m_grid.setCellData(1, r, paths.at(r - 1));
        }
    }
    QWidget* window() const override { return const_cast<DarkGrid*>(&m_grid); }
    bool active() const override { return true; }
    bool minimised() const override { return false; }
    qint64 height() const override { return 7000; }
    void hideMiddle() override { }
    void showMiddle() override { }
    void show() override { }
    bool transparentNow() const override { return false; }
    bool hoverTimerRunning() const override { return false; }
    QString playingFile() const override { return {}; }
    int largeSize() const override { return 3; }
    DarkGrid* grid() const override { return const_cast<DarkGrid*>(&m_grid); }
    int playState() const override { return 0; }
    int sliderValue() const override { return 0; }
    void setSliderValue(int) override { }
    void stopPlay() override { }
    void pause() override { }
    void setPressedStop(bool) override { }
    void setUpdatingTag(bool) override { }
    void unload() override { }
    void setSmall(bool, bool) override { }
    void deselectAll() override { }
    void selectRow(int) override { }
    void setPlaySequence(int) override { }
    void startAudioPlaylist() override { }
    void processCommand(const QString&) override { }
    bool keepOnTop() const override { return false; }

private:
    DarkGrid m_grid;
};

bench::GeneratedFiles& generatedFiles()
{
    static bench::GeneratedFiles files(kRows, &mp3File);
    return files;
}

// Seconds for the plain loop of the tag reader over every file.
double readerLoop(const QStringList& paths)
{
    QElapsedTimer timer;
    timer.start();
    FindSongTags tags;
    qsizetype characters = 0;
    for (const QString& path : paths) {
        tags.ReadSongInfo(path);
        characters += tags.TagTitle.size();
    }
    benchmark::DoNotOptimize(characters);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds for the event-loop turns alone that the search takes: three per row.
double eventTurns()
{
    QElapsedTimer timer;
    timer.start();
    for (int turn = 0; turn < 3 * kRows; ++turn)
        QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds for the window's search for the title word "love"; the matches are checked.
double windowSearch()
{
    FindSong* window = FindSong::instance();
    window->TitleLabel()->setText(QStringLiteral("love"));
    Q_EMIT window->TitleLabel()->Change();
    QElapsedTimer timer;
    timer.start();
    window->searchButton_Click();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (window->FoundRows().size() != kRows / kEveryNth)
        std::abort();
    window->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

void TitleSearchVsReaderLoop(benchmark::State& state)
{
    bench::GeneratedFiles& files = generatedFiles();
    GridOnlyPlayer player(files.paths);
    SongPlayer::install(&player);
    double loop = 0;
    double search = 0;
    double turns = 0;
    for (auto _ : state) {
        readerLoop(files.paths); // warms the page cache for both
        loop = 1e9;
        search = 1e9;
        turns = 1e9;
        // Interleaved, best of five each, so that both see the same machine load.
        for (int pass = 0; pass < 5; ++pass) {
            loop = std::min(loop, readerLoop(files.paths));
            search = std::min(search, windowSearch());
            turns = std::min(turns, eventTurns());
        }
        state.SetIterationTime(search);
    }
    SongPlayer::install(nullptr);
    state.counters["rows"] = kRows;
    state.counters["reader_loop_ms"] = loop * 1000;
    state.counters["window_search_ms"] = search * 1000;
    state.counters["event_turns_ms"] = turns * 1000;
    state.counters["ratio"] = search / loop;
}
BENCHMARK(TitleSearchVsReaderLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kTaggedFiles = 10000;

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

QByteArray utf16Frame(const char* id, const QString& text)
{
    QByteArray data("\x01\xFF\xFE", 3);
    for (QChar c : text)
        data.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return id + be32(quint32(data.size())) + QByteArray(2, '\0') + data;
}

QByteArray taggedFile(int n)
{
    const QByteArray picture = QByteArray("\0image/jpeg\0\x03\0", 14) + QByteArray(3000, char(n & 0x7F));
    const QByteArray frames = utf16Frame("TIT2", QStringLiteral("Lied Nummer %1").arg(n))
        + utf16Frame("TPE1", QStringLiteral("Künstler %1").arg(n % 97))
        + utf16Frame("TALB", QStringLiteral("Album %1").arg(n % 13)) + utf16Frame("TYER", QStringLiteral("2001"))
        + utf16Frame("TRCK", QStringLiteral("%1/20").arg(n % 20 + 1)) + utf16Frame("TCON", QStringLiteral("(17)"))
        + "APIC" + be32(quint32(picture.size())) + QByteArray(2, '\0') + picture;
    const int padding = 512;
    QByteArray size(4, '\0');
    for (int i = 0; i < 4; ++i)
        size[i] = char(((frames.size() + padding) >> (21 - 7 * i)) & 0x7F);
    const QByteArray tag = "ID3" + QByteArray("\x03\x00\x00", 3) + size + frames + QByteArray(padding, '\0');
    return tag + mp3File(n);
}

// The search's former MP3 reader: the trailer, and the raw text of the file's head for the
// fields the trailer leaves empty.
void formerReader(const QString& path, QString& title, int& year, int& genre)
{
    tagio::WindowReader file(path);
    const qint64 size = file.size();
    if (size < 128)
        return;
    const QByteArray trailer = file.read(size - 128, 128);
    const QString head = tagio::latin1(file.read(0, 1028));
    if (trailer.left(3).toUpper() != "TAG")
        return;
    QString frameId = QStringLiteral("TIT2");
    int length = 30;
    QString field = tagio::latin1(trailer.mid(3, 30));
    field = tagio::trimTrailingBlanks(CommonRoutines::KeepPrintableChars(field));
    title = field.isEmpty() ? CommonRoutines::ParseTrackText(head, frameId, length) : field;
    year = tagio::roundedNumber(tagio::latin1(trailer.mid(93, 4)));
    genre = quint8(trailer.at(127)) + 1;
}

bench::GeneratedFiles& taggedFiles()
{
    static bench::GeneratedFiles files(kTaggedFiles, &taggedFile);
    return files;
}

double formerPass(const QStringList& paths)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype characters = 0;
    for (const QString& path : paths) {
        QString title;
        int year = 0, genre = 0;
        formerReader(path, title, year, genre);
        characters += title.toLower().size() + year + genre;
    }
    benchmark::DoNotOptimize(characters);
    return double(timer.nsecsElapsed()) / 1e9;
}

void Id3v2SearchReaderVsFormerReader(benchmark::State& state)
{
    bench::GeneratedFiles& files = taggedFiles();
    double ours = 0;
    double former = 0;
    for (auto _ : state) {
        readerLoop(files.paths); // warms the page cache for both
        ours = 1e9;
        former = 1e9;
        for (int pass = 0; pass < 3; ++pass) {
            ours = std::min(ours, readerLoop(files.paths));
            former = std::min(former, formerPass(files.paths));
        }
        state.SetIterationTime(ours);
    }
    FindSongTags check;
    check.ReadSongInfo(files.paths.at(5));
    if (check.TagArtist != QStringLiteral("künstler 5"))
        std::abort();
    state.counters["files"] = kTaggedFiles;
    state.counters["reader_ms"] = ours * 1000;
    state.counters["former_reader_ms"] = former * 1000;
    state.counters["ratio"] = ours / former;
}
BENCHMARK(Id3v2SearchReaderVsFormerReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bench::PrepareOffscreenUi();
    QApplication app(argc, argv);
    CommonRoutines::LoadGenreNames();
    CommonRoutines::LoadAudioExtensions();
    bench::RunWithProgramFont(argc, argv);
    return 0;
}
