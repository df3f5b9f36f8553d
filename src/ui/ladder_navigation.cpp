/*
 * Finds the frames a ladder's open movies have in common and picks the two movies to show beside
 * each other. Take fills LadderFrames with the shortest length and an ascending list of shared key
 * frames. IsKey, PrevKey and NextKey answer from that list by binary search, so before a Take they
 * find nothing. The row lookup and the screen choice keep no state.
 */
#include "ui/ladder_navigation.h"

#include <algorithm>

#include "jobs/encoding_list.h"
#include "media/cavi_file.h"

namespace zembrel::ui {

void LadderFrames::Take(const std::vector<CAVIFile*>& movies) {
  Clear();
  std::vector<CAVIFile*> open;
  for (CAVIFile* movie : movies) {
    if (movie && movie->IsOpen() && movie->GetStream(movie->GetFirstVideo())) open.push_back(movie);
  }
  if (open.empty()) return;
  length_ = open.front()->GetFileLength();
  for (CAVIFile* movie : open) length_ = std::min(length_, movie->GetFileLength());
  // The shortest length bounds the loop, so no movie is asked about a frame past its end.
  for (int frame = 0; frame < length_; ++frame) {
    bool common = std::all_of(open.begin(), open.end(), [frame](CAVIFile* movie) {
      return movie->IsKeyFrame(movie->GetFirstVideo(), frame);
    });
    if (common) keys_.push_back(frame);
  }
}

void LadderFrames::Clear() {
  length_ = 0;
  keys_.clear();
}

bool LadderFrames::IsKey(int frame) const {
  return std::binary_search(keys_.begin(), keys_.end(), frame);
}

int LadderFrames::PrevKey(int frame) const {
  // Strictly before: with keys 0, 10 and 20, frame 10 gives 0 and frame 0 gives -1.
  auto after = std::lower_bound(keys_.begin(), keys_.end(), frame);
  return after == keys_.begin() ? -1 : *std::prev(after);
}

int LadderFrames::NextKey(int frame) const {
  auto after = std::upper_bound(keys_.begin(), keys_.end(), frame);
  return after == keys_.end() ? -1 : *after;
}

int LadderRowMovieAt(const EncodingList& rows, int frame) {
  for (int i = 0; i < rows.RowCount(); ++i) {
    RowValues row = rows.Values(i);
    if (IsLadderRow(rows.Row(i)) && row.start <= frame && frame < row.end) return row.movie;
  }
  return -1;
}

std::pair<int, int> LadderScreenMovies(int rowMovie, int count, int leftPick, int rightPick) {
  if (count <= 0) return {-1, -1};
  auto valid = [count](int movie) { return movie >= 0 && movie < count; };
  int row = valid(rowMovie) ? rowMovie : 0;
  int higher = row + 1 < count ? row + 1 : std::max(row - 1, 0);
  return {valid(leftPick) ? leftPick : row, valid(rightPick) ? rightPick : higher};
}

}  // namespace zembrel::ui
