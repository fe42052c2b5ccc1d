// The auto cruise on its thread, over the recording fake.
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "PanoramaFixture.h"

namespace {

bool WaitFor(const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class CruiseTest : public PanoramaFixture {
 protected:
  void SetUp() override {
    PanoramaFixture::SetUp();
    QObject::connect(m.get(), &CPanoramaControl::SignalSetHideOutlionTimer, m.get(), [this] { ++ended; },
                     Qt::QueuedConnection);
  }
  // Scans of one sub-port so far, and their steps.
  static std::vector<double> Steps(int sub) {
    std::vector<double> out;
    for (const FakeCall& c : fakevcx::CallsOf("Vcx_FEC_Scan"))
      if (c.args[1] == sub) out.push_back(c.args[2]);
    return out;
  }
  int ended = 0;  // GUI thread only
};

TEST_F(CruiseTest, StepsAreSpeedTimesThousandthOnTheWallAndTwoThousandthsElsewhere) {
  struct Case {
    int place;
    unsigned speed;
    float step;
  };
  const Case cases[] = {{1, 1, 0.001f}, {1, 7, 0.007f}, {2, 10, 0.02f}, {3, 3, 0.006f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    ASSERT_TRUE(m->ChangeView(c.place, 10));
    const int sub = m->GetPortByView(c.place, 4);
    m->SetCruiseSpeed(c.speed);
    const size_t before = Steps(sub).size();
    const int endedBefore = ended;
    ASSERT_TRUE(m->StartCruise(c.place, 10, 4));
    ASSERT_TRUE(WaitFor([&] { return Steps(sub).size() >= before + 3; }));
    ASSERT_TRUE(m->StartCruise(c.place, 10, 4));  // the second call ends it
    ASSERT_TRUE(WaitFor([&] { return ended == endedBefore + 1; }));
    const std::vector<double> steps = Steps(sub);
    for (size_t i = before; i < steps.size(); ++i) EXPECT_FLOAT_EQ(float(steps[i]), c.step);
    // Each scan's result is written with mask 8.
    const auto set = fakevcx::CallsOf("Vcx_FEC_SetParam").back();
    EXPECT_EQ(set.args[1], sub);
    EXPECT_EQ(set.param.nUpDateType, 8u);
  }
}

TEST_F(CruiseTest, ASecondWindowTakesTheCruiseOver) {
  ASSERT_TRUE(m->ChangeView(3, 10));
  const int s3 = m->GetPortByView(3, 3), s5 = m->GetPortByView(3, 5);
  ASSERT_TRUE(m->StartCruise(3, 10, 3));
  ASSERT_TRUE(WaitFor([&] { return !Steps(s3).empty(); }));
  ASSERT_TRUE(m->StartCruise(3, 10, 5));
  EXPECT_FALSE(m->IsCruising(3));
  EXPECT_TRUE(m->IsCruising(5));
  ASSERT_TRUE(WaitFor([&] { return Steps(s5).size() >= 2; }));
  // Window 3 no longer moves once window 5 has.
  const size_t n3 = Steps(s3).size();
  ASSERT_TRUE(WaitFor([&] { return Steps(s5).size() >= 5; }));
  EXPECT_EQ(Steps(s3).size(), n3);
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(m->StartCruise(3, 10, 8));
  EXPECT_TRUE(m->IsCruising(5));
  m->StopCruise();
  ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
}

TEST_F(CruiseTest, AFailingStepIsRetriedEveryPass) {
  ASSERT_TRUE(m->ChangeView(3, 9));  // window 0 has no sub-port here
  ASSERT_TRUE(m->StartCruise(3, 9, 0));
  ASSERT_TRUE(WaitFor([&] { return Steps(-1).size() >= 3; }));
  EXPECT_TRUE(m->IsCruising(0));
  m->StopCruise();
  ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
}

// Cruising turned off and straight on again, while the loop is seeing the
// flags cleared: the cruise that was asked for runs.
TEST_F(CruiseTest, StartingWhileTheLoopEndsStartsARunningLoop) {
  ASSERT_TRUE(m->ChangeView(2, 10));
  const int sub = m->GetPortByView(2, 1);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(m->StartCruise(2, 10, 1));
    const size_t n = Steps(sub).size();
    ASSERT_TRUE(WaitFor([&] { return Steps(sub).size() > n; }));
    m->StopCruise();
    // Give the loop a varying head start into its ending.
    std::this_thread::sleep_for(std::chrono::microseconds(250 * (round % 50)));
    ASSERT_TRUE(m->StartCruise(2, 10, 1));
    const size_t k = Steps(sub).size();
    ASSERT_TRUE(WaitFor([&] { return Steps(sub).size() >= k + 2; })) << "no cruise although window 1 cruises";
    m->StopCruise();
  }
}

TEST_F(CruiseTest, DestroyingTheControlEndsTheCruise) {
  ASSERT_TRUE(m->ChangeView(1, 6));
  ASSERT_TRUE(m->StartCruise(1, 6, 2));
  ASSERT_TRUE(WaitFor([&] { return !Steps(m->GetPortByView(1, 2)).empty(); }));
  m.reset();  // waits for the loop, then releases the port
  const size_t n = fakevcx::Count("Vcx_FEC_Scan");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fakevcx::Count("Vcx_FEC_Scan"), n);
  EXPECT_EQ(fakevcx::Count("Vcx_FreePort"), 1u);
}

}  // namespace
