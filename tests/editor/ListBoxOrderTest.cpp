// The sorted list box's order of search results: the same order as a stable sort by the locale
// collator's key of each whole text, letter case folded, in every locale and for every tree,
// whether the results are texts of their own or places in a search's block.

#include <QCollator>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "editor/ListBoxOrder.h"

namespace {

// The plain way: a key an item, stable.
QStringList sortedByKeys(const QStringList& texts, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    for (const QString& text : texts) {
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        keys.push_back(collator.sortKey(ascii ? text.toLower() : text.toCaseFolded()));
    }
    std::vector<qsizetype> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QStringList sorted;
    for (const qsizetype at : order)
        sorted << texts.at(at);
    return sorted;
}

// Names that the collations weigh differently from their code points, that equal each other
// once their case is folded, or that one locale takes as one letter ("aa" in Danish, "ch" in
// Czech).
const QStringList kNames = {QStringLiteral("Rock"), QStringLiteral("rock"), QStringLiteral("ROCK"),
    QStringLiteral("\u00c9dith"), QStringLiteral("edith"), QStringLiteral("Eve"), QStringLiteral("Zo\u00eb"),
    QStringLiteral("zoe"), QStringLiteral("a b"), QStringLiteral("a_b"), QStringLiteral("a-b"), QStringLiteral("a.b"),
    QStringLiteral("ab"), QStringLiteral("aa"), QStringLiteral("\u00c5se"), QStringLiteral("chata"),
    QStringLiteral("cz"), QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("01 - x"), QStringLiteral("Song"),
    QStringLiteral("Song (live)"), QStringLiteral("stra\u00dfe"), QStringLiteral("strasse"), QStringLiteral("~x"),
    QStringLiteral("[x]"), QStringLiteral("\U0001F600"), QStringLiteral("\uFF21"), QStringLiteral("e\u0301dith")};

// A folder's own files, in the order the file system lists them, then each of its subfolders,
// depth first: the order a search finds them in.
void addFolder(QStringList& found, const QString& folder, int depth, std::mt19937& random)
{
    std::uniform_int_distribution<int> pick(0, int(kNames.size()) - 1);
    std::uniform_int_distribution<int> files(0, 6);
    const int fileCount = files(random);
    for (int i = 0; i < fileCount; ++i)
        found << folder + kNames.at(pick(random)) + (i % 3 == 0 ? QStringLiteral(".MP3") : QStringLiteral(".mp3"));
    if (depth == 0)
        return;
    std::uniform_int_distribution<int> subfolders(0, 4);
    const int subfolderCount = subfolders(random);
    for (int i = 0; i < subfolderCount; ++i)
        addFolder(found, folder + kNames.at(pick(random)) + QLatin1Char('/'), depth - 1, random);
}

// Sorted both ways the results come: as texts, and as the places in a search's block.
void expectBothSortedByKeys(const QStringList& texts, const QLocale& locale)
{
    const QStringList expected = sortedByKeys(texts, locale);
    QStringList sorted = texts;
    ListBoxOrder::SortTexts(sorted, locale);
    EXPECT_EQ(sorted, expected) << "as texts";
    CommonRoutines::FoundPaths block;
    for (const QString& text : texts)
        block.append(text);
    ListBoxOrder::SortPaths(block, locale);
    EXPECT_EQ(block.toStringList(), expected) << "in a block";
}

TEST(ListBoxOrderTest, SearchResultsComeOutAsAKeyAnItemSortsThemInEveryLocale)
{
    const QStringList locales
        = {QStringLiteral("C"), QStringLiteral("en_US"), QStringLiteral("de_DE"), QStringLiteral("sv_SE"),
            QStringLiteral("da_DK"), QStringLiteral("cs_CZ"), QStringLiteral("fr_CA"), QStringLiteral("ja_JP")};
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 random(seed);
        QStringList found;
        addFolder(found, QStringLiteral("/music/"), 3, random);
        for (const QString& name : locales) {
            SCOPED_TRACE(
                qPrintable(QStringLiteral("tree %1, locale %2, %3 files").arg(seed).arg(name).arg(found.size())));
            expectBothSortedByKeys(found, QLocale(name));
        }
    }
}

