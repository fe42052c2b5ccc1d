// The play-control layer over the recording fake of the port functions.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <memory>

#include "FakeVcx.h"
#include "FileVidcore.h"
#include "PlayCntrlProxy.h"

namespace {

// Checks how CFileVidcore and CPlayCntrlProxy turn their methods into Vcx_ port calls, using a
// fake that records the name, arguments and bytes of a call. A test typically opens a file, runs a
// method and reads the record back through Names, CallsOf or Count, while Fail makes a named
// function refuse. Many fisheye methods depend on an earlier FEC_Enable. Destroying the object
// runs the whole release sequence, so several tests use an inner scope to end its life before they
// look at the record.
class PlayControlTest : public ::testing::Test {
 protected:
  // The state of the fake is shared by all tests, so it is cleared before and after each one.
  void SetUp() override { fakevcx::Reset(); }
  void TearDown() override { fakevcx::Reset(); }

  std::unique_ptr<CFileVidcore> Opened() {
    auto f = std::make_unique<CFileVidcore>();
    // ASSERT_TRUE returns without a value and so cannot stand in a function that returns a
    // pointer. A failed open is reported and the object is handed back regardless.
    EXPECT_TRUE(f->OpenFile("/rec/fisheye.ts", 0, false, nullptr));
    return f;
  }
};

TEST_F(PlayControlTest, OpeningRegistersCallbacksThenOpensThenSetsTheKey) {
  CFileVidcore f;
  ASSERT_TRUE(f.OpenFile("/rec/fish eye.ts", 0, true, "abc"));
  // Both callbacks have to be registered between getting the port and opening the file, and the
  // key follows a successful open. The whole list of names is compared, so an extra call fails
  // too.
  EXPECT_EQ(fakevcx::Names(), (std::vector<std::string>{"Vcx_GetPort", "Vcx_SetFileRefCallBack",
                                                         "Vcx_SetFileEndCallback", "Vcx_OpenFile",
                                                         "Vcx_SetSecretKey"}));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_OpenFile")[0].bytes, "/rec/fish eye.ts");
  EXPECT_EQ(f.Port(), fakevcx::kPort);
}

// The engine reads all 128 bits of the key: a shorter key arrives padded
// with zeros and is never read past (the key buffers below are exactly as
// long as their text, so a read past them is caught).
TEST_F(PlayControlTest, StreamKeyReachesTheEngineAsSixteenPaddedBytes) {
  // The expected bytes are a std::string because it can hold zeros and still know its length.
  struct Case {
    const char* key;
    std::string expected;
  };
  // Each expected value is 16 bytes long: "abc" is 3 bytes plus 13 zeros, the 19 characters of the
  // third key are cut to the first 16, and the four GB18030 bytes get 12 zeros.
  const Case cases[] = {
      {"abc", std::string("abc") + std::string(13, '\0')},
      {"", std::string(16, '\0')},
      {"0123456789abcdefXYZ", "0123456789abcdef"},
      {"\xC3\xDC\xD4\xBF", std::string("\xC3\xDC\xD4\xBF") + std::string(12, '\0')},  // GB18030 bytes
  };
  for (const Case& c : cases) {
    fakevcx::Reset();
    // The terminating zero is counted in, so "abc" gets a heap block of 4 bytes, and a fixed
    // 16-byte read would run 12 bytes past its end.
    const size_t n = std::strlen(c.key) + 1;
    std::unique_ptr<char[]> exact(new char[n]);
    std::memcpy(exact.get(), c.key, n);
    CFileVidcore f;
    ASSERT_TRUE(f.OpenFile("/rec/a.ts", 0, true, exact.get()));
    const auto calls = fakevcx::CallsOf("Vcx_SetSecretKey");
    ASSERT_EQ(calls.size(), 1u);
    // The last argument is the key length in bits: 16 bytes times 8 is 128.
    EXPECT_EQ(calls[0].args, (std::vector<double>{fakevcx::kPort, 1, 128}));
    EXPECT_EQ(calls[0].bytes, c.expected) << c.key;
  }
  // A null key is an empty one.
  fakevcx::Reset();
  CFileVidcore f;
  ASSERT_TRUE(f.OpenFile("/rec/a.ts", 0, true, nullptr));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_SetSecretKey")[0].bytes, std::string(16, '\0'));
}

TEST_F(PlayControlTest, WithoutTheEncryptedFlagNoKeyIsPassed) {
  auto f = Opened();
  EXPECT_EQ(fakevcx::Count("Vcx_SetSecretKey"), 0u);
}

TEST_F(PlayControlTest, FailedOpenKeepsThePortUntilRelease) {
  fakevcx::Fail("Vcx_OpenFile");
  {
    CFileVidcore f;
    EXPECT_FALSE(f.OpenFile("/rec/a.ts", 0, true, "k"));
    // A failed open stops before the key is set and does not give the port back. The destructor
    // does that at the end of the scope, exactly once.
    EXPECT_EQ(fakevcx::Count("Vcx_SetSecretKey"), 0u);
    EXPECT_EQ(fakevcx::Count("Vcx_FreePort"), 0u);
  }
  EXPECT_EQ(fakevcx::Count("Vcx_FreePort"), 1u);
}

TEST_F(PlayControlTest, StopAndFisheyeCallsNeedTheController) {
  auto f = Opened();
  // The calls made by opening are dropped here, so the empty record further down proves that each
  // refusal came from the object itself without asking the engine.
  fakevcx::Reset();
  int sub = 0;
  tagFECParam p{};
  float x, y;
  EXPECT_FALSE(f->Stop());
  EXPECT_FALSE(f->FEC_Disable());
  EXPECT_FALSE(f->FEC_GetPort(&sub, 3, 0x100));
  EXPECT_FALSE(f->FEC_DelPort(1));
  EXPECT_FALSE(f->FEC_SetParam(1, &p));
  EXPECT_FALSE(f->FEC_GetParam(1, &p));
  EXPECT_FALSE(f->FEC_SetWnd(1, 5));
  EXPECT_FALSE(f->FEC_SetCallBack(1, nullptr, nullptr));
  EXPECT_FALSE(f->FEC_Scan(1, 0.1f, &x, &y, 3));
  EXPECT_FALSE(f->FEC_PTZ2WindowEx(1, 2, 0, 0, 0, 0, 0, 0, &x, &y));
  EXPECT_FALSE(f->FEC_GetCurrentPTZPort(0.5f, 0.5f, &sub));
  EXPECT_FALSE(f->FEC_SetCurrentPTZPort(1));
  EXPECT_FALSE(f->FEC_Capture(1, 1, "/tmp/x.bmp"));
  EXPECT_FALSE(f->FEC_SetPTZOutLineShowMode(1));
  EXPECT_TRUE(fakevcx::Calls().empty());

  // Once FEC_Enable has succeeded, the same Stop goes through and reaches the engine.
  ASSERT_TRUE(f->FEC_Enable());
  EXPECT_TRUE(f->Stop());
  EXPECT_EQ(fakevcx::Count("Vcx_Stop"), 1u);
}

TEST_F(PlayControlTest, EnableOnceDisableThenEnableAgain) {
  auto f = Opened();
  fakevcx::Reset();
  EXPECT_TRUE(f->FEC_Enable());
  // A second enable reports success without another engine call. After a disable, the next enable
  // must call the engine again, which brings the count to 2.
  EXPECT_TRUE(f->FEC_Enable());
  EXPECT_EQ(fakevcx::Count("Vcx_FEC_Enable"), 1u);
  EXPECT_TRUE(f->FEC_Disable());
  EXPECT_TRUE(f->FEC_Enable());
  EXPECT_EQ(fakevcx::Count("Vcx_FEC_Enable"), 2u);
  for (const FakeCall& c : fakevcx::CallsOf("Vcx_FEC_Enable")) EXPECT_EQ(c.args[0], fakevcx::kPort);
}

TEST_F(PlayControlTest, FailedEnableSendsLaterCallsToNoPort) {
  auto f = Opened();
  fakevcx::Fail("Vcx_FEC_Enable");
  EXPECT_FALSE(f->FEC_Enable());
  int sub = 0;
  // A failed enable differs from none at all: the call now gets through to the engine, but with -1
  // in place of the play port. Its result is not checked, only the port it carries.
  f->FEC_GetPort(&sub, 3, 0x100);
  const auto calls = fakevcx::CallsOf("Vcx_FEC_GetPort");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0], -1);
}

