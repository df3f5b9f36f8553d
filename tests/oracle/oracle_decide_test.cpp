// Decisions per interval and the rows they give, from stored values.

#include <gtest/gtest.h>

#include "oracle/oracle.h"
#include "support/oracle_support.h"

namespace zembrel {
namespace {

using test::RecordingOracleHost;

// Checks how COracle turns the stored values of an interval into a LOW or FAST choice, and how
// those choices become rows in the host. Add builds an interval record directly, so no movie is
// opened. Decide judges one record, ExtendRun joins equal neighbouring decisions, FlushRun emits
// the run still open, and AskAll takes the whole list through these steps. The recording host logs
// its calls in order, so the tests can compare the exact sequence as well as the rows.
class OracleDecide : public ::testing::Test {
 protected:
  OracleDecide() { oracle.host = &host; }

  COracleInterval& Add(double low, double fast, int start, int end, int lowBytes = 100,
                       int fastBytes = 200) {
    oracle.AddInterval(low, fast, start, end);
    COracleInterval& record = *oracle.Intervals().back();
    // AddInterval takes no sizes, so they are set here. With the defaults LOW is the smaller, 100
    // against 200.
    record.lowVideoBytes = lowBytes;
    record.fastVideoBytes = fastBytes;
    return record;
  }

  // Declared before the oracle, which keeps a pointer to it, so it is destroyed after it.
  RecordingOracleHost host;
  COracle oracle;
};

TEST_F(OracleDecide, AddIntervalKeepsTheValuesAndTheirDifference) {
  COracleInterval& record = Add(10, 9.5, 12, 24);
  EXPECT_EQ(record.qualityLow, 10);
  EXPECT_EQ(record.qualityFast, 9.5);
  EXPECT_EQ(record.sortKey, 0.5);
  EXPECT_EQ(record.startFrame, 12);
  EXPECT_EQ(record.endFrame, 24);
  EXPECT_FALSE(record.settled);
  // 0 means undecided; the run test below shows 1 for LOW and 2 for FAST.
  EXPECT_EQ(record.choice, 0);
}

struct DecideCase {
  const char* what;
  double oracleValue, comparisonValue;
  double qualityLow, qualityFast;
  int frames, lowBytes, fastBytes;
  bool low, settled;
};

// R is (low - fast) / fast in percent: 10 against 9.6 gives 4.17, within a bias of 5, so LOW. The
// first two tolerance cases go against the ratio: 20.9 against 9.0 is R 132 and would give FAST,
// yet LOW wins as the smaller.
TEST_F(OracleDecide, RatioAndToleranceTests) {
  const DecideCase cases[] = {
      {"R 4.17 within the bias", 5, 0, 10, 9.6, 12, 100, 200, true, false},
      {"R 6.38 beyond the bias", 5, 0, 10, 9.4, 12, 100, 200, false, false},
      {"both identical to the original", 0, 0, 0, 0, 12, 300, 200, true, false},
      {"both identical, bias towards FAST", -1, 0, 0, 0, 12, 100, 200, false, false},
      {"negative bias, LOW 6 % better", -5, 0, 9.4, 10, 12, 100, 200, true, false},
      {"negative bias, LOW 4 % better", -5, 0, 9.6, 10, 12, 100, 200, false, false},
      {"tolerance: d 11 < 12, LOW smaller", 5, 1, 20.9, 9.0, 12, 100, 200, true, true},
      {"tolerance: d 11 < 12, FAST smaller", 5, 1, 9.0, 20.9, 12, 300, 200, false, true},
      {"tolerance: equal sizes take FAST", 5, 1, 20.9, 9.0, 12, 200, 200, false, true},
      {"tolerance: d 12 not below 12", 5, 1, 21.0, 9.0, 12, 100, 200, false, false},
      {"comparison value 0 never holds", 500, 0, 9.0, 9.0, 12, 300, 200, true, false},
  };
  for (const DecideCase& c : cases) {
    oracle.oracleValue = c.oracleValue;
    oracle.comparisonValue = c.comparisonValue;
    COracleInterval& record =
        Add(c.qualityLow, c.qualityFast, 0, c.frames, c.lowBytes, c.fastBytes);
    // Starts from the opposite flag, so Decide has to write it in both directions.
    record.settled = !c.settled;
    EXPECT_EQ(oracle.Decide(record), c.low) << c.what;
    EXPECT_EQ(record.settled, c.settled) << c.what;
  }
}

TEST_F(OracleDecide, RunsOfEqualDecisionsBecomeOneRowEach) {
  struct Step {
    int start, end;
    bool low;
  } steps[] = {{0, 12, true}, {12, 24, true}, {24, 30, false}, {30, 40, true}};
  OracleRunState run;
  // The decision is passed in, so the qualities of 1 play no part. Only a change of decision emits
  // a row, which is why 30-40 is missing until the flush.
  for (const Step& s : steps) oracle.ExtendRun(Add(1, 1, s.start, s.end), s.low, run);
  EXPECT_EQ(host.RowsText(), "LOW 0-24, FAST 24-30");
  oracle.FlushRun(run);
  EXPECT_EQ(host.RowsText(), "LOW 0-24, FAST 24-30, LOW 30-40");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"row LOW 0 24 -1", "show 0", "row FAST 24 30 -1",
                                                  "show 1", "row LOW 30 40 -1", "show 2"}));
  EXPECT_EQ(host.rows[0].movie, &oracle.lowMovie);
  EXPECT_EQ(host.rows[1].movie, &oracle.fastMovie);
  std::vector<int> choices;
  for (auto& record : oracle.Intervals()) choices.push_back(record->choice);
  EXPECT_EQ(choices, (std::vector<int>{1, 1, 2, 1}));
}

TEST_F(OracleDecide, FlushWithoutIntervalsAddsNothing) {
  OracleRunState run;
  oracle.FlushRun(run);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(OracleDecide, AskAllDecidesEveryIntervalAndReportsProgress) {
  oracle.oracleValue = 5;
  Add(10, 9.6, 0, 12);   // LOW
  Add(10, 9.4, 12, 24);  // FAST
  Add(10, 9.4, 24, 30);  // FAST
  oracle.AskAll();
  EXPECT_EQ(host.RowsText(), "LOW 0-12, FAST 12-30");
  // Interval i of 3 gives i * 10000 / 3 with the fraction dropped; the second 10000 comes after
  // the last flush.
  EXPECT_EQ(host.Positions(), (std::vector<int>{0, 3333, 6666, 10000, 10000}));
  std::vector<std::string> want = {"range 10000",
                                   "position 0",
                                   "percent 0 %",
                                   "position 3333",
                                   "percent 33 %",
                                   "status Asking Oracle for intervall 1 of 3 ...   ",
                                   "position 6666",
                                   "percent 66 %",
                                   "status Asking Oracle for intervall 2 of 3 ...   ",
                                   "row LOW 0 12 -1",
                                   "show 0",
                                   "position 10000",
                                   "percent 100 %",
                                   "status Asking Oracle for intervall 3 of 3 ...   ",
                                   "row FAST 12 30 -1",
                                   "show 1",
                                   "position 10000",
                                   "percent 100 %"};
  EXPECT_EQ(host.calls, want);
}

// With one interval no decision can change, so the row comes from the final flush alone.
TEST_F(OracleDecide, AskAllOfASingleIntervalGivesOneRow) {
  Add(3, 4, 0, 1);
  oracle.AskAll();
  EXPECT_EQ(host.RowsText(), "LOW 0-1");
}

}  // namespace
}  // namespace zembrel
