/*
 * Rebuilds the encoding list from the chosen intervals, with one row builder shared by the
 * intervals of a movie.
 */
#include "jobs/ladder_rows.h"

#include <memory>

namespace zembrel {

RowValues RowValuesOf(const ChosenInterval& chosen) {
  return RowValues{chosen.start, chosen.end, chosen.movie};
}

bool SetLadderRows(EncodingList& list, const std::vector<CAVIFile*>& movies,
                   const std::vector<std::string>& paths,
                   const std::vector<ChosenInterval>& chosen) {
  list.DeleteAll();
  if (movies.size() != paths.size()) return false;
  // One builder per movie: each sums its frame sizes once, however many rows.
  std::vector<std::unique_ptr<EncodingRowBuilder>> builders(movies.size());
  // Rows gather here first, so a failure at the third interval drops the first two and the list
  // stays empty.
  std::vector<EncodingRow> rows;
  for (const ChosenInterval& interval : chosen) {
    RowValues values = RowValuesOf(interval);
    if (values.movie < 0 || size_t(values.movie) >= movies.size()) return false;
    size_t m = size_t(values.movie);
    // A movie that no interval names gets no builder, so only named ones need a non-null pointer.
    if (!builders[m]) builders[m] = std::make_unique<EncodingRowBuilder>(*movies[m]);
    std::optional<EncodingRow> row =
        builders[m]->Build(values, LadderEncodingText(values.movie, paths[m]));
    if (!row) return false;
    rows.push_back(std::move(*row));
  }
  list.InsertAll(std::move(rows));
  return true;
}

}  // namespace zembrel
