#pragma once

// How the window walks through a ladder project: the frames its movies
// share, the key frames all of them have (a step there lands where every
// movie decodes, so a row may start there from any of them), and which two
// movies the preview screens show.

#include <utility>
#include <vector>

namespace zembrel {
class CAVIFile;
class EncodingList;
}  // namespace zembrel

namespace zembrel::ui {

class LadderFrames {
 public:
  // The open movies count; a movie that did not open has no frames to show.
  void Take(const std::vector<CAVIFile*>& movies);
  void Clear();
  // The frames every open movie has.
  int Length() const { return length_; }
  bool IsKey(int frame) const;
  // The common key frame before / after `frame`; -1 when there is none.
  int PrevKey(int frame) const;
  int NextKey(int frame) const;

 private:
  int length_ = 0;
  std::vector<int> keys_;
};

// The ladder movie of the row holding `frame` (start <= frame < end); -1 when
// no ladder row holds it.
int LadderRowMovieAt(const EncodingList& rows, int frame);

// The movies of the left and right screen among `count`: by default the
// row's movie (movie 0 outside the ladder's rows) and the next-higher rung,
// the last rung beside the one before it (with one movie, that movie); a
// pick (0 .. count-1) replaces either, -1 leaves it to the row.
std::pair<int, int> LadderScreenMovies(int rowMovie, int count, int leftPick, int rightPick);

}  // namespace zembrel::ui
