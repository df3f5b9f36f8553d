/*
 * Turns the metric and fit choices into their words and back. The lookups compare with what the
 * name functions return, so each word is spelled in one place; the match is exact, and an unknown
 * word gives nullopt.
 */
#include "oracle/oracle_options.h"

namespace zembrel {

const char* MetricName(OracleMetric metric) {
  switch (metric) {
    case OracleMetric::kPsnr:
      return "psnr";
    case OracleMetric::kSsim:
      return "ssim";
    default:
      return "sad";
  }
}

const char* FitName(OracleFit fit) {
  return fit == OracleFit::kEqualSlope ? "equal-slope" : "parts";
}

std::optional<OracleMetric> MetricFromName(const std::string& name) {
  // A new metric must join this list as well as the switch, or its word is not recognised.
  for (OracleMetric m : {OracleMetric::kSad, OracleMetric::kPsnr, OracleMetric::kSsim})
    if (name == MetricName(m)) return m;
  return std::nullopt;
}

std::optional<OracleFit> FitFromName(const std::string& name) {
  for (OracleFit f : {OracleFit::kParts, OracleFit::kEqualSlope})
    if (name == FitName(f)) return f;
  return std::nullopt;
}

}  // namespace zembrel
