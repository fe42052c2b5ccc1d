// The panorama view control's views, circle, colours and playback over the
// recording fake.
#include <QTemporaryDir>
#include <cstring>

#include "PanoramaFixture.h"
#include "PlayControl.h"

namespace {

using ViewTest = PanoramaFixture;

// One sub-port that ChangeView is expected to create. The correction is 0x100 for a PTZ window, 0
// for fisheye, 0x300 for panorama and 0x200 for the 180 view.
struct Made {
  int correct;
  int window;  // PTZ window 0..7, or 8 fisheye, 9 panorama, 10 180
};

// The view numbers that GetPortByView takes, following directly on PTZ windows 0 to 7.
constexpr int F = 8, P = 9, H = 10;

// The sub-ports each display kind creates, in order: PTZ windows ascending,
// then the view (floor and ceiling; the wall's own column below).
std::vector<Made> Expected(int place, int kind) {
  std::vector<int> ptz;
  int view = -1;
  switch (kind) {
    case 0: view = F; break;
    case 1: view = H; break;
    case 2: view = P; break;
    case 3: ptz = {0}; view = P; break;
    case 4: ptz = {5, 6, 7}; view = P; break;
    case 5: ptz = {0, 1, 2, 4, 5, 6}; view = P; break;
    case 6: ptz = {0, 1, 2, 3, 4, 5, 6, 7}; view = P; break;
    case 7: ptz = {0, 2}; view = F; break;
    case 8: ptz = {0, 2, 4, 6}; view = F; break;
    case 9: ptz = {5, 6, 7}; view = F; break;
    case 10: ptz = {0, 1, 2, 3, 4, 5, 6, 7}; view = F; break;
  }
  // At the wall, place 1, these four kinds create nothing, not even their PTZ windows. The other
  // kinds are the same for all three places.
  if (place == 1 && (kind == 1 || kind == 3 || kind == 5 || kind == 7)) return {};
  std::vector<Made> out;
  // PTZ windows come before the view, and the test compares in this order. Kind 7 gives window 0,
  // window 2, then the fisheye view.
  for (int w : ptz) out.push_back({0x100, w});
  out.push_back({view == F ? 0 : view == P ? 0x300 : 0x200, view});
  return out;
}

// Depends on the kind alone: the wall gets mode 2 for kinds 3 and 5 too, although it has no PTZ
// windows there. Kinds 7 and 8 have PTZ windows but mode 0.
int OutlineMode(int kind) {
  if (kind == 3 || kind == 4 || kind == 5 || kind == 9) return 2;
  if (kind == 6 || kind == 10) return 1;
  return 0;
}

// Kinds whose PTZ windows start from kAlternate instead of kStandard.
bool Alternate(int kind) { return kind == 4 || kind == 7 || kind == 8 || kind == 9; }

// Runs around the edge of a square, corner, middle, corner, starting at the smallest x and y.
const float kStandard[8][2] = {{0.30f, 0.30f}, {0.51f, 0.30f}, {0.72f, 0.30f}, {0.72f, 0.51f},
                               {0.72f, 0.72f}, {0.51f, 0.72f}, {0.30f, 0.72f}, {0.30f, 0.51f}};
// Differs from kStandard in windows 5, 6 and 7 only, which form a triangle on the thirds. Kind 7
// shows windows 0 and 2, where both tables agree; kinds 4, 8 and 9 show the difference.
const float kAlternate[8][2] = {{0.30f, 0.30f},         {0.51f, 0.30f},         {0.72f, 0.30f},
                                {0.72f, 0.51f},         {0.72f, 0.72f},         {0.666667f, 0.666667f},
                                {0.333333f, 0.666667f}, {0.50f, 0.333333f}};
// Entry i is the outline of PTZ window i. Entries 8 to 11 belong to no PTZ window and are checked
// only by the ColourTable test.
const uint8_t kColours[12][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 0, 255},
                                 {127, 0, 255, 255}, {0, 255, 255, 255}, {255, 127, 0, 255}, {0, 127, 127, 255},
                                 {78, 2, 116, 255},  {78, 2, 116, 255},  {78, 2, 116, 255},  {78, 2, 116, 255}};

// The handle the fixture bound to each view, such as 2003 for PTZ window 3 and 1001 for the
// fisheye view.
HWND WindowOf(int w) {
  if (w < 8) return PanoramaFixture::PTZWnd(w);
  return w == F ? PanoramaFixture::kFisheyeWnd : w == P ? PanoramaFixture::kPanoramaWnd : PanoramaFixture::k180Wnd;
}

