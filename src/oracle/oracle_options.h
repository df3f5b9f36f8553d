#pragma once

// The choices beyond the oracle value, the comparison value and the size
// limit: which measurement the decision weighs, how a size limit is met, and
// a quality the final must reach. The defaults are the oracle's own rules.

#include <optional>
#include <string>

namespace zembrel {

enum class OracleMetric { kSad, kPsnr, kSsim };
enum class OracleFit { kParts, kEqualSlope };

struct QualityTarget {
  bool on = false;
  double meanPsnr = 0;  // dB the chosen mix's mean luma PSNR must reach
  bool minOn = false;
  double minPsnr = 0;  // dB no frame may fall below where either encoding keeps it
};

struct OracleChoices {
  OracleMetric metric = OracleMetric::kSad;
  OracleFit fit = OracleFit::kParts;
  QualityTarget target;
  // The caller shows the metrics (a chart, a size-quality curve).
  bool metricsWanted = false;

  // Anything but the defaults needs the metrics beside the oracle file.
  bool NeedsMetrics() const {
    return metric != OracleMetric::kSad || fit != OracleFit::kParts || target.on || metricsWanted;
  }
};

// "sad", "psnr", "ssim"; "parts", "equal-slope": the command line's and the
// project file's words.
const char* MetricName(OracleMetric metric);
const char* FitName(OracleFit fit);
std::optional<OracleMetric> MetricFromName(const std::string& name);
std::optional<OracleFit> FitFromName(const std::string& name);

}  // namespace zembrel
