#pragma once

// Scene cuts of the original, found once for every rung of a ladder: each
// frame is reduced to the mean luma of 16x16-pixel cells, and a cut is a frame
// whose cells differ from the frame before by much more than the frames
// around it do. Integer cell means and a fixed rule: the same frames for the
// same movie on any number of threads.

#include <cstdint>
#include <span>
#include <vector>

#include "avi/structs.h"

namespace zembrel {

// The mean luma (0..255) of each cell of one packed-bitmap frame, from every
// other sample of every other row; 24- and 32-bit frames by BT.601 weights,
// other depths by their bytes.
std::vector<uint8_t> CellLuma(std::span<const uint8_t> pixels, const BitmapInfoHeader& header);

// The mean absolute difference of two frames' cells; 0 when they differ in size.
double CellDifference(std::span<const uint8_t> a, std::span<const uint8_t> b);

// A cut differs from the frame before by at least kCutDifference levels (a
// change of shot moves the cells' means by tens of levels; motion within a
// shot and fades by a few) and by kCutRatio times the differences of the
// frames before and after it (steady fast motion changes every frame alike,
// and a one-frame flash changes twice in a row).
constexpr double kCutDifference = 20.0;
constexpr double kCutRatio = 3.0;

// The cuts, given for each frame i its difference from frame i - 1
// (differences[0] is not looked at: frame 0 starts the movie anyway).
std::vector<int> SceneCuts(std::span<const double> differences);

}  // namespace zembrel