TEST_F(ViewTest, ChangeViewCreatesTheSubPortsOfEveryMountingAndKindInOrder) {
  // All 33 pairs run on one control, so each change also has to clear away the layout before it.
  for (int place = 1; place <= 3; ++place)
    for (int kind = 0; kind <= 10; ++kind) {
      SCOPED_TRACE("place " + std::to_string(place) + " kind " + std::to_string(kind));
      const size_t mark = Mark();
      ASSERT_TRUE(m->ChangeView(place, kind));
      const std::vector<FakeCall> calls = Since(mark);
      // The three opening calls come even when nothing is created, as for the wall in kind 1.
      // Disabling first drops the old sub-ports, so their numbers are free again.
      ASSERT_GE(calls.size(), 3u);
      EXPECT_EQ(calls[0].fn, "Vcx_FEC_Disable");
      EXPECT_EQ(calls[1].fn, "Vcx_FEC_Enable");
      EXPECT_EQ(calls[2].fn, "Vcx_FEC_SetPTZOutLineShowMode");
      EXPECT_EQ(calls[2].args[1], OutlineMode(kind));

      // Each creation: GetPort, for a PTZ window its position (mask 8), the window.
      const std::vector<Made> want = Expected(place, kind);
      // Walks the log behind the opening calls: three entries for a PTZ window, two for a view,
      // which gets no position.
      size_t i = 3;
      for (const Made& w : want) {
        ASSERT_LT(i, calls.size());
        ASSERT_EQ(calls[i].fn, "Vcx_FEC_GetPort");
        EXPECT_EQ(calls[i].args[1], place);
        EXPECT_EQ(int(calls[i].args[2]), w.correct);
        ++i;
        // Asked after the whole change is done, so the log must agree with the numbers the control
        // ended up with.
        const int sub = m->GetPortByView(place, w.window);
        ASSERT_GE(sub, 1);
        if (w.correct == 0x100) {
          ASSERT_EQ(calls[i].fn, "Vcx_FEC_SetParam");
          EXPECT_EQ(calls[i].args[1], sub);
          EXPECT_EQ(calls[i].param.nUpDateType, 8u);
          const auto& pos = Alternate(kind) ? kAlternate : kStandard;
          EXPECT_FLOAT_EQ(calls[i].param.stPTZParam.fValue1, pos[w.window][0]);
          EXPECT_FLOAT_EQ(calls[i].param.stPTZParam.fValue2, pos[w.window][1]);
          ++i;
        }
        ASSERT_EQ(calls[i].fn, "Vcx_FEC_SetWnd");
        EXPECT_EQ(calls[i].args[1], sub);
        // Handles are logged as doubles, which hold whole numbers of this size exactly, so
        // converting back loses nothing.
        EXPECT_EQ(HWND(calls[i].args[2]), WindowOf(w.window));
        ++i;
      }
      // The walk stops after the expected entries; counting over the whole log catches a sub-port
      // created later.
      size_t created = 0;
      for (const FakeCall& c : calls) created += c.fn == "Vcx_FEC_GetPort";
      EXPECT_EQ(created, want.size());

      // Every other view has no sub-port; the wall has no 180-degree view.
      for (int v = 0; v <= 10; ++v) {
        bool wanted = false;
        for (const Made& w : want) wanted |= w.window == v;
        if (!wanted) {
          EXPECT_EQ(m->GetPortByView(place, v), -1) << "view " << v;
        }
      }
      // Outlines in the window's colour entry.
      for (const Made& w : want)
        if (w.window < 8) {
          // Checks the colour held by the fake at the end, not the calls that set it, so their
          // number and order stay open.
          tagFECParam p;
          int pl, co;
          ASSERT_TRUE(fakevcx::SubPort(m->GetPortByView(place, w.window), &p, &pl, &co));
          EXPECT_EQ(std::memcmp(p.nOutlineColour, kColours[w.window], 4), 0) << "window " << w.window;
        }
    }
}

TEST_F(ViewTest, ChangeViewRenumbersAllMountingTypes) {
  ASSERT_TRUE(m->ChangeView(3, 10));
  EXPECT_GE(m->GetPortByView(3, 0), 1);
  // Disabling drops the sub-ports of every place, so place 3 must forget its numbers when place 2
  // is shown. Otherwise an old number could point at a new view.
  ASSERT_TRUE(m->ChangeView(2, 2));
  EXPECT_EQ(m->GetPortByView(3, 0), -1);
  EXPECT_EQ(m->GetPortByView(3, 8), -1);
  EXPECT_GE(m->GetPortByView(2, 9), 1);
  EXPECT_EQ(m->GetPortByView(1, 10), -1);
  // Place 4 and view 11 lie outside the tables and give -1, like a view without a sub-port.
  EXPECT_EQ(m->GetPortByView(4, 9), -1);
  EXPECT_EQ(m->GetPortByView(2, 11), -1);
}