TEST_F(PlayControlTest, DelPortIsTrueEvenWhenRefused) {
  auto f = Opened();
  ASSERT_TRUE(f->FEC_Enable());
  fakevcx::Fail("Vcx_FEC_DelPort");
  // The result does not tell whether the engine deleted the port, so a caller cannot use it to
  // detect a refusal.
  EXPECT_TRUE(f->FEC_DelPort(9));
}

TEST_F(PlayControlTest, TimesAndCountsWithMinusOneAsZero) {
  auto f = Opened();
  EXPECT_EQ(f->GetFileTime(), 12000);
  EXPECT_EQ(f->GetPlayedTimeEx(), 3400);
  EXPECT_EQ(f->GetCurrentFrameNum(), 17);
  EXPECT_EQ(f->GetFileTotalFrames(), 300);
  // Each of the four functions is now made to fail, and the error must come out as 0. A caller
  // therefore cannot tell a failed query from a true zero.
  for (const char* fn : {"Vcx_GetFileTime", "Vcx_GetPlayedTimeEx", "Vcx_GetCurrentFrameNum",
                         "Vcx_GetFileTotalFrames"})
    fakevcx::Fail(fn);
  EXPECT_EQ(f->GetFileTime(), 0);
  EXPECT_EQ(f->GetPlayedTimeEx(), 0);
  EXPECT_EQ(f->GetCurrentFrameNum(), 0);
  EXPECT_EQ(f->GetFileTotalFrames(), 0);
}