// A collection as a walk finds it: artist folders (a few loose songs in some), album folders
// below them, each folder's files in a scrambled order. Artists, albums and titles are spelled
// alike but for case, accents or a letter that folds to another (Greek iota subscript, German
// sharp s, Turkish dotted and dotless i), and folders named alike but for an accent sort their
// files among each other's where the accent weighs less than the names after it.
QStringList collection(unsigned seed)
{
    const QStringList artists = {QStringLiteral("Zo\u00eb"), QStringLiteral("ZO\u00cb"), QStringLiteral("Zoe"),
        QStringLiteral("\u00c9t\u00e9"), QStringLiteral("Ete"), QStringLiteral("ete"), QStringLiteral("\u00c5se"),
        QStringLiteral("Aase"), QStringLiteral("\u0130stanbul"), QStringLiteral("Istanbul"),
        QStringLiteral("\u0131stanbul"), QStringLiteral("Chopin"), QStringLiteral("Cizek"),
        QStringLiteral("\u1fb3\u03b4\u03ae"), QStringLiteral("\u03b1\u03b9\u03b4\u03ae"),
        QStringLiteral("\u0391\u0345\u0394\u0397"), QStringLiteral("Stra\u00dfe"), QStringLiteral("STRASSE")};
    const QStringList titles = {QStringLiteral("R\u00e9sum\u00e9"), QStringLiteral("resume"),
        QStringLiteral("R\u00c9SUM\u00c9"), QStringLiteral("Resume"), QStringLiteral("c\u00f4te"),
        QStringLiteral("cot\u00e9"), QStringLiteral("C\u00f4t\u00e9"), QStringLiteral("cote"), QStringLiteral("a"),
        QStringLiteral("B"), QStringLiteral("\u00e4"), QStringLiteral("Aa"), QStringLiteral("\u00e6"),
        QStringLiteral("ch"), QStringLiteral("Ch"), QStringLiteral("h"), QStringLiteral("\u0131"), QStringLiteral("I"),
        QStringLiteral("\u0130"), QStringLiteral("\u1fb3"), QStringLiteral("\u03b1\u03b9")};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pickArtist(0, int(artists.size()) - 1);
    std::uniform_int_distribution<int> pickTitle(0, int(titles.size()) - 1);
    QStringList found;
    const auto addSongs = [&](const QString& folder, int count) {
        QStringList songs;
        for (int i = 0; i < count; ++i)
            songs << folder + titles.at(pickTitle(random))
                    + (i % 4 == 0 ? QStringLiteral(".MP3") : QStringLiteral(".mp3"));
        std::shuffle(songs.begin(), songs.end(), random);
        found += songs;
    };
    for (int a = 0; a < 24; ++a) {
        const QString artist = QStringLiteral("/home/h\u00f6rer/Musik/") + artists.at(pickArtist(random)) + u'/';
        // A folder of more songs than a few now and then.
        addSongs(artist, a % 5 == 0 ? 90 : a % 3);
        for (int b = 0; b < 3; ++b)
            addSongs(artist + artists.at(pickArtist(random)) + QStringLiteral(" (19%1)/").arg(70 + b), 4 + (a + b) % 9);
    }
    return found;
}

TEST(ListBoxOrderTest, CollectionsNamedInManyLanguagesComeOutAsAKeyAnItemSortsThemInTheirLocales)
{
    const QStringList locales = {QStringLiteral("C"), QStringLiteral("en_US"), QStringLiteral("de_DE"),
        QStringLiteral("fr_CA"), QStringLiteral("sv_SE"), QStringLiteral("da_DK"), QStringLiteral("cs_CZ"),
        QStringLiteral("tr_TR"), QStringLiteral("el_GR")};
    for (const unsigned seed : {11u, 12u, 13u}) {
        const QStringList found = collection(seed);
        for (const QString& name : locales) {
            SCOPED_TRACE(
                qPrintable(QStringLiteral("collection %1, locale %2, %3 files").arg(seed).arg(name).arg(found.size())));
            expectBothSortedByKeys(found, QLocale(name));
        }
    }
}

