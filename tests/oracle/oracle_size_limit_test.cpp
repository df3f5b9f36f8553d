// The size limit: which intervals switch to their smaller encoding, the
// estimate of the final size and the rebuilt rows.

#include <gtest/gtest.h>

#include "oracle/oracle.h"
#include "support/oracle_support.h"

namespace zembrel {
namespace {

using test::RecordingOracleHost;

// One row of test input. `choice` 1 selects the low encoding and 2 the fast one; 0 leaves the
// interval undecided. `sortKey` sets the order in which intervals are considered for switching.
struct Interval {
  double sortKey;
  int lowBytes, fastBytes, audioBytes;
  int choice;
  bool settled;
};

class OracleSizeLimit : public ::testing::Test {
 protected:
  OracleSizeLimit() { oracle.host = &host; }

  // Intervals of 10 frames each, in order.
  void Add(const std::vector<Interval>& intervals) {
    for (const Interval& i : intervals) {
      // Start frames follow from the count so far, 0, 10, 20 and so on, so a start frame also
      // identifies an interval in the expectations.
      int start = int(oracle.Intervals().size()) * 10;
      oracle.AddInterval(i.sortKey, 0, start, start + 10);
      // The sizes and the decision are written straight into the record, which relies on
      // AddInterval having appended it at the back.
      COracleInterval& record = *oracle.Intervals().back();
      record.lowVideoBytes = i.lowBytes;
      record.fastVideoBytes = i.fastBytes;
      record.audioBytes = i.audioBytes;
      record.choice = i.choice;
      record.settled = i.settled;
    }
  }

  std::vector<int> Choices() const {
    std::vector<int> choices;
    for (auto& record : oracle.Intervals()) choices.push_back(record->choice);
    return choices;
  }

