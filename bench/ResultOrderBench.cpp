// The order of a search's results in the user's locale against the C locale's, in the same run:
// 300,000 paths shaped like a music collection (artist and album folders named with blanks and
// accented letters, 10 to 25 songs to an album, twelve albums to an artist), folder by folder as a
// walk finds them, each folder's files in the file system's order (scrambled). Both ways the
// results are sorted are timed: as texts, and as places in a search's block.
//
// The rounds take turns over the locales (C, en_US, de_DE), so that a load that comes and goes
// on a shared machine weighs on each alike; each figure is the median of the processor time
// (user and system) the sort took in that many rounds, with its ratio to the C locale's.
//
//   bench_result_order [rounds] [--paths=300000] [--locales=en_US,de_DE]   (7 rounds unless given)

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "CollectionNames.h"
#include "Median.h"
#include "editor/ListBoxOrder.h"
#include "services/FoundPaths.h"

namespace {

double processorMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The paths of a collection as a walk of its folder finds them.
QStringList collection(int count)
{
    const auto& artists = bench::kArtistNames;
    const auto& albums = bench::kAlbumNames;
    const auto& titles = bench::kTitleNames;
    constexpr int albumsPerArtist = 12;
    std::mt19937 random(97);
    QStringList paths;
    paths.reserve(count);
    for (int album = 0; paths.size() < count; ++album) {
        const int artist = album / albumsPerArtist;
        const QString folder = QStringLiteral("/home/listener/Music/%1 %2/%3 (%4) %5/")
                                   .arg(QString::fromUtf8(artists[size_t(artist) % std::size(artists)]))
                                   .arg(size_t(artist) / std::size(artists) + 1)
                                   .arg(1970 + album % 50)
                                   .arg(QString::fromUtf8(albums[size_t(album) % std::size(albums)]))
                                   .arg(album);
        QStringList songs;
        const int perAlbum = std::min<int>(10 + (album * 7) % 16, count - int(paths.size()));
        for (int i = 0; i < perAlbum; ++i) {
            songs << folder
                    + QStringLiteral("%1 - %2 %3.mp3")
                          .arg(i + 1, 2, 10, QLatin1Char('0'))
                          .arg(QString::fromUtf8(titles[size_t(album + i) % std::size(titles)]))
                          .arg(paths.size() + i);
        }
        std::shuffle(songs.begin(), songs.end(), random);
        paths += songs;
    }
    return paths;
}

QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const QString prefix = QStringLiteral("--%1=").arg(name);
    for (const QString& arg : args) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size());
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int rounds = 7;
    if (!args.isEmpty() && !args.first().startsWith(QLatin1String("--")))
        rounds = std::max(1, args.first().toInt());
    const int count = option(args, QStringLiteral("paths"), QStringLiteral("300000")).toInt();
    QStringList names = {QStringLiteral("C")};
    names += option(args, QStringLiteral("locales"), QStringLiteral("en_US,de_DE")).split(QLatin1Char(','));

    const QStringList paths = collection(count);
    std::printf("%lld collection-shaped paths, %d rounds, processor ms (median)\n", qlonglong(paths.size()), rounds);

    // [locale][0 texts, 1 block] samples
    std::vector<std::vector<std::vector<double>>> samples(size_t(names.size()), std::vector<std::vector<double>>(2));
    for (int round = 0; round < rounds + 1; ++round) {
        for (qsizetype l = 0; l < names.size(); ++l) {
            const QLocale locale(names.at(l));
            QStringList texts = paths;
            texts.detach();
            double start = processorMs();
            ListBoxOrder::SortTexts(texts, locale);
            const double textsMs = processorMs() - start;
            CommonRoutines::FoundPaths block;
            for (const QString& path : paths)
                block.append(path);
            start = processorMs();
            ListBoxOrder::SortPaths(block, locale);
            const double blockMs = processorMs() - start;
            // The first round warms the caches and the collators' data.
            if (round > 0) {
                samples[size_t(l)][0].push_back(textsMs);
                samples[size_t(l)][1].push_back(blockMs);
            }
        }
    }
    std::printf("%-8s %12s %8s %12s %8s\n", "locale", "as texts", "x C", "in a block", "x C");
    const double cTexts = bench::median(samples[0][0]);
    const double cBlock = bench::median(samples[0][1]);
    for (qsizetype l = 0; l < names.size(); ++l) {
        const double texts = bench::median(samples[size_t(l)][0]);
        const double block = bench::median(samples[size_t(l)][1]);
        std::printf("%-8s %12.1f %7.2fx %12.1f %7.2fx\n", qPrintable(names.at(l)), texts, texts / cTexts, block,
            block / cBlock);
    }
    return 0;
}