// Folders whose shared beginning ends inside what the locale reads as one letter (Czech "ch",
// Danish "aa"), or before an accent that French in Canada weighs from the end: their order is not
// that of what follows the shared beginning alone.
TEST(ListBoxOrderTest, FoldersWhoseSharedBeginningEndsInsideALetterComeOutInTheWholeTextsOrder)
{
    struct Case {
        const char* locale;
        QStringList texts;
    };
    const QList<Case> cases = {
        {"cs_CZ", {QStringLiteral("/m/ch/x.mp3"), QStringLiteral("/m/c\u00f4-/x.mp3"), QStringLiteral("/m/ch/a.mp3")}},
        {"cs_CZ", {QStringLiteral("/m/chch/x.mp3"), QStringLiteral("/m/chc\u00df/x.mp3")}},
        {"da_DK", {QStringLiteral("/m/aae/x.mp3"), QStringLiteral("/m/ae\u0301/x.mp3")}},
        {"da_DK", {QStringLiteral("/m/ssae/x.mp3"), QStringLiteral("/m/ssaa/x.mp3"), QStringLiteral("/m/ssae/b.mp3")}},
        {"fr_CA", {QStringLiteral("/m/\u00f4\u0301ae/x.mp3"), QStringLiteral("/m/\u00f4ae/x.mp3")}},
        {"fr_CA", {QStringLiteral("/m/h\u00f4/x.mp3"), QStringLiteral("/m/h\u00f4\u0301/x.mp3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.locale), c.texts.join(u' '))));
        expectBothSortedByKeys(c.texts, QLocale(QString::fromLatin1(c.locale)));
    }
}

// Names of one folder that begin with an accent, with what the locale joins to a letter before it
// (Czech "h" after "c", Danish "a" after "a"), with a mark that Japanese reads with the character
// before it, or with a character that French in Canada weighs from the end, and names that begin
// alike up to inside such a letter: the order of their whole texts, whatever the folder they follow.
TEST(ListBoxOrderTest, NamesOfAFolderThatBeginWithAnAccentOrAJoinedLetterComeOutInTheWholeTextsOrder)
{
    struct Case {
        const char* locale;
        QString folder;
        QStringList names;
    };
    const QList<Case> cases = {
        {"cs_CZ", QStringLiteral("/m/c/"),
            {QStringLiteral("i.mp3"), QStringLiteral("h.mp3"), QStringLiteral("ch.mp3"), QStringLiteral("\u0301h.mp3"),
                QStringLiteral("H"), QStringLiteral("d.mp3"), QStringLiteral("cz.mp3")}},
        {"da_DK", QStringLiteral("/m/a/"),
            {QStringLiteral("z.mp3"), QStringLiteral("a.mp3"), QStringLiteral("\u030aa.mp3"), QStringLiteral("aa.mp3"),
                QStringLiteral("\u00e5.mp3"), QStringLiteral("b.mp3"), QStringLiteral("ab.mp3")}},
        {"fr_CA", QStringLiteral("/m/cot\u00e9/"),
            {QStringLiteral("\u0301a.mp3"), QStringLiteral("a.mp3"), QStringLiteral("4\u0301.mp3"),
                QStringLiteral("4.mp3"), QStringLiteral("\u0301.mp3"), QStringLiteral("\u00a0a.mp3"),
                QStringLiteral("a\u0301.mp3"), QStringLiteral("\u0301\u0300a.mp3"),
                QStringLiteral("\u0300\u0301a.mp3")}},
        {"ja_JP", QStringLiteral("/m/\u30ab/"),
            {QStringLiteral("\u30fc.mp3"), QStringLiteral("\u30a2.mp3"), QStringLiteral("\u30ab\u30fc.mp3"),
                QStringLiteral("\u30fd.mp3"), QStringLiteral("\u30ab\u30a2.mp3")}},
    };
    for (const Case& c : cases) {
        QStringList texts;
        for (const QString& name : c.names)
            texts << c.folder + name;
        SCOPED_TRACE(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.locale), texts.join(u' '))));
        expectBothSortedByKeys(texts, QLocale(QString::fromLatin1(c.locale)));
    }
}

