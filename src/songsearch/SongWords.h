#pragma once

#include <QString>
#include <QStringList>

// The words of the song search's text criteria and how a song's text matches them.
namespace SongWords {

// Cuts the text at each single blank, left to right: each blank ends one word, so two blanks in
// a row give an empty word and a leading blank an empty first word; a trailing blank gives no
// extra word. A text without blanks is one word.
QStringList SplitWords(const QString& text);

// True when every word occurs in the text, exact case. An empty word occurs in every non-empty
// text and in no empty one.
bool MatchAllWords(const QString& text, const QStringList& words);

} // namespace SongWords
