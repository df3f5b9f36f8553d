/*
 * Records what an oracle run asks of its host, and makes and reads back the data its tests
 * compare. Each host call is logged in `calls` as a line that begins with a word for its kind, and
 * rows with frames are also kept in `rows`. The query methods pick lines out of that log by their
 * first word, so the words written and the prefixes searched must stay the same. The free
 * functions write uncompressed movies, decode and probe files with the ffmpeg tools, and turn
 * doubles into bytes and back.
 */
#include "support/oracle_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "avi/byte_io.h"
#include "avi/fourcc.h"
#include "avi/structs.h"
#include "avi/writer.h"
#include "support/test_support.h"

namespace zembrel::test {

// Empties the rows but leaves the log, unlike Clear, which empties both.
void RecordingOracleHost::DeleteAllRows() {
  rows.clear();
  calls.push_back("delete rows");
}

void RecordingOracleHost::SetEncodingRow(CAVIFile& movie, bool isLow, int start, int end, int row) {
  calls.push_back(std::string("row ") + (isLow ? "LOW " : "FAST ") + std::to_string(start) + " " +
                  std::to_string(end) + " " + std::to_string(row));
  // The call is logged before this check, so a row of 5 to 5 appears in `calls` but not in `rows`.
  // The row number is only logged; `rows` grows in order of the calls.
  if (end - start < 1) return;
  rows.push_back({&movie, isLow, start, end});
}

void RecordingOracleHost::ShowRow(int row) { calls.push_back("show " + std::to_string(row)); }

void RecordingOracleHost::SetProgressRange(int upper) {
  calls.push_back("range " + std::to_string(upper));
}

void RecordingOracleHost::SetProgressPosition(int position) {
  calls.push_back("position " + std::to_string(position));
}

void RecordingOracleHost::SetStatusText(const std::string& text) {
  calls.push_back("status " + text);
}

void RecordingOracleHost::SetPercentText(const std::string& text) {
  calls.push_back("percent " + text);
}

void RecordingOracleHost::ShowMessage(const std::string& text, const std::string&) {
  // A call from a thread other than maker_ fails the test but does not stop it.
  EXPECT_EQ(std::this_thread::get_id(), maker_);
  calls.push_back("media " + text);
}

int RecordingOracleHost::MessageBox(const std::string& text, const std::string& caption,
                                    MessageButtons) {
  // Answers OK at once whatever the buttons are, so a run never waits for a user.
  calls.push_back("message " + caption + ": " + text);
  return kAnswerOk;
}

// Gives, for instance, "LOW 0-12, FAST 12-50", or an empty text without rows.
std::string RecordingOracleHost::RowsText() const {
  std::string text;
  for (const RecordedRow& row : rows) {
    if (!text.empty()) text += ", ";
    text += std::string(row.isLow ? "LOW " : "FAST ") + std::to_string(row.start) + "-" +
            std::to_string(row.end);
  }
  return text;
}

std::vector<std::string> RecordingOracleHost::WithPrefix(const std::string& prefix) const {
  std::vector<std::string> found;
  // rfind from position 0 matches at the start of the line only. The prefix is cut off: "position
  // 40" with "position " gives "40".
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) found.push_back(call.substr(prefix.size()));
  return found;
}

std::vector<int> RecordingOracleHost::Positions() const {
  std::vector<int> positions;
  for (const std::string& p : WithPrefix("position ")) positions.push_back(std::stoi(p));
  return positions;
}

std::vector<std::string> RecordingOracleHost::Messages() const { return WithPrefix("message "); }

std::vector<std::string> RecordingOracleHost::Statuses() const { return WithPrefix("status "); }

void RecordingOracleHost::Clear() {
  calls.clear();
  rows.clear();
}

// The ASSERT macros return from this function only, so after a failure the caller still goes on.
// Frames are stored as given and must already have the row layout of a bitmap of this bit count.
void WriteUncompressedAvi(const std::string& path, int width, int height, int bitCount,
                          const std::vector<std::vector<uint8_t>>& frames,
                          const std::vector<bool>& keys) {
  auto writer = AviWriter::Create(path);
  ASSERT_TRUE(writer) << writer.message();
  AviStreamInfo info;
  info.fccType = fourcc::kVids;
  info.scale = 1;
  info.rate = 25;
  info.frame = {0, 0, width, height};
  int stream = (*writer)->AddStream(info);
  BitmapInfoHeader bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bitCount = uint16_t(bitCount);
  bitmap.compression = kBiRgb;
  bitmap.sizeImage = DibRowBytes(width, uint16_t(bitCount)) * uint32_t(height);
  std::vector<uint8_t> format;
  AppendBitmapInfoHeader(format, bitmap);
  ASSERT_TRUE((*writer)->SetFormat(stream, format));
  // `keys` may be shorter than `frames`; frames beyond its end are stored as no key frames.
  for (size_t i = 0; i < frames.size(); ++i)
    ASSERT_TRUE((*writer)->AppendChunk(stream, frames[i], i < keys.size() && keys[i]));
  Status closed = (*writer)->Close();
  ASSERT_TRUE(closed) << closed.message();
}

std::vector<std::vector<uint8_t>> DecodeBgr24WithFfmpeg(const std::string& path, int width,
                                                        int height) {
  std::string raw = path + ".bgr24";
  Ffmpeg("-i " + Quote(path) + " -map 0:v:0 -f rawvideo -pix_fmt bgr24 " + Quote(raw));
  std::vector<uint8_t> bytes = ReadFileBytes(raw);
  size_t frameBytes = size_t(width) * size_t(height) * 3;
  std::vector<std::vector<uint8_t>> frames;
  // Takes whole frames only. At 64x48 a frame has 9216 bytes, so 20000 bytes would give two
  // frames, and the 1568 left over fail the check below. Width and height must be above zero, as
  // frameBytes is the step of the loop.
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
    frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + frameBytes));
  EXPECT_EQ(bytes.size() % frameBytes, 0u) << raw;
  return frames;
}

std::vector<int> ProbeKeyFrames(const std::string& path) {
  std::vector<int> keys;
  std::vector<ProbePacket> packets = ProbePackets(path, 0);
  for (size_t i = 0; i < packets.size(); ++i)
    if (packets[i].key) keys.push_back(int(i));
  return keys;
}

std::vector<uint8_t> DoublesToBytes(const std::vector<double>& values) {
  std::vector<uint8_t> bytes(values.size() * 8);
  for (size_t i = 0; i < values.size(); ++i) {
    uint64_t bits;
    // Copies the bits rather than converting the value, so each double survives exactly. 1.0
    // becomes 00 00 00 00 00 00 F0 3F, low byte first on any machine.
    std::memcpy(&bits, &values[i], 8);
    StoreLE64(&bytes[i * 8], bits);
  }
  return bytes;
}

std::vector<double> BytesToDoubles(const std::vector<uint8_t>& bytes) {
  // The division rounds down, so a tail of fewer than 8 bytes is left out: 20 bytes give two
  // values.
  std::vector<double> values(bytes.size() / 8);
  for (size_t i = 0; i < values.size(); ++i) {
    uint64_t bits = LoadLE64(&bytes[i * 8]);
    std::memcpy(&values[i], &bits, 8);
  }
  return values;
}

}  // namespace zembrel::test
