/*
 * Cuts search text into words at blanks and looks for them as substrings, in any order.
 */
#include "SongWords.h"

namespace SongWords {

QStringList SplitWords(const QString& text)
{
    QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (words.size() > 1 && text.endsWith(QLatin1Char(' ')))
        words.removeLast();
    return words;
}

bool MatchAllWords(const QString& text, const QStringList& words)
{
    // Needed because the loop skips empty words: without it, an empty text would match a list
    // holding only those.
    if (text.isEmpty())
        return words.isEmpty();
    for (const QString& word : words) {
        if (!word.isEmpty() && !text.contains(word, Qt::CaseSensitive))
            return false;
    }
    return true;
}

} // namespace SongWords
