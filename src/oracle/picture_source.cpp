/*
 * Collects one frame's pictures of the three movies into a FramePictures, either by decoding each
 * stream on the calling thread or by taking the next frame of three DecodeAhead objects. Both ways
 * refill one FramePictures member and return a reference to it, so each Decode overwrites what the
 * last one returned. OwnStreams supplies streams for a thread that must not share them.
 */
#include "oracle/picture_source.h"

#include "media/cavi_file.h"

namespace zembrel {
namespace {

// A decoded picture is either rows at hand or a picture its decoder lent.
void SetPicture(FramePictures& pictures, int m, bool decoded, const PixelRows& rows,
                const LentPicture& lent) {
  // A lent picture counts only if the decode succeeded, so at most one of the two pointers is set,
  // and neither after a failure.
  bool isLent = decoded && !lent.empty();
  pictures.pixels[m] = decoded && !isLent ? &rows : nullptr;
  pictures.lent[m] = isLent ? &lent : nullptr;
}

}  // namespace

OwnStreams::OwnStreams(const std::array<CAVIFile*, kMovies>& movies) {
  for (int m = 0; m < kMovies; ++m) {
    streams_[m].OpenLike(*movies[m], movies[m]->GetFirstVideo());
    streams_[m].SetIndex(movies[m]->GetFirstVideo());
  }
}

MovieStreams OwnStreams::Streams() { return {&streams_[0], &streams_[1], &streams_[2]}; }

FramePictures& DirectPictures::Decode(int frame) {
  pictures_.messages.clear();
  for (int m = 0; m < kMovies; ++m) {
    // Reset first, so that a decode which reports no size does not leave the previous frame's.
    pictures_.sizes[m] = -1;
    bool planes = false;
    bool decoded = streams_[m]->GetPixelRows(frame, &pictures_.sizes[m], buffers_[m], rows_[m],
                                             planes_ ? &yuv_[m] : nullptr, &planes, &lent_[m]);
    if (!decoded) pictures_.messages.push_back(streams_[m]->NoBitmapMessage());
    SetPicture(pictures_, m, decoded, rows_[m], lent_[m]);
    pictures_.planes[m] = planes ? &yuv_[m] : nullptr;
  }
  return pictures_;
}

DecodedAheadPictures::DecodedAheadPictures(const MovieStreams& streams, int first, int end,
                                           JobThreadPolicy* policy, bool threaded, bool planes) {
  for (int m = 0; m < kMovies; ++m)
    movies_[m] =
        std::make_unique<DecodeAhead>(*streams[m], first, end, policy, threaded, planes, 4, true);
}

FramePictures& DecodedAheadPictures::Decode(int) {
  pictures_.messages.clear();
  for (int m = 0; m < kMovies; ++m) {
    // The frame number is ignored and every movie moves on by one, so the caller must ask for
    // `first`, `first` + 1 and so on, skipping none.
    DecodeAhead::Frame& frame = movies_[m]->Next();
    pictures_.messages.insert(pictures_.messages.end(), frame.messages.begin(),
                              frame.messages.end());
    SetPicture(pictures_, m, frame.decoded, frame.rows, frame.lent);
    pictures_.sizes[m] = frame.size;
    pictures_.planes[m] = frame.havePlanes ? &frame.planes : nullptr;
  }
  return pictures_;
}

void DecodedAheadPictures::Release() {
  for (auto& movie : movies_) movie->Release();
}

}  // namespace zembrel