TEST(ListBoxOrderTest, TextsInAnyOrderAndEqualTextsKeepTheirOrder)
{
    struct Case {
        const char* what;
        QStringList texts;
    };
    // More files in one folder than a few, in a scrambled order, some of them alike but for case.
    QStringList manyFiles;
    for (int i = 0; i < 150; ++i) {
        const int n = (i * 37) % 100;
        manyFiles << QStringLiteral("/m/%1 - %2.mp3")
                         .arg(n)
                         .arg(i % 3 == 0 ? QStringLiteral("SONG") : QStringLiteral("song"));
    }
    const QList<Case> cases = {
        {"a folder's files among its subfolders'",
            {QStringLiteral("/m/z.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/a/x.mp3"),
                QStringLiteral("/m/c/x.mp3")}},
        {"equal once folded, in the order they came",
            {QStringLiteral("/m/B.mp3"), QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"),
                QStringLiteral("/M/b.mp3")}},
        {"folders that differ in case only, each listed apart",
            {QStringLiteral("/m/Rock/b.mp3"), QStringLiteral("/m/Rock/d.mp3"), QStringLiteral("/m/rock/a.mp3"),
                QStringLiteral("/m/rock/c.mp3")}},
        {"a folder twice and texts without folders",
            {QStringLiteral("/m/b.mp3"), QStringLiteral("/n/a.mp3"), QStringLiteral("/m/a.mp3"), QStringLiteral("z"),
                QStringLiteral("y")}},
        {"accented folders alike, the names after them differing in case or in accents",
            {QStringLiteral("/Zo\u00eb/\u00c9t\u00e9/b.mp3"), QStringLiteral("/zo\u00eb/\u00e9t\u00e9/A.mp3"),
                QStringLiteral("/Zo\u00eb/\u00c9t\u00e9/a.mp3"), QStringLiteral("/Zo\u00eb/\u00c9t\u00e9/B.mp3"),
                QStringLiteral("/Zo\u00eb/\u00c9t\u00e8/a.mp3"), QStringLiteral("/Zo\u00eb/\u00c9t\u00e9/stra\u00dfe"),
                QStringLiteral("/Zo\u00eb/\u00c9t\u00e9/strasse"), QStringLiteral("/Zo\u00eb/\u00c9t\u00e9/\u00c9")}},
        {"folders alike up to a letter past a character outside the first plane",
            {QStringLiteral("/\U0001F600/\U00010428b/x.mp3"), QStringLiteral("/\U0001F600/\U00010400A/x.mp3"),
                QStringLiteral("/\U0001F600/\U00010400a/x.mp3"), QStringLiteral("/\U0001F600/\uFFFDz/x.mp3"),
                QStringLiteral("/\U0001F601/a.mp3")}},
        {"a name that begins another, and a folder named like a file",
            {QStringLiteral("/m/Song.mp3"), QStringLiteral("/m/song.mp3x"), QStringLiteral("/m/SONG"),
                QStringLiteral("/m/song.mp3/a.mp3"), QStringLiteral("/m/Song.MP3")}},
        {"folders side by side that begin alike past the folder searched, some told apart only far on, "
         "in case or in length",
            {QStringLiteral("/a/long/way/Folder 0010/b.mp3"), QStringLiteral("/a/long/way/folder 0001/a.mp3"),
                QStringLiteral("/a/long/way/Fo/x.mp3"), QStringLiteral("/a/long/way/FOLDER 0002/x.mp3"),
                QStringLiteral("/a/long/way/folder 00010/x.mp3"), QStringLiteral("/a/long/way/F/x.mp3"),
                QStringLiteral("/a/long/way/Folder 0010/a.mp3"), QStringLiteral("/a/long/way/Folder 0001/y.mp3"),
                QStringLiteral("/a/long/way/\u00c9t\u00e9 1/x.mp3"),
                QStringLiteral("/a/long/way/\u00e9T\u00c9 0/x.mp3")}},
        {"names of one folder alike up to a byte inside a character: accents that differ in case, characters "
         "outside the first plane",
            {QStringLiteral("/m/\u00e9b.mp3"), QStringLiteral("/m/\u00c9a.mp3"), QStringLiteral("/m/\U00010428b.mp3"),
                QStringLiteral("/m/\U00010400a.mp3"), QStringLiteral("/m/\U00010400B.mp3"), QStringLiteral("/m/\u00e9"),
                QStringLiteral("/m/\u00e8z.mp3")}},
        {"long names whose capitals, accents and characters of three and four bytes come before, across and "
         "after their sixteenth byte",
            {QStringLiteral("/m/0123456789abcdE\u00c9f.mp3"), QStringLiteral("/m/0123456789ABCDe\u00e9F.mp3"),
                QStringLiteral("/m/0123456789abcde\u00c9.mp3"), QStringLiteral("/m/0123456789abcd\u00e9Z.mp3"),
                QStringLiteral("/m/0123456789ABCDEFGHIJ\u00c5se.mp3"),
                QStringLiteral("/m/0123456789abcdefghij\u00e5se"),
                QStringLiteral("/m/\u00c5se 0123456789abcdefghij.mp3"),
                QStringLiteral("/m/ase 0123456789ABCDEFGHIJ.mp3"),
                QStringLiteral("/m/0123456789abcd\uFF21\uFF41 long name.mp3"),
                QStringLiteral("/m/0123456789abcde\U00010400 long name.mp3"),
                QStringLiteral("/m/0123456789abcde\U00010428 LONG NAME.mp3"),
                QStringLiteral("/m/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.mp3"),
                QStringLiteral("/m/0123456789abcdefghijklmnopqrstuvwxyz.mp3"),
                QStringLiteral("/m/0123456789abcdefghijklmnop\u0130stanbul\u00df.mp3"),
                QStringLiteral("/m/0123456789ABCDEFGHIJKLMNOP\u0131STANBULSS.mp3"),
                QStringLiteral("/m/0123456789ab{x.mp3"), QStringLiteral("/m/0123456789ab[x.mp3"),
                QStringLiteral("/m/0123456789ab`x.mp3"), QStringLiteral("/m/0123456789ab@x.mp3"),
                QStringLiteral("/m/0123456789abZx.mp3"), QStringLiteral("/m/0123456789abAx.mp3")}},
        {"folders and names with letters that fold to a letter beyond the two-byte ones",
            {QStringLiteral("/m/\u023Ab/x.mp3"), QStringLiteral("/m/\u2C65a/x.mp3"), QStringLiteral("/m/\u023Aa/y.mp3"),
                QStringLiteral("/m/\u023E \u00e9/x.mp3"), QStringLiteral("/m/a/\u023Ex.mp3"),
                QStringLiteral("/m/a/\u2C66a.mp3"), QStringLiteral("/m/a/\u023Ea.mp3")}},
        {"many files in one folder", manyFiles},
        {"reversed", {QStringLiteral("/d"), QStringLiteral("/c"), QStringLiteral("/b"), QStringLiteral("/a")}},
        {"one text", {QStringLiteral("/a")}},
        {"none", {}},
    };
    for (const Case& c : cases) {
        for (const char* name : {"C", "en_US"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            expectBothSortedByKeys(c.texts, QLocale(QString::fromLatin1(name)));
        }
    }
}

} // namespace
