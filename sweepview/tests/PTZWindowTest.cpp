// Moving, zooming, dragging and picking PTZ windows, and turning the
// panoramas, over the recording fake.
#include "PanoramaFixture.h"

namespace {

// Standard x of PTZ windows 0 to 7, needed by the InitPTZPorts test at the end.
const float kStandardX[8] = {0.30f, 0.51f, 0.72f, 0.72f, 0.72f, 0.51f, 0.30f, 0.30f};

// Every test starts with sub-ports for PTZ windows 0 to 7 and for the fisheye view, number 8;
// tests that need another layout change the view themselves.
class PTZTest : public PanoramaFixture {
 protected:
  void SetUp() override {
    PanoramaFixture::SetUp();
    ASSERT_TRUE(m->ChangeView(3, 10));  // ceiling, fisheye with 8 PTZ windows
  }
  // Asks the control for its own record, not the fake. It uses EXPECT because ASSERT returns
  // without a value and cannot stand in a function returning float.
  float X(int w) {
    float xy[2];
    EXPECT_TRUE(m->GetPTZPosition(3, w, xy));
    return xy[0];
  }
  float Y(int w) {
    float xy[2];
    EXPECT_TRUE(m->GetPTZPosition(3, w, xy));
    return xy[1];
  }
};

TEST_F(PTZTest, MovePTZByDirection) {
  // Pan speed 5 and tilt speed 10: (dx, dy) = (0.005, 0.010).
  const float sx[8] = {0, 0, -1, 1, -1, 1, -1, 1};
  const float sy[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
  // Directions 0 and 1 change y only, 2 and 3 x only, 4 to 7 both. The signs cancel over the eight
  // moves, so the window ends about where it began and never nears the edge.
  for (int dir = 0; dir < 8; ++dir) {
    SCOPED_TRACE(dir);
    const float x0 = X(1), y0 = Y(1);
    const size_t mark = Mark();
    ASSERT_TRUE(m->MovePTZ(3, 1, dir, 5, 10));
    EXPECT_FLOAT_EQ(X(1), x0 + sx[dir] * 0.005f);
    EXPECT_FLOAT_EQ(Y(1), y0 + sy[dir] * 0.010f);
    const auto calls = Since(mark);
    // X and Y were read after the mark, so a single call also proves that reading a position does
    // not reach the engine.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fn, "Vcx_FEC_SetParam");
    EXPECT_EQ(calls[0].args[1], m->GetPortByView(3, 1));
    EXPECT_EQ(calls[0].param.nUpDateType, 8u);
    EXPECT_FLOAT_EQ(calls[0].param.stPTZParam.fValue1, X(1));
  }
  // Direction 4 from the standard position of window 1 (0.51, 0.30).
  ASSERT_TRUE(m->ChangeView(3, 10));
  // The view change above put the window back on its standard position, so the result is (0.505,
  // 0.290) whatever the loop left.
  ASSERT_TRUE(m->MovePTZ(3, 1, 4, 5, 10));
  EXPECT_FLOAT_EQ(X(1), 0.51f - 0.005f);
  EXPECT_FLOAT_EQ(Y(1), 0.30f - 0.010f);

  // Directions end at 7, and 8 is the fisheye view, not a PTZ window. All three are refused before
  // the engine is called.
  const size_t mark = Mark();
  EXPECT_FALSE(m->MovePTZ(3, 1, 8, 5, 10));
  EXPECT_FALSE(m->MovePTZ(3, 1, -1, 5, 10));
  EXPECT_FALSE(m->MovePTZ(3, 8, 0, 5, 10));
  EXPECT_FLOAT_EQ(X(1), 0.51f - 0.005f);
  EXPECT_TRUE(Since(mark).empty());
}

TEST_F(PTZTest, SetPositionOnlyStrictlyInsideTheUnitSquare) {
  // Each pair has one coordinate on or beyond an edge and the other valid, so both axes are tested
  // at both ends.
  const float bad[][2] = {{1.0f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 1.0f}, {-0.1f, 0.5f}, {0.5f, 1.2f}};
  const size_t mark = Mark();
  for (const auto& p : bad) EXPECT_FALSE(m->SetPTZPosition(3, 2, p));
  EXPECT_FALSE(m->SetPTZPosition(3, 2, nullptr));
  EXPECT_TRUE(Since(mark).empty());
  EXPECT_FLOAT_EQ(X(2), 0.72f);
  const float good[2] = {0.001f, 0.999f};
  ASSERT_TRUE(m->SetPTZPosition(3, 2, good));
  EXPECT_FLOAT_EQ(X(2), 0.001f);
  // Reads y from the fake, which shows that the position reached the engine and not only the
  // control's record.
  tagFECParam p;
  int pl, co;
  ASSERT_TRUE(fakevcx::SubPort(m->GetPortByView(3, 2), &p, &pl, &co));
  EXPECT_FLOAT_EQ(p.stPTZParam.fValue2, 0.999f);
}

TEST_F(PTZTest, ZoomStepsOfAHundredthAndTheEnginesRefusal) {
  tagFECParam p;
  int pl, co;
  const int sub = m->GetPortByView(3, 0);
  // The record holds the engine's zoom (read back when the outline was
  // coloured): steps go from there.
  ASSERT_TRUE(fakevcx::SubPort(sub, &p, &pl, &co));
  const float z0 = p.fZoom;
  // A delta of -120 raises the zoom and 120 lowers it; the last argument counts steps of 0.01, so
  // 3 gives 0.03.
  ASSERT_TRUE(m->SetPTZZoom(3, 0, -120, 1));
  ASSERT_TRUE(fakevcx::SubPort(sub, &p, &pl, &co));
  EXPECT_FLOAT_EQ(p.fZoom, z0 + 0.01f);
  ASSERT_TRUE(m->SetPTZZoom(3, 0, -120, 3));
  ASSERT_TRUE(fakevcx::SubPort(sub, &p, &pl, &co));
  EXPECT_FLOAT_EQ(p.fZoom, z0 + 0.01f + 0.03f);
  ASSERT_TRUE(m->SetPTZZoom(3, 0, 120, 1));
  ASSERT_TRUE(fakevcx::SubPort(sub, &p, &pl, &co));
  EXPECT_FLOAT_EQ(p.fZoom, z0 + 0.01f + 0.03f - 0.01f);
  EXPECT_EQ(fakevcx::CallsOf("Vcx_FEC_SetParam").back().param.nUpDateType, 2u);
  // Below 0: the engine refuses and the record takes the engine's zoom back.
  const float before = p.fZoom;
  // Ten steps down ask for 0.10 less than z0 + 0.03. Starting from 0.005 that is 0.035 - 0.10 =
  // -0.065, which the fake refuses.
  EXPECT_FALSE(m->SetPTZZoom(3, 0, 120, 10));
  EXPECT_EQ(fakevcx::Names().back(), "Vcx_FEC_GetParam");
  ASSERT_TRUE(m->SetPTZZoom(3, 0, -120, 1));  // from the engine's zoom, not from below 0
  ASSERT_TRUE(fakevcx::SubPort(sub, &p, &pl, &co));
  EXPECT_FLOAT_EQ(p.fZoom, before + 0.01f);
}

TEST_F(PTZTest, DraggingInTheWindowOrOnItsOutline) {
  float x = -1, y = -1;
  // The third argument is the window the drag happens in: window 2 itself here, the fisheye view 8
  // further down. Each must arrive as its own sub-port.
  ASSERT_TRUE(m->PTZ2Window(3, 2, 2, 0.72f, 0.30f, 0.5f, 0.5f, 0.6f, 0.4f, &x, &y));
  auto c = fakevcx::CallsOf("Vcx_FEC_PTZ2WindowEx").back();
  EXPECT_EQ(c.args[1], m->GetPortByView(3, 2));
  EXPECT_EQ(c.args[2], m->GetPortByView(3, 2));
  // Exact comparison works because both sides are the same floats widened to double.
  EXPECT_EQ((std::vector<double>(c.args.begin() + 3, c.args.end())),
            (std::vector<double>{0.72f, 0.30f, 0.5f, 0.5f, 0.6f, 0.4f}));
  EXPECT_FLOAT_EQ(x, 0.82f);
  ASSERT_TRUE(m->PTZ2Window(3, 2, 8, 0.72f, 0.30f, 0.5f, 0.5f, 0.6f, 0.4f, &x, &y));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_FEC_PTZ2WindowEx").back().args[2], m->GetPortByView(3, 8));
  const size_t mark = Mark();
  // View 10 has no sub-port in this layout, and the next call has no place for x. Both report
  // success without a call, while 9 as the PTZ window is an error.
  EXPECT_TRUE(m->PTZ2Window(3, 2, 10, 0, 0, 0, 0, 0, 0, &x, &y));
  EXPECT_TRUE(m->PTZ2Window(3, 2, 2, 0, 0, 0, 0, 0, 0, nullptr, &y));
  EXPECT_FALSE(m->PTZ2Window(3, 9, 9, 0, 0, 0, 0, 0, 0, &x, &y));
  EXPECT_TRUE(Since(mark).empty());
}

TEST_F(PTZTest, PickingTheWindowUnderTheMouse) {
  ASSERT_TRUE(m->ChangeView(3, 9));  // windows 5, 6, 7 only
  int w = -1;
  fakevcx::SetPTZPortAt(-1);
  EXPECT_FALSE(m->GetCurrentPTZWindow(0.9f, 0.9f, 3, &w));
  EXPECT_EQ(w, -1);
  // The fake ignores the coordinates, so this checks only the way back from sub-port to window
  // index.
  fakevcx::SetPTZPortAt(m->GetPortByView(3, 6));
  EXPECT_TRUE(m->GetCurrentPTZWindow(0.3f, 0.6f, 3, &w));
  EXPECT_EQ(w, 6);
  // A sub-port that is no PTZ window's leaves the index as it was.
  w = -1;
  fakevcx::SetPTZPortAt(m->GetPortByView(3, 8));
  EXPECT_FALSE(m->GetCurrentPTZWindow(0.5f, 0.5f, 3, &w));
  EXPECT_EQ(w, -1);
}

TEST_F(PTZTest, TurningThePanoramas) {
  ASSERT_TRUE(m->ChangeView(2, 2));
  float start = -1;
  ASSERT_TRUE(m->FEC_GetStart360WideScanOff(2, &start));
  EXPECT_FLOAT_EQ(start, 0.0f);
  // Direction 2 adds the step to the start, 0.5 + 0.25 = 0.75; direction 7 below subtracts it, 0.5
  // - 0.25 = 0.25.
  ASSERT_TRUE(m->Set360WideScanOffset(2, 2, 1, 0.5f, 0.25f));
  EXPECT_FLOAT_EQ(fakevcx::CallsOf("Vcx_FEC_SetParam").back().param.fWideScanOffset, 0.75f);
  ASSERT_TRUE(m->Set360WideScanOffset(2, 7, 1, 0.5f, 0.25f));
  EXPECT_FLOAT_EQ(fakevcx::CallsOf("Vcx_FEC_SetParam").back().param.fWideScanOffset, 0.25f);
  // Direction 0 sends the current offset again.
  ASSERT_TRUE(m->Set360WideScanOffset(2, 0, 1, 9.0f, 9.0f));
  // The two 9.0 values must leave no trace: the offset is still 0.25, sent with mask 4 to the
  // panorama view's sub-port.
  const auto last = fakevcx::CallsOf("Vcx_FEC_SetParam").back();
  EXPECT_FLOAT_EQ(last.param.fWideScanOffset, 0.25f);
  EXPECT_EQ(last.param.nUpDateType, 4u);
  EXPECT_EQ(last.args[1], m->GetPortByView(2, 9));
  // The wall does not turn.
  const size_t mark = Mark();
  // Both report success for place 1, yet no call may reach the engine.
  EXPECT_TRUE(m->Set180WideScanOffset(1, 2, 1, 0, 1));
  EXPECT_TRUE(m->FEC_GetStart180WideScanOff(1, &start));
  EXPECT_TRUE(Since(mark).empty());
}

TEST_F(PTZTest, CurrentPTZPortIsTheWindowsSubPort) {
  ASSERT_TRUE(m->SetCurrentPTZPort(3, 4));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_FEC_SetCurrentPTZPort").back().args[1], m->GetPortByView(3, 4));
  // The control reports success even when the engine refuses.
  fakevcx::Fail("Vcx_FEC_SetCurrentPTZPort");
  EXPECT_TRUE(m->SetCurrentPTZPort(3, 4));
}

TEST_F(PTZTest, InitPTZPortsMakesEightPTZSubPortsAtZoomOneHundredth) {
  // Kind 0 creates the fisheye view alone, so the PTZ sub-ports found below must come from
  // InitPTZPorts.
  ASSERT_TRUE(m->ChangeView(2, 0));
  ASSERT_TRUE(m->InitPTZPorts(2));
  for (int i = 0; i < 8; ++i) {
    tagFECParam p;
    int pl, co;
    ASSERT_TRUE(fakevcx::SubPort(m->GetPortByView(2, i), &p, &pl, &co));
    EXPECT_EQ(co, 0x100);
    EXPECT_FLOAT_EQ(p.fZoom, 0.01f);
    EXPECT_FLOAT_EQ(p.stPTZParam.fValue1, kStandardX[i]);
  }
}

}  // namespace
