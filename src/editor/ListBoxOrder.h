#pragma once

#include <QLocale>
#include <QStringList>

#include "services/FoundPaths.h"

// The order a sorted list box keeps its rows in: without regard to letter case, in a locale's
// collation, texts that compare equal kept in the order they came.
namespace ListBoxOrder {

// Sorts `texts` so. Made for the search results (full paths, folder by folder as a walk finds
// them), whose order most of it already follows, but any texts come out in that order.
void SortTexts(QStringList& texts, const QLocale& locale = QLocale::system());
// The same order for the paths a folder search found, in their block.
void SortPaths(CommonRoutines::FoundPaths& paths, const QLocale& locale = QLocale::system());

} // namespace ListBoxOrder
