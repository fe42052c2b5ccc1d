// A panorama view control with an opened recording, over the recording fake.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "FakeVcx.h"
#include "PanoramaControl.h"

class PanoramaFixture : public ::testing::Test {
 public:
  // Window handles the control binds to its views.
  static constexpr HWND kFisheyeWnd = 1001, kPanoramaWnd = 1002, k180Wnd = 1003;
  static HWND PTZWnd(int i) { return static_cast<HWND>(2000 + i); }

 protected:

  void SetUp() override {
    fakevcx::Reset();
    m = std::make_unique<CPanoramaControl>();
    ASSERT_TRUE(m->InitPanoramaControl());
    ASSERT_TRUE(m->SetFisheyeWnd(kFisheyeWnd));
    ASSERT_TRUE(m->SetPanoramaWnd(kPanoramaWnd));
    ASSERT_TRUE(m->Set180Wnd(k180Wnd));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(m->SetPTZWnd(i, PTZWnd(i)));
    ASSERT_TRUE(m->OpenFile("/rec/fisheye.ts", false, QByteArray()));
    ASSERT_TRUE(m->Play(3000));
    ASSERT_TRUE(m->EnableFEC());
  }
  void TearDown() override {
    m.reset();
    fakevcx::Reset();
  }

  // The calls logged since mark.
  static std::vector<FakeCall> Since(size_t mark) {
    std::vector<FakeCall> all = fakevcx::Calls();
    return std::vector<FakeCall>(all.begin() + static_cast<long>(mark), all.end());
  }
  static size_t Mark() { return fakevcx::Calls().size(); }

  std::unique_ptr<CPanoramaControl> m;
};