TEST_F(PlayControlTest, VolumeTakesTheLowSixteenBits) {
  auto f = Opened();
  // 0x1FFFF has 17 bits set; keeping the low 16 leaves 0xFFFF, and the call succeeds instead of
  // refusing the value.
  EXPECT_TRUE(f->SetVolume(0x1FFFF));
  EXPECT_EQ(fakevcx::CallsOf("Vcx_SetVolume")[0].args[1], 0xFFFF);
}

TEST_F(PlayControlTest, RenderPrivateDataSetsEachKindFromItsBit) {
  auto f = Opened();
  // The engine refuses the calls, and still all three kinds are sent and the method returns true.
  fakevcx::Fail("Vcx_RenderPrivateData");
  EXPECT_TRUE(f->RenderPrivateData(5));
  // The argument 5 is binary 101, so kinds 1 and 4 are switched on and kind 2 is sent with 0 to
  // switch it off.
  const auto calls = fakevcx::CallsOf("Vcx_RenderPrivateData");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args, (std::vector<double>{fakevcx::kPort, 1, 1}));
  EXPECT_EQ(calls[1].args, (std::vector<double>{fakevcx::kPort, 2, 0}));
  EXPECT_EQ(calls[2].args, (std::vector<double>{fakevcx::kPort, 4, 1}));
}

TEST_F(PlayControlTest, CaptureBufferIsWidthTimesHeightTimesTenAndNeverShrinks) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/shot.bmp").toStdString();
  auto f = Opened();
  fakevcx::SetPictureBytes("BM-whole-picture");
  ASSERT_TRUE(f->CaptureToFile(1, path.c_str()));
  // At ten bytes a pixel, 4055040 bytes cover 405504 pixels. The capacity is passed on as the
  // buffer size, while the file holds just the bytes the engine delivered.
  EXPECT_EQ(f->CaptureBufferCapacity(), 4055040u);
  EXPECT_EQ(fakevcx::CallsOf("Vcx_GetBMP").back().args[1], 4055040);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "BM-whole-picture");

  // This picture needs 352 * 288 * 10 = 1013760 bytes, which fits the existing buffer, so the
  // capacity stays at 4055040.
  fakevcx::SetPictureSize(352, 288);
  ASSERT_TRUE(f->CaptureToFile(0, path.c_str()));
  EXPECT_EQ(f->CaptureBufferCapacity(), 4055040u);
  // JPEG is asked with the needed size, BMP with the capacity.
  EXPECT_EQ(fakevcx::CallsOf("Vcx_GetJPEG").back().args[1], 352 * 288 * 10);

  // Here 1280 * 720 * 10 = 9216000 bytes exceed the capacity, so the buffer grows to exactly that.
  fakevcx::SetPictureSize(1280, 720);
  ASSERT_TRUE(f->CaptureToFile(1, path.c_str()));
  EXPECT_EQ(f->CaptureBufferCapacity(), 1280u * 720u * 10u);
}

TEST_F(PlayControlTest, CaptureFailures) {
  QTemporaryDir dir;
  auto f = Opened();
  // The picture is fetched, then the file cannot be made.
  const std::string bad = (dir.path() + "/no/such/folder/x.bmp").toStdString();
  EXPECT_FALSE(f->CaptureToFile(1, bad.c_str()));
  EXPECT_EQ(fakevcx::Count("Vcx_GetBMP"), 1u);
  // A write that falls short (a full device) is no snapshot.
  EXPECT_FALSE(f->CaptureToFile(1, "/dev/full"));
  // The engine refuses the picture.
  fakevcx::Fail("Vcx_GetJPEG");
  EXPECT_FALSE(f->CaptureToFile(0, (dir.path() + "/y.jpg").toStdString().c_str()));
  // The switch back to format 1 matters: of the two picture functions only Vcx_GetJPEG has been
  // made to fail, so the refused size is what stops this BMP capture.
  fakevcx::Fail("Vcx_GetPictureSize");
  EXPECT_FALSE(f->CaptureToFile(1, (dir.path() + "/z.bmp").toStdString().c_str()));
  EXPECT_FALSE(f->CaptureToFile(1, nullptr));
}