TEST_F(ViewTest, ChangeViewBeforeEnableFails) {
  // Uses its own control because the fixture's has a file open and fisheye mode on already.
  CPanoramaControl c;
  ASSERT_TRUE(c.InitPanoramaControl());
  EXPECT_FALSE(c.ChangeView(3, 0));  // no play control
  ASSERT_TRUE(c.OpenFile("/rec/a.ts", false, QByteArray()));
  EXPECT_FALSE(c.ChangeView(3, 0));  // no fisheye controller to disable
}

TEST_F(ViewTest, DefaultPositionsFollowTheDisplayKind) {
  float xy[2];
  // No view has been chosen yet, so the standard positions must be there from the start.
  for (int place = 1; place <= 3; ++place)
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(m->GetPTZPosition(place, i, xy));
      EXPECT_FLOAT_EQ(xy[0], kStandard[i][0]);
      EXPECT_FLOAT_EQ(xy[1], kStandard[i][1]);
    }
  // Changing the kind for place 3 sets the positions of all three places, hence the loop over
  // places.
  ASSERT_TRUE(m->ChangeView(3, 4));
  for (int place = 1; place <= 3; ++place)
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(m->GetPTZPosition(place, i, xy));
      EXPECT_FLOAT_EQ(xy[0], kAlternate[i][0]);
      EXPECT_FLOAT_EQ(xy[1], kAlternate[i][1]);
    }
  // Kind 5 returns to the standard table. Window 7 shows it: (0.30, 0.51) instead of (0.50,
  // 0.333333).
  ASSERT_TRUE(m->ChangeView(3, 5));
  ASSERT_TRUE(m->GetPTZPosition(1, 7, xy));
  EXPECT_FLOAT_EQ(xy[0], 0.30f);
  EXPECT_FLOAT_EQ(xy[1], 0.51f);
}

TEST_F(ViewTest, ColourTable) {
  // Four spare bytes behind the 12 entries. The 0xEE fill shows that a count of 11 writes nothing
  // and that 12 stops after 48 bytes.
  uint8_t buf[12 * 4 + 4];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_FALSE(m->GetPTZColors(buf, 11));
  EXPECT_EQ(buf[0], 0xEE);
  ASSERT_TRUE(m->GetPTZColors(buf, 12));
  EXPECT_EQ(std::memcmp(buf, kColours, 48), 0);
  EXPECT_EQ(buf[48], 0xEE);
}

TEST_F(ViewTest, CircleGoesToTheKindsTargetView) {
  const tagCycleParam circle{0.1f, 0.9f, 0.05f, 0.95f};
  struct Case {
    int place, kind, view;
  };
  // Covers each target view: 180 for kind 1, panorama for kinds 2 and 6, fisheye for kinds 0, 8
  // and 10.
  const Case cases[] = {{3, 1, H}, {2, 0, F}, {3, 8, F}, {1, 2, P}, {2, 6, P}, {1, 10, F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.place) + "/" + std::to_string(c.kind));
    ASSERT_TRUE(m->ChangeView(c.place, c.kind));
    const size_t mark = Mark();
    ASSERT_TRUE(m->SetCircleParam(c.place, c.kind, &circle));
    const auto calls = Since(mark);
    // Exactly two calls: the record is read first, then sent back with the new circle and mask 1,
    // which limits the update to the circle.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fn, "Vcx_FEC_GetParam");
    EXPECT_EQ(calls[1].fn, "Vcx_FEC_SetParam");
    EXPECT_EQ(calls[1].args[1], m->GetPortByView(c.place, c.view));
    EXPECT_EQ(calls[1].param.nUpDateType, 1u);
    EXPECT_EQ(std::memcmp(&calls[1].param.stCycleParam, &circle, 16), 0);
  }
  // An unknown kind or place counts as success without a call, while a missing circle is an error.
  const size_t mark = Mark();
  EXPECT_TRUE(m->SetCircleParam(2, 11, &circle));
  EXPECT_TRUE(m->SetCircleParam(5, 0, &circle));
  EXPECT_FALSE(m->SetCircleParam(2, 0, nullptr));
  EXPECT_TRUE(Since(mark).empty());
  // The wall in kind 1 shows no view: the circle has nowhere to go.
  ASSERT_TRUE(m->ChangeView(1, 1));
  EXPECT_FALSE(m->SetCircleParam(1, 1, &circle));
}

