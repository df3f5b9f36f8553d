#pragma once

// A decoded picture kept as the decoder gave it, to be turned into bitmap rows
// later, on whichever thread reads it, a band of rows at a time: the reader can
// use each band while it is still in the processor's cache, instead of reading
// back a whole picture that the decoding thread wrote out to memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "avi/status.h"
#include "codec/frame_decoder.h"

struct AVFrame;

namespace zembrel {

namespace libav {
class PictureToDib;
}

class LentPicture {
 public:
  bool empty() const { return !frame_; }
  void Clear() { frame_.reset(); }
  // The bitmap the rows make: its size and the length of each row.
  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t rowBytes() const { return rowBytes_; }

  // Keeps `frame` (a reference: no copy of its pixels), to become rows of
  // width x height.
  void Hold(std::shared_ptr<const AVFrame> frame, int width, int height, uint32_t rowBytes);

 private:
  friend class RowBandConverter;
  std::shared_ptr<const AVFrame> frame_;
  int width_ = 0;
  int height_ = 0;
  uint32_t rowBytes_ = 0;
};

// Turns lent pictures into the rows their decoder's DecodeRows gives, laid out
// as it lays them out; one for each thread and movie, as it keeps a scaler.
class RowBandConverter {
 public:
  RowBandConverter();
  ~RowBandConverter();
  RowBandConverter(const RowBandConverter&) = delete;
  RowBandConverter& operator=(const RowBandConverter&) = delete;

  // Starts writing the picture into `buffer` (reused from call to call);
  // `rows` says where its rows lie. The picture must stay until the end.
  Status Begin(const LentPicture& picture, std::vector<uint8_t>& buffer, PixelRows& rows);
  // Writes the next band: rows [top, top + count) of the picture, counted
  // from its top row; count 0 once the picture is whole.
  Status Next(int& top, int& count);

  // The whole picture, `done(top, count)` called after each band.
  using BandDone = std::function<void(int top, int count)>;
  Status Convert(const LentPicture& picture, std::vector<uint8_t>& buffer, PixelRows& rows,
                 const BandDone& done);

 private:
  struct Bands;
  std::unique_ptr<libav::PictureToDib> converter_;
  std::unique_ptr<Bands> bands_;
};

}  // namespace zembrel
