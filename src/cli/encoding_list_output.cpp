/*
 * Renders the outcome of an oracle run as a string, either as tab-separated lines or as one JSON
 * document. The text form needs only the rows, while the JSON form also walks the oracle's
 * intervals and asks it for totals. One JsonWriter is handed down through the helpers, each of
 * which appends one complete object, so a caller has to write the key, or be inside an array,
 * before calling one. The byte total gathered while the rows are written becomes the final byte
 * count, so the rows must come before it.
 */
#include "cli/encoding_list_output.h"

#include "cli/cli_output.h"
#include "cli/json_writer.h"

namespace zembrel::cli {
namespace {

// A value other than 1 or 2, such as 0, comes out as "none".
const char* ChoiceName(int choice) {
  if (choice == 1) return "low";
  if (choice == 2) return "fast";
  return "none";
}

const char* ReasonName(ChoiceReason reason) {
  switch (reason) {
    case ChoiceReason::kRatio:
      return "ratio";
    case ChoiceReason::kTolerance:
      return "tolerance";
    case ChoiceReason::kSizeLimit:
      return "size limit";
    case ChoiceReason::kEqualSlope:
      return "equal-slope fit";
    case ChoiceReason::kTarget:
      return "quality target";
    default:
      return "none";
  }
}

// One encoding's measurements of an interval.
void WriteEncoding(JsonWriter& json, const COracleInterval& interval, bool isLow, bool metrics) {
  json.BeginObject()
      .Member("bytes", isLow ? interval.lowVideoBytes : interval.fastVideoBytes)
      .Member("sad", isLow ? interval.qualityLow : interval.qualityFast);
  // Both branches write the same three keys, so a reader of the JSON finds them whether or not
  // there was anything to measure. An interval with no measured frames has no mean, hence the test
  // on the frame count.
  if (metrics && interval.metrics.frames > 0) {
    json.Member("psnr_mean", interval.metrics.MeanPsnr(isLow))
        .Member("psnr_min", interval.metrics.Of(isLow).psnrMin)
        .Member("ssim_mean", interval.metrics.MeanSsim(isLow));
  } else {
    // Null keeps a missing measurement apart from a real value of 0.
    json.Key("psnr_mean").Null().Key("psnr_min").Null().Key("ssim_mean").Null();
  }
  json.EndObject();
}

void WriteWhy(JsonWriter& json, const COracleInterval& interval) {
  json.BeginObject().Member("by", ReasonName(interval.reason));
  // The three numbers are written for these two reasons only; for the others the object holds just
  // "by".
  if (interval.reason == ChoiceReason::kRatio || interval.reason == ChoiceReason::kTolerance) {
    json.Member("ratio", interval.ratio)
        .Member("difference", interval.difference)
        .Member("tolerance", interval.tolerance);
  }
  json.EndObject();
}

// The end frame is exclusive: start 100 and end 150 give 50 frames, 100 to 149.
void WriteInterval(JsonWriter& json, const COracleInterval& interval, bool metrics) {
  json.BeginObject()
      .Member("start", interval.startFrame)
      .Member("end", interval.endFrame)
      .Member("frames", interval.endFrame - interval.startFrame)
      .Member("quality_low", interval.qualityLow)
      .Member("quality_fast", interval.qualityFast)
      .Member("low_video_bytes", interval.lowVideoBytes)
      .Member("fast_video_bytes", interval.fastVideoBytes)
      .Member("audio_bytes", interval.audioBytes)
      .Member("choice", ChoiceName(interval.choice))
      .Member("settled", interval.settled);
  json.Key("low");
  WriteEncoding(json, interval, true, metrics);
  json.Key("fast");
  WriteEncoding(json, interval, false, metrics);
  json.Key("why");
  WriteWhy(json, interval);
  json.EndObject();
}

void WriteTotals(JsonWriter& json, const COracle& oracle) {
  MixTotals totals = oracle.ChosenTotals();
  // Kilobytes count 1000 bytes here. Adding 0.5 before the cast, which cuts off the fraction,
  // rounds to the nearest byte: 1.2346 kbytes is 1234.6 bytes, becomes 1235.1 and is written as
  // 1235.
  json.BeginObject().Member("estimated_bytes", int64_t(totals.kbytes * 1000.0 + 0.5));
  if (totals.metricsKnown)
    json.Member("mean_psnr", totals.meanPsnr).Member("min_psnr", totals.minPsnr);
  else
    json.Key("mean_psnr").Null().Key("min_psnr").Null();
  json.EndObject();
}

// A row's bytes: those of the intervals it covers, in the movie it names.
struct RowBytes {
  int64_t video = 0;
  int64_t audio = 0;
};

// Sums the intervals from the movie the row uses; audio bytes do not depend on that choice. Every
// call scans the whole interval list.
RowBytes BytesOf(const COracle& oracle, int start, int end, bool isLow) {
  RowBytes bytes;
  for (const auto& interval : oracle.Intervals()) {
    // Only intervals lying wholly inside the row count. For a row from 0 to 200, the intervals
    // 0-100 and 100-200 are added, while 150-250 is left out entirely, not in part.
    if (interval->startFrame < start || interval->endFrame > end) continue;
    bytes.video += isLow ? interval->lowVideoBytes : interval->fastVideoBytes;
    bytes.audio += interval->audioBytes;
  }
  return bytes;
}

void WriteRow(JsonWriter& json, const EncodingRow& row, COracle& oracle, RowBytes& total) {
  RowValues values = ReadRowValues(row);
  int start = values.start;
  int end = values.end;
  // Any movie number other than kLowMovie is counted and named as the fast one.
  bool isLow = values.movie == kLowMovie;
  RowBytes bytes = BytesOf(oracle, start, end, isLow);
  total.video += bytes.video;
  total.audio += bytes.audio;
  // The times come from the LOW movie for every row, including rows that take their frames from
  // the fast one.
  CAVIStream* video = oracle.lowMovie.GetStream(oracle.lowMovie.GetFirstVideo());
  json.BeginObject()
      .Member("start_frame", row[kColumnStartFrame])
      .Member("end_frame", row[kColumnEndFrame])
      .Member("time_interval", row[kColumnTimeInterval])
      .Member("encoding", row[kColumnEncoding])
      .Member("video_size", row[kColumnVideoSize])
      .Member("audio_size", row[kColumnAudioSize])
      .Member("start", start)
      .Member("end", end)
      .Member("movie", values.movie)
      .Member("choice", isLow ? "low" : "fast");
  if (video) {
    json.Member("start_ms", video->SampleToTime(start)).Member("end_ms", video->SampleToTime(end));
  } else {
    json.Key("start_ms").Null().Key("end_ms").Null();
  }
  json.Member("video_bytes", bytes.video).Member("audio_bytes", bytes.audio).EndObject();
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
  // An empty list still yields this line. The size is reckoned from the rows themselves, with no
  // help from the oracle.
  return text + "Final AVI Size: " + FinalSizeText(SumRowSizes(rows)) + "\n";
}

std::string OracleResultJson(COracle& oracle, const EncodingList& rows) {
  JsonWriter json;
  json.BeginDocument()
      .Member("metric", MetricName(oracle.choices.metric))
      .Member("fit", FitName(oracle.choices.fit));
  json.Key("intervals").BeginArray();
  for (const auto& interval : oracle.Intervals())
    WriteInterval(json, *interval, oracle.HasMetrics());
  json.EndArray().Key("rows").BeginArray();
  // WriteRow adds to this for each row, so it is complete only after the loop.
  RowBytes total;
  for (int r = 0; r < rows.RowCount(); ++r) WriteRow(json, rows.Row(r), oracle, total);
  json.EndArray();
  // The two sizes have different sources: the text is reckoned from the rows, the number from the
  // exact interval bytes summed in WriteRow.
  json.Member("final_size", FinalSizeText(SumRowSizes(rows)))
      .Member("final_bytes", total.video + total.audio);
  json.Key("totals");
  WriteTotals(json, oracle);
  json.EndObject();
  return json.Text();
}

}  // namespace zembrel::cli