TEST_F(ViewTest, SeekingTheSamePositionTwiceCallsTheEngineOnce) {
  EXPECT_TRUE(m->SetPlayPos(0));  // the last position is 0 from the start
  EXPECT_EQ(fakevcx::Count("Vcx_SetPlayedTimeEx"), 0u);
  EXPECT_TRUE(m->SetPlayPos(5000));
  EXPECT_TRUE(m->SetPlayPos(5000));
  EXPECT_EQ(fakevcx::Count("Vcx_SetPlayedTimeEx"), 1u);
  // A refused seek must not be remembered as the last position, or the retry to 6000 would be
  // skipped. The total is 3: 5000 once, 6000 refused, 6000 again.
  fakevcx::Fail("Vcx_SetPlayedTimeEx");
  EXPECT_FALSE(m->SetPlayPos(6000));
  fakevcx::Fail("Vcx_SetPlayedTimeEx", false);
  EXPECT_TRUE(m->SetPlayPos(6000));
  EXPECT_EQ(fakevcx::Count("Vcx_SetPlayedTimeEx"), 3u);
}

TEST_F(ViewTest, WithoutAPlayControl) {
  CPanoramaControl c;
  ASSERT_TRUE(c.InitPanoramaControl());
  // Values no picture would suggest: the call succeeds but must leave both as they were.
  int w = 77, h = 88;
  EXPECT_TRUE(c.GetPictureSize(&w, &h));
  EXPECT_EQ(w, 77);
  EXPECT_EQ(h, 88);
  EXPECT_FALSE(c.Play(1));
  EXPECT_FALSE(c.RefreshPlay());
  EXPECT_EQ(c.GetFileTime(), 0);
  EXPECT_FALSE(c.MovePTZ(3, 0, 0, 1, 1));
  EXPECT_FALSE(c.StartCruise(3, 6, 0));
  EXPECT_FALSE(c.OpenFile(QString(), false, QByteArray()));
}

TEST_F(ViewTest, PlayStartsTheSoundAndFailingSoundIsNoFailure) {
  // The one sound call comes from Play in the fixture's SetUp.
  const auto sound = fakevcx::CallsOf("Vcx_PlaySound");
  ASSERT_EQ(sound.size(), 1u);
  fakevcx::Fail("Vcx_PlaySound");
  EXPECT_TRUE(m->Play(3000));
  fakevcx::Fail("Vcx_Play");
  EXPECT_FALSE(m->Play(3000));
}

TEST_F(ViewTest, CaptureOfAViewOrOfTheWholePicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(m->ChangeView(2, 10));
  const std::string whole = (dir.path() + "/whole.bmp").toStdString();
  // View 11 stands for the whole picture, fetched through Vcx_GetBMP. That call fills a buffer and
  // takes no file name, so the path points into a real temporary folder.
  ASSERT_TRUE(m->Capture(2, 11, 1, whole.c_str()));
  EXPECT_EQ(fakevcx::Count("Vcx_GetBMP"), 1u);
  EXPECT_EQ(fakevcx::Count("Vcx_FEC_Capture"), 0u);
  // A single view is captured by the engine from the path alone. The fake writes nothing, so /snap
  // need not exist.
  ASSERT_TRUE(m->Capture(2, 3, 0, "/snap/ptz3.jpg"));
  const auto c = fakevcx::CallsOf("Vcx_FEC_Capture");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].args[1], m->GetPortByView(2, 3));
  EXPECT_EQ(c[0].args[2], 0);
  EXPECT_EQ(c[0].bytes, "/snap/ptz3.jpg");
  EXPECT_FALSE(m->Capture(2, 3, 0, nullptr));
}

TEST_F(ViewTest, ViewCallbacks) {
  ASSERT_TRUE(m->ChangeView(3, 10));
  // A lambda without captures converts to the plain function pointer the control expects.
  auto cb = [](void*, int, int, void*, int, int) { return 0; };
  ASSERT_TRUE(m->SetViewCallBack(3, 8, cb, this));
  ASSERT_TRUE(m->SetViewCallBack(3, 4, cb, this));
  const auto calls = fakevcx::CallsOf("Vcx_FEC_SetCallBack");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[1], m->GetPortByView(3, 8));
  EXPECT_EQ(calls[1].args[1], m->GetPortByView(3, 4));
  const size_t mark = Mark();
  // The first three calls name a view without a sub-port, an unknown view and an unknown place;
  // they succeed without reaching the engine. SetPTZCallBack refuses 8, since PTZ windows end at
  // 7.
  EXPECT_TRUE(m->SetViewCallBack(1, 10, cb, this));
  EXPECT_TRUE(m->SetViewCallBack(3, 11, cb, this));
  EXPECT_TRUE(m->SetViewCallBack(0, 8, cb, this));
  EXPECT_FALSE(m->SetPTZCallBack(3, 8, cb, this));
  EXPECT_TRUE(Since(mark).empty());
}

}  // namespace