  // Declared before `oracle`, so it is built first and destroyed last; the oracle holds a raw
  // pointer to it.
  RecordingOracleHost host;
  COracle oracle;
};

TEST_F(OracleSizeLimit, FinalSizeCountsAudioAndTheChosenVideo) {
  Add({{1, 1000, 2000, 500, 1, false}, {1, 1000, 3000, 0, 2, false}});
  // Low video 1000 + audio 500, then fast video 3000 + audio 0, is 4500 bytes. The result is in
  // units of 1000 bytes.
  EXPECT_DOUBLE_EQ(oracle.FinalSize(), 4.5);
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(OracleSizeLimit, FinalSizeOfAnUndecidedIntervalCountsItsAudioAndComplains) {
  Add({{1, 1000, 2000, 500, 1, false}, {1, 1000, 3000, 250, 0, false}});
  // The first interval gives 1500 bytes and the undecided one just its 250 bytes of audio, so 1750
  // in total; neither of its video sizes is used.
  EXPECT_DOUBLE_EQ(oracle.FinalSize(), 1.75);
  EXPECT_EQ(host.Messages(),
            std::vector<std::string>{"Oracle Error: Oracle Error in getting final AVI size!"});
}

TEST_F(OracleSizeLimit, SortedByKeyWithEqualKeysInIntervalOrder) {
  Add({{3, 0, 0, 0, 1, false},
       {1, 0, 0, 0, 1, false},
       {2, 0, 0, 0, 1, false},
       {1, 0, 0, 0, 1, false}});
  // Inserting in interval order is what makes the tie visible: the two intervals with key 1 start
  // at 10 and 30 and must keep that order.
  for (auto& record : oracle.Intervals()) oracle.InsertSorted(record.get());
  std::vector<int> starts;
  for (COracleInterval* record : oracle.SortedIntervals()) starts.push_back(record->startFrame);
  EXPECT_EQ(starts, (std::vector<int>{10, 30, 20, 0}));
}

TEST_F(OracleSizeLimit, LimitAboveTheEstimateChangesNothing) {
  Add({{1, 100, 2000, 0, 2, false}, {2, 3000, 1000, 0, 1, false}});
  // The current choices add up to 2000 + 3000 bytes, 5.0 KBytes, far under the limit, so the
  // second interval stays on its larger encoding.
  oracle.Optimize(1000);
  EXPECT_EQ(Choices(), (std::vector<int>{2, 1}));
  EXPECT_EQ(host.RowsText(), "FAST 0-10, LOW 10-20");
  EXPECT_EQ(host.Statuses().back(), "Waiting!");
}

TEST_F(OracleSizeLimit, LimitZeroGivesEveryCandidateItsSmallerEncoding) {
  Add({{1, 100, 2000, 0, 2, false}, {2, 3000, 1000, 0, 1, false}, {3, 500, 500, 0, 1, false}});
  oracle.Optimize(0);
  // The third interval has equal sizes and still moves from 1 to 2, so a tie counts as a candidate
  // here.
  EXPECT_EQ(Choices(), (std::vector<int>{1, 2, 2}));
  for (auto& record : oracle.Intervals()) EXPECT_TRUE(record->settled);
  // Neighbours with the same choice show up as one row, 10-30.
  EXPECT_EQ(host.RowsText(), "LOW 0-10, FAST 10-30");
  EXPECT_EQ(host.Statuses().back(), "Reached minimal size!");
}

TEST_F(OracleSizeLimit, EqualKeysSwitchInIntervalOrder) {
  // 2.0 KBytes; the first switch brings it to 1.5, which meets 1.6.
  Add({{1, 500, 1000, 0, 2, false}, {1, 500, 1000, 0, 2, false}});
  oracle.Optimize(1.6);
  EXPECT_EQ(Choices(), (std::vector<int>{1, 2}));
  EXPECT_EQ(host.Statuses().back(), "Waiting!");
}

TEST_F(OracleSizeLimit, SmallestQualityDifferenceSwitchesFirst) {
  // The smaller key belongs to the second interval, so switching by position alone would give {1,
  // 2} instead.
  Add({{5, 500, 1000, 0, 2, false}, {1, 500, 1000, 0, 2, false}});
  oracle.Optimize(1.6);
  EXPECT_EQ(Choices(), (std::vector<int>{2, 1}));
}

TEST_F(OracleSizeLimit, SettledIntervalsAreNeverSwitched) {
  // The settled interval has the lowest key and would go first if it were a candidate. It keeps
  // its 9000 bytes although the limit of 0 is then missed.
  Add({{0, 100, 9000, 0, 2, true}, {1, 100, 9000, 0, 2, false}});
  oracle.Optimize(0);
  EXPECT_EQ(Choices(), (std::vector<int>{2, 1}));
  EXPECT_EQ(oracle.SortedIntervals().size(), 1u);
  EXPECT_EQ(host.Statuses().back(), "Reached minimal size!");
}

TEST_F(OracleSizeLimit, WithoutCandidatesTheSizeIsMinimal) {
  // The sorted list stays empty, and the run must still end with the minimal size status.
  Add({{0, 100, 9000, 0, 2, true}});
  oracle.Optimize(0);
  EXPECT_EQ(host.Statuses().back(), "Reached minimal size!");
}

TEST_F(OracleSizeLimit, ReportsSortingProgressThenRebuildsTheList) {
  Add({{1, 100, 200, 0, 1, false}, {1, 100, 200, 0, 2, false}});
  // The huge limit prevents switching, leaving just the progress calls and the rebuild. With two
  // intervals each one advances the position by 10000 / 2 = 5000, and the old rows are deleted
  // before new ones are added.
  oracle.Optimize(1e9);
  std::vector<std::string> want = {
      "range 10000",       "position 0",      "percent 0 %",
      "position 5000",     "percent 50 %",    "status Sorting intervall 1 of 2 ...   ",
      "position 10000",    "percent 100 %",   "status Sorting intervall 2 of 2 ...   ",
      "position 10000",    "percent 100 %",   "status Optimizing...",
      "delete rows",       "row LOW 0 10 -1", "show 0",
      "row FAST 10 20 -1", "show 1",          "status Waiting!"};
  EXPECT_EQ(host.calls, want);
}

}  // namespace
}  // namespace zembrel