TEST_F(PlayControlTest, ReleaseDisablesStopsClosesAndFreesInOrder) {
  {
    auto f = Opened();
    ASSERT_TRUE(f->FEC_Enable());
    // The record is cleared after enabling, so it holds only what the destructor does.
    fakevcx::Reset();
    fakevcx::Fail("Vcx_FEC_Disable");
    fakevcx::Fail("Vcx_Stop");  // each step goes on whatever the one before returned
  }
  // The port was taken before the file was opened and is freed after the file is closed, so
  // release mirrors opening, with fisheye disabled ahead of everything else.
  EXPECT_EQ(fakevcx::Names(), (std::vector<std::string>{"Vcx_FEC_Disable", "Vcx_StopSound", "Vcx_Stop",
                                                         "Vcx_CloseFile", "Vcx_FreePort"}));
  // An object that never opened a file holds no port, so its destructor must leave the engine
  // alone.
  fakevcx::Reset();
  { CFileVidcore never; }
  EXPECT_TRUE(fakevcx::Calls().empty());
}

TEST_F(PlayControlTest, FileEndPlaysAgainFromTheStart) {
  // The callback is called directly, as the engine would at the end of a file. It needs no object,
  // only the port, and seeks to position 0.0.
  FileEndCB(fakevcx::kPort, nullptr);
  const auto calls = fakevcx::CallsOf("Vcx_SetPlayPos");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<double>{fakevcx::kPort, 0.0}));
}

TEST_F(PlayControlTest, ProxyForwardsAndANullProxyFails) {
  {
    // The proxy takes over the raw pointer, so nothing else may delete it.
    CPlayCntrlProxy proxy(new CFileVidcore);
    EXPECT_TRUE(proxy.OpenFile("/rec/a.ts", 0, false, nullptr));
    EXPECT_TRUE(proxy.Pause(1));
    EXPECT_EQ(fakevcx::CallsOf("Vcx_Pause")[0].args, (std::vector<double>{fakevcx::kPort, 1}));
    EXPECT_EQ(proxy.GetFileTime(), 12000);
  }
  EXPECT_EQ(fakevcx::Count("Vcx_FreePort"), 1u);  // the proxy destroyed its implementation

  fakevcx::Reset();
  // With no implementation behind it, each method below must return false or 0. The locals only
  // supply addresses for the pointer parameters, and the empty record at the end shows that
  // nothing reached the engine.
  CPlayCntrlProxy none(nullptr);
  int i = 0;
  float x = 0, y = 0;
  tagFECParam p{};
  EXPECT_FALSE(none.OpenFile("/a", 0, false, nullptr));
  EXPECT_FALSE(none.Play(1));
  EXPECT_FALSE(none.Pause(0));
  EXPECT_FALSE(none.Stop());
  EXPECT_FALSE(none.OneByOne());
  EXPECT_FALSE(none.OneByOneBack());
  EXPECT_FALSE(none.Fast());
  EXPECT_FALSE(none.Slow());
  EXPECT_FALSE(none.RefreshPlayEx());
  EXPECT_FALSE(none.PlaySound());
  EXPECT_FALSE(none.StopSound());
  EXPECT_FALSE(none.SetVolume(1));
  EXPECT_FALSE(none.SetPlayedTimeEx(1));
  EXPECT_EQ(none.GetFileTime(), 0);
  EXPECT_EQ(none.GetPlayedTimeEx(), 0);
  EXPECT_FALSE(none.RegisterDrawFun(nullptr, nullptr));
  EXPECT_FALSE(none.FEC_Enable());
  EXPECT_FALSE(none.FEC_Disable());
  EXPECT_FALSE(none.FEC_GetPort(&i, 1, 0));
  EXPECT_FALSE(none.FEC_DelPort(1));
  EXPECT_FALSE(none.FEC_SetParam(1, &p));
  EXPECT_FALSE(none.FEC_GetParam(1, &p));
  EXPECT_FALSE(none.FEC_SetWnd(1, 1));
  EXPECT_FALSE(none.FEC_SetCallBack(1, nullptr, nullptr));
  EXPECT_FALSE(none.FEC_Scan(1, 0, &x, &y, 1));
  EXPECT_FALSE(none.FEC_PTZ2WindowEx(1, 1, 0, 0, 0, 0, 0, 0, &x, &y));
  EXPECT_FALSE(none.FEC_GetCurrentPTZPort(0, 0, &i));
  EXPECT_FALSE(none.FEC_SetCurrentPTZPort(1));
  EXPECT_FALSE(none.FEC_Capture(1, 1, "/a"));
  EXPECT_FALSE(none.FEC_SetPTZOutLineShowMode(1));
  EXPECT_FALSE(none.CaptureToFile(1, "/a"));
  EXPECT_FALSE(none.GetPictureSize(&i, &i));
  EXPECT_EQ(none.GetCurrentFrameNum(), 0);
  EXPECT_EQ(none.GetFileTotalFrames(), 0);
  EXPECT_FALSE(none.RenderPrivateData(7));
  EXPECT_TRUE(fakevcx::Calls().empty());
}

}  // namespace
