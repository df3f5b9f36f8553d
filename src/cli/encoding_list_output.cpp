#include "cli/encoding_list_output.h"

#include "cli/cli_output.h"
#include "cli/json_writer.h"

namespace zembrel::cli {
namespace {

const char* ChoiceName(int choice) {
  if (choice == 1) return "low";
  if (choice == 2) return "fast";
  return "none";
}

void WriteInterval(JsonWriter& json, const COracleInterval& interval) {
  json.BeginObject()
      .Member("start", interval.startFrame)
      .Member("end", interval.endFrame)
      .Member("quality_low", interval.qualityLow)
      .Member("quality_fast", interval.qualityFast)
      .Member("low_video_bytes", interval.lowVideoBytes)
      .Member("fast_video_bytes", interval.fastVideoBytes)
      .Member("audio_bytes", interval.audioBytes)
      .Member("choice", ChoiceName(interval.choice))
      .Member("settled", interval.settled)
      .EndObject();
}

void WriteRow(JsonWriter& json, const EncodingRow& row) {
  json.BeginObject()
      .Member("start_frame", row[kColumnStartFrame])
      .Member("end_frame", row[kColumnEndFrame])
      .Member("time_interval", row[kColumnTimeInterval])
      .Member("encoding", row[kColumnEncoding])
      .Member("video_size", row[kColumnVideoSize])
      .Member("audio_size", row[kColumnAudioSize])
      .EndObject();
}

}  // namespace

std::string EncodingListText(const EncodingList& rows) {
  std::string text;
  for (int r = 0; r < rows.RowCount(); ++r) {
    const EncodingRow& row = rows.Row(r);
    for (int column = 0; column < kColumnCount; ++column) {
      if (column > 0) text += '\t';
      text += ToUtf8(row[size_t(column)]);
    }
    text += '\n';
  }
  return text + "Final AVI Size: " + FinalSizeText(SumRowSizes(rows)) + "\n";
}

std::string OracleResultJson(const COracle& oracle, const EncodingList& rows) {
  JsonWriter json;
  json.BeginObject().Key("intervals").BeginArray();
  for (const auto& interval : oracle.Intervals()) WriteInterval(json, *interval);
  json.EndArray().Key("rows").BeginArray();
  for (int r = 0; r < rows.RowCount(); ++r) WriteRow(json, rows.Row(r));
  json.EndArray();
  json.Member("final_size", FinalSizeText(SumRowSizes(rows)));
  json.EndObject();
  return json.Text();
}

}  // namespace zembrel::cli
