#pragma once

// The ladder chooser's intervals as rows of the encoding list: the one place
// where a ChosenInterval becomes a RowValues and a row.

#include <string>
#include <vector>

#include "jobs/encoding_list.h"
#include "oracle/ladder_choice.h"

namespace zembrel {

RowValues RowValuesOf(const ChosenInterval& chosen);

// Replaces the rows of `list` by one row per chosen interval, each taken from
// movies[interval.movie] (named in its Encoding cell by paths[interval.movie]).
// False, with the list left empty, when an interval names no movie or gives
// no row.
bool SetLadderRows(EncodingList& list, const std::vector<CAVIFile*>& movies,
                   const std::vector<std::string>& paths,
                   const std::vector<ChosenInterval>& chosen);

}  // namespace zembrel
