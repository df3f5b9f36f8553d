// The bar and the percent text beside it.

#include "oracle/progress_display.h"

#include <gtest/gtest.h>

#include "support/oracle_support.h"

namespace zembrel {
namespace {

using test::RecordingOracleHost;

TEST(ProgressDisplay, ThePercentIsWholeAndRoundedTowardsZero) {
  EXPECT_EQ(PercentText(0), "0 %");
  EXPECT_EQ(PercentText(37), "37 %");
  EXPECT_EQ(PercentText(100), "100 %");
}

TEST(ProgressDisplay, TheBarAndItsPercentForAnyRange) {
  RecordingOracleHost host;
  // 999 of 1000 is 99.9 percent and 9999 of 10000 is 99.99, yet both show 99 %. The full 100 %
  // comes with 10000 of 10000, not with a share that is merely close.
  ShowProgressAt(host, 999, 1000);
  ShowProgressAt(host, 9999, 10000);
  ShowProgressAt(host, 10000, 10000);
  ShowProgressAt(host, 5, 0);  // no range: nothing done yet
  // The position is passed on before its percent text, and position 5 goes through although its
  // range is 0.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"position 999", "percent 99 %", "position 9999",
                                                  "percent 99 %", "position 10000", "percent 100 %",
                                                  "position 5", "percent 0 %"}));
}

}  // namespace
}  // namespace zembrel
