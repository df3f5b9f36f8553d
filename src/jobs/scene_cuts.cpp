/*
 * Reduces each bitmap frame to a coarse grid of mean brightness, scores two grids by how far their
 * cells lie apart, and picks cuts from the list of scores. The three functions share no state: the
 * grids of neighbouring frames go to CellDifference, and the collected scores to SceneCuts. A
 * frame that cannot be measured yields an empty grid, which scores 0 and so cannot become a cut.
 */
#include "jobs/scene_cuts.h"

#include <algorithm>
#include <cstdlib>

namespace zembrel {

namespace {

constexpr int kCell = 16;

}  // namespace

std::vector<uint8_t> CellLuma(std::span<const uint8_t> pixels, const BitmapInfoHeader& header) {
  int width = header.width;
  int height = header.height < 0 ? -header.height : header.height;
  int bits = header.bitCount;
  if (width <= 0 || height <= 0 || bits <= 0) return {};
  // Rows are padded to 4 bytes: 5 pixels of 24 bits make 120 bits, so the row takes 16 bytes, not
  // 15.
  size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
  if (pixels.size() < stride * size_t(height)) return {};
  int bytesPerPixel = bits == 24 || bits == 32 ? bits / 8 : 0;
  // Other depths: each byte of a row counts as a sample.
  int samplesPerRow = bytesPerPixel > 0 ? width : int(stride);
  int columns = (samplesPerRow + kCell - 1) / kCell;
  int rows = (height + kCell - 1) / kCell;
  std::vector<uint32_t> sums(size_t(columns) * size_t(rows), 0);
  std::vector<uint32_t> counts(sums.size(), 0);
  // Every other sample of every other row: a cell's mean hardly changes, and
  // the measure costs a quarter.
  for (int y = 0; y < height; y += 2) {
    const uint8_t* row = pixels.data() + size_t(y) * stride;
    uint32_t* cellSums = sums.data() + size_t(y / kCell) * size_t(columns);
    uint32_t* cellCounts = counts.data() + size_t(y / kCell) * size_t(columns);
    for (int x0 = 0; x0 < samplesPerRow; x0 += kCell) {
      int x1 = std::min(x0 + kCell, samplesPerRow);
      uint32_t sum = 0, count = 0;
      for (int x = x0; x < x1; x += 2, ++count) {
        if (bytesPerPixel > 0) {
          const uint8_t* p = row + size_t(x) * size_t(bytesPerPixel);
          // The weights add up to 256, so the shift keeps white at 255.
          sum += (29u * p[0] + 150u * p[1] + 77u * p[2]) >> 8;  // B, G, R
        } else {
          sum += row[x];
        }
      }
      cellSums[x0 / kCell] += sum;
      cellCounts[x0 / kCell] += count;
    }
  }
  std::vector<uint8_t> cells(sums.size());
  // No count is zero: a cell's top-left sample has even coordinates, so it is always taken.
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint8_t(sums[i] / counts[i]);
  return cells;
}

double CellDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size() || a.empty()) return 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
  return double(sum) / double(a.size());
}

std::vector<int> SceneCuts(std::span<const double> differences) {
  std::vector<int> cuts;
  for (size_t i = 1; i < differences.size(); ++i) {
    double before = i >= 2 ? differences[i - 1] : 0;
    double after = i + 1 < differences.size() ? differences[i + 1] : 0;
    double d = differences[i];
    // Between neighbours of 5 and 12, a 40 passes (3 * 12 = 36); a flash scoring 40 twice in a row
    // fails both times, as 40 < 120.
    if (d >= kCutDifference && d >= kCutRatio * std::max(before, after)) cuts.push_back(int(i));
  }
  return cuts;
}

}  // namespace zembrel
