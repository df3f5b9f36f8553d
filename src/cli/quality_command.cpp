// `quality --original O MOVIE...`: how close each movie is to the original by
// the oracle's metrics, so that a user can check a final AVI.

#include <cstdio>
#include <memory>

#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "media/cavi_file.h"
#include "oracle/movie_quality.h"

namespace zembrel::cli {
namespace {

struct QualityOptions {
  std::string original;
  std::vector<std::string> movies;
  bool json = false;
};

// The path is kept beside the figures because movies that fail are left out, so results need not
// line up with options.movies.
struct Measured {
  std::string path;
  MovieQuality quality;
};

// With no results the JSON form still prints a whole document with an empty "movies" array; the
// text form prints nothing.
void Print(const std::vector<Measured>& results, const QualityOptions& options) {
  if (options.json) {
    JsonWriter json;
    json.BeginDocument().Member("original", ToUtf8(options.original)).Key("movies").BeginArray();
    for (const Measured& m : results) {
      json.BeginObject()
          .Member("file", ToUtf8(m.path))
          .Member("frames", m.quality.frames)
          .Member("psnr_mean", m.quality.psnrMean)
          .Member("psnr_min", m.quality.psnrMin)
          .Member("ssim_mean", m.quality.ssimMean)
          .Member("bytes", m.quality.bytes)
          .EndObject();
    }
    json.EndArray().EndObject();
    std::printf("%s\n", json.Text().c_str());
    return;
  }
  for (const Measured& m : results) {
    std::printf("%s\tPSNR mean %.3f dB, minimum %.3f dB\tSSIM %.5f\t%llu bytes\t%d frames\n",
                ToUtf8(m.path).c_str(), m.quality.psnrMean, m.quality.psnrMin, m.quality.ssimMean,
                static_cast<unsigned long long>(m.quality.bytes), m.quality.frames);
  }
}

// Without the original nothing can be compared, so that failure ends the command. A movie that
// fails only sets the exit status: the others are still measured and printed.
int RunQuality(Session& session, const QualityOptions& options) {
  CAVIFile original;
  if (!ShowOpenMessages(session.host(), original, original.OpenOriginal(options.original)))
    return kExitFailure;
  std::vector<Measured> results;
  int status = kExitOk;
  for (const std::string& path : options.movies) {
    CAVIFile movie;
    if (!ShowOpenMessages(session.host(), movie, movie.Open(path))) {
      status = kExitFailure;
      continue;
    }
    // Starts a new phase for each movie, so the elapsed and remaining times count for this movie
    // alone.
    session.progress().SetRange(10000);
    session.progress().SetStatus("Measuring " + path + " ...");
    Result<MovieQuality> quality = MeasureMovieQuality(
        movie, original,
        [&session](int done, int of) {
          // Progress runs in hundredths of a percent: 30 of 120 frames give 30 * 10000 / 120 =
          // 2500, shown as "25 %". The product is 64 bits wide because an int would overflow past
          // 214748 frames. A total of 0 counts as done.
          int position = of > 0 ? int(int64_t(done) * 10000 / of) : 10000;
          session.progress().SetPosition(position);
          session.progress().SetPercent(std::to_string(position / 100) + " %");
        },
        &session.host());
    if (!quality) {
      status = session.Fail("Cannot compare " + path + " with " + options.original + ": " +
                            quality.message());
      continue;
    }
    results.push_back({path, *quality});
  }
  // The progress line has to go before the results reach stdout, or both would mix on one
  // terminal.
  session.EndProgress();
  Print(results, options);
  return status;
}

}  // namespace

void AddQualityCommand(CLI::App& app, CommandAction& action) {
  // Shared, because the parser fills the options after this function has returned and the stored
  // action reads them later still.
  auto options = std::make_shared<QualityOptions>();
  CLI::App* command = app.add_subcommand(
      "quality", "Luma PSNR (mean, minimum), SSIM and size of each movie against the original");
  command->add_option("--original", options->original, "The uncompressed original")->required();
  command->add_option("MOVIE", options->movies, "The movies to measure")->required();
  command->add_flag("--json", options->json, "Print the figures as JSON");
  // Parsing only stores the action; the caller runs it once it has a Session. `action` is held by
  // reference and must outlive the parsing.
  command->callback([options, &action] {
    action = [options](Session& session) { return RunQuality(session, *options); };
  });
}

}  // namespace zembrel::cli
