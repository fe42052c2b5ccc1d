#include <gtest/gtest.h>

#include <algorithm>

#include "TestWorkers.h"

namespace {
// The four modules of one player, joined as the player joins them.
struct Chain {
    Log log;
    TestOwner owner;
    TestSourceModule source{&owner, &log};
    TestSplitterModule splitter{&owner, &log};
    TestDecoderModule decoder{&owner, &log};
    TestRendererModule renderer{&owner, &log};
    Chain()
    {
        source.SetNextModule(&splitter);
        splitter.SetNextModule(&decoder);
        decoder.SetNextModule(&renderer);
    }
    uint32_t Open(uint8_t format = 1)
    {
        // Pictures need a display, and a display a window (0: decode only).
        renderer.SetVideoWindow(0, 0, 0);
        uint8_t hdr[4] = {format, 0, 0, 0};
        QD_STREAM_DATA d{0, 4, hdr};
        uint32_t count = 0;
        return source.OpenStream(&d, &count);
    }
    uint32_t Push(const std::vector<uint8_t>& bytes)
    {
        QD_STREAM_DATA d{1, (int32_t)bytes.size(), const_cast<uint8_t*>(bytes.data())};
        return source.InputData(&d, 0);
    }
};
} // namespace

TEST(ModuleGraph, FramesTravelFromSourceToRendererWithTheirRecords)
{
    Chain c;
    ASSERT_EQ(c.Open(), QD_OK);
    ASSERT_EQ(c.Push(ToyFrame(0, 0x100, 0, 1, "key")), QD_OK);
    ASSERT_EQ(c.Push(ToyFrame(20, 0x7111, 1, 0, "pcm")), QD_OK);
    ASSERT_EQ(c.Push(ToyFrame(40, 0x100, 0, 3, "p1")), QD_OK);
    ASSERT_EQ(c.Push(ToyFrame(40, 0xBDBF, 2, 0, "ivs")), QD_OK);
    auto partial = ToyFrame(80, 0x100, 0, 3, "p2");
    ASSERT_EQ(c.Push(std::vector<uint8_t>(partial.begin(), partial.begin() + 7)), QD_OK);
    ASSERT_EQ(c.source.ReadData(0), QD_OK);

    // Each pin pair carries its media type.
    uint16_t t = 0;
    c.splitter.GetInput(0)->GetMediaType(&t);
    EXPECT_EQ(t, 1);
    c.decoder.GetInput(0)->GetMediaType(&t);
    EXPECT_EQ(t, 0x100);
    c.decoder.GetInput(1)->GetMediaType(&t);
    EXPECT_EQ(t, 0x7111);
    c.renderer.GetInput(0)->GetMediaType(&t);
    EXPECT_EQ(t, 3);
    c.renderer.GetInput(1)->GetMediaType(&t);
    EXPECT_EQ(t, 1);

    TestRenderer* video = c.renderer.At(0);
    TestRenderer* audio = c.renderer.At(1);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(video->frames.size(), 3u);
    EXPECT_EQ(video->frames[0].data, "key");
    EXPECT_EQ(video->frames[0].video.nFrameType, FRAME_TYPE_YV12);
    EXPECT_EQ(video->frames[0].video.nKeyFrame, 1);
    EXPECT_EQ(video->frames[0].video.nTimeStamp, 0u);
    EXPECT_EQ(video->frames[1].data, "p1");
    EXPECT_EQ(video->frames[1].video.nKeyFrame, 0);
    EXPECT_EQ(video->frames[1].video.nTimeStamp, 40u);
    EXPECT_EQ(video->frames[1].video.nFrameNum, 1u);
    EXPECT_EQ(video->frames[1].video.nWidth, 352);
    // Private data reach the display beside the pictures, as private data.
    EXPECT_EQ(video->frames[2].data, "ivs");
    EXPECT_TRUE(video->frames[2].isPrivate);
    c.decoder.GetInput(2)->GetMediaType(&t);
    EXPECT_EQ(t, 0xBDBF);
    ASSERT_EQ(audio->frames.size(), 1u);
    EXPECT_EQ(audio->frames[0].data, "pcm");
    EXPECT_EQ(audio->frames[0].audio.nTimeStamp, 20u);
    EXPECT_EQ(audio->frames[0].audio.nSampleRate, 8000);

    // The cut frame waits in the source buffer for its remaining bytes.
    ASSERT_EQ(c.Push(std::vector<uint8_t>(partial.begin() + 7, partial.end())), QD_OK);
    ASSERT_EQ(c.source.ReadData(0), QD_OK);
    ASSERT_EQ(video->frames.size(), 4u);
    EXPECT_EQ(video->frames[3].data, "p2");
    EXPECT_EQ(video->frames[3].video.nTimeStamp, 80u);
}

TEST(ModuleGraph, AFullDownstreamQueueAnswersBackToTheSender)
{
    Chain c;
    ASSERT_EQ(c.Open(), QD_OK);
    ASSERT_EQ(c.Push(ToyFrame(0, 0x100, 0, 1, "a")), QD_OK);
    ASSERT_EQ(c.source.ReadData(0), QD_OK);
    c.renderer.At(0)->inputResult = QD_ERR_VIDEO_FULL;
    ASSERT_EQ(c.Push(ToyFrame(40, 0x100, 0, 3, "b")), QD_OK);
    ASSERT_EQ(c.Push(ToyFrame(80, 0x100, 0, 3, "c")), QD_OK);
    // The frame was taken; the sender stops until the next round.
    EXPECT_EQ(c.source.ReadData(0), QD_ERR_VIDEO_FULL);
    EXPECT_EQ(c.renderer.At(0)->frames.size(), 2u);
    c.renderer.At(0)->inputResult = 0;
    EXPECT_EQ(c.source.ReadData(0), QD_OK);
    ASSERT_EQ(c.renderer.At(0)->frames.size(), 3u);
    EXPECT_EQ(c.renderer.At(0)->frames[2].data, "c");
}

TEST(ModuleGraph, ACodecSwitchReplacesTheAdapterAndReplaysItsSettings)
{
    Chain c;
    static int user;
    ASSERT_EQ(c.decoder.RegisterDecodeCB([](void*, QD_FRAME_INFO*, void*, int32_t) {}, &user, 0), QD_OK);
    ASSERT_EQ(c.decoder.SetDecodeType(6, 0), QD_OK);
    ASSERT_EQ(c.decoder.SetPostProcess(1, 9, 0), QD_OK);
    ASSERT_EQ(c.Open(), QD_OK);
    ASSERT_EQ(c.Push(ToyFrame(0, 0x100, 0, 1, "h264")), QD_OK);
    ASSERT_EQ(c.source.ReadData(0), QD_OK);
    const std::string cb = Fmt("RegisterDecodeCB", (long long)(intptr_t)&user);
    const Log first = {"NewVideoAdapter(0,256)", cb, "SetDecodeType(39)", "SetPostProcess(1,9)"};
    auto at = std::search(c.log.begin(), c.log.end(), first.begin(), first.end());
    EXPECT_NE(at, c.log.end());

    c.log.clear();
    ASSERT_EQ(c.Push(ToyFrame(40, 3, 0, 1, "mpeg4")), QD_OK);
    ASSERT_EQ(c.source.ReadData(0), QD_OK);
    const Log second = {"~Adapter(256)", "NewVideoAdapter(0,3)", cb, "SetDecodeType(39)", "SetPostProcess(1,9)"};
    EXPECT_EQ(c.log, second);
    uint16_t t = 0;
    c.decoder.GetInput(0)->GetMediaType(&t);
    EXPECT_EQ(t, 3);
    ASSERT_EQ(c.renderer.At(0)->frames.size(), 2u);
    EXPECT_EQ(c.renderer.At(0)->frames[1].data, "mpeg4");

    // An unchanged code costs no new adapter.
    c.log.clear();
    ASSERT_EQ(c.Push(ToyFrame(80, 3, 0, 3, "again")), QD_OK);
    ASSERT_EQ(c.source.ReadData(0), QD_OK);
    EXPECT_TRUE(c.log.empty());
}

TEST(ModuleGraph, CreateOutputConnectsTheSameIndexDownstream)
{
    Log log;
    TestOwner owner;
    TestDecoderModule dec(&owner, &log);
    TestRendererModule ren(&owner, &log);
    uint16_t type = 0x100;

    // Without a next module the pin keeps its type but stays unconnected.
    EXPECT_EQ(dec.CreateOutput(2, &type), QD_ERR_STATE);
    CBaseOutput* out = dec.GetOutput(2);
    ASSERT_NE(out, nullptr);
    uint16_t t = 0;
    out->GetMediaType(&t);
    EXPECT_EQ(t, 0x100);
    EXPECT_EQ(out->GetConnected(), nullptr);
    EXPECT_EQ(dec.OutputData(2, reinterpret_cast<const uint8_t*>("x"), 1, nullptr), QD_ERR_STATE);

    EXPECT_EQ(dec.SetNextModule(&ren), &dec);
    EXPECT_EQ(dec.CreateOutput(2, &type), QD_OK);
    EXPECT_EQ(out->GetConnected(), ren.GetInput(2));
    ren.GetInput(2)->GetMediaType(&t);
    EXPECT_EQ(t, 0x100);
    EXPECT_EQ(out->GetIndex(), 2u);

    // Index 8 and beyond has no pins.
    EXPECT_EQ(dec.GetOutput(8), nullptr);
    EXPECT_EQ(dec.GetInput(8), nullptr);
    EXPECT_EQ(dec.CreateOutput(8, &type), QD_ERR_STATE);
    EXPECT_EQ(dec.OutputData(9, nullptr, 0, nullptr), QD_ERR_STATE);
    EXPECT_EQ(dec.ConnectOutput(nullptr), QD_ERR_STATE);

    // A renderer has no outputs, a source no inputs.
    EXPECT_EQ(ren.GetOutput(0), nullptr);
    EXPECT_EQ(ren.OutputData(0, reinterpret_cast<const uint8_t*>("x"), 1, nullptr), QD_ERR_STATE);
    TestSourceModule src(&owner, &log);
    EXPECT_EQ(src.GetInput(0), nullptr);
    // A source output refuses null data, and data while unconnected.
    EXPECT_EQ(src.GetOutput(0)->OutputData(nullptr, 0, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(src.GetOutput(0)->OutputData(reinterpret_cast<const uint8_t*>("x"), 1, nullptr), QD_ERR_STATE);
    // A decoder output passes a null data pointer on (its input decides).
    dec.SetNextModule(nullptr);
    EXPECT_EQ(dec.ConnectOutput(out), QD_ERR_STATE);
}

TEST(ModuleGraph, PinsAreKeptUntilTheModuleReleasesThem)
{
    Log log;
    TestOwner owner;
    TestSplitterModule sp(&owner, &log);
    TestDecoderModule dec(&owner, &log);
    sp.SetNextModule(&dec);
    uint16_t type = 0x7111;
    ASSERT_EQ(sp.CreateOutput(1, &type), QD_OK);
    CBaseInput* in = dec.GetInput(1);
    EXPECT_EQ(dec.GetInput(1), in);
    uint16_t t = 0;
    in->GetMediaType(&t);
    EXPECT_EQ(t, 0x7111);

    dec.ReleaseDecoders();
    sp.ReleaseSplitters();
    CBaseInput* fresh = dec.GetInput(1);
    ASSERT_NE(fresh, nullptr);
    fresh->GetMediaType(&t);
    EXPECT_EQ(t, 0);
    CBaseOutput* out = sp.GetOutput(1);
    EXPECT_EQ(out->GetConnected(), nullptr);
    out->GetMediaType(&t);
    EXPECT_EQ(t, 0);
}

TEST(ModuleGraph, ModulesGiveTheOwnersEngineHandle)
{
    Log log;
    TestOwner owner;
    TestSourceModule src(&owner, &log);
    TestSplitterModule sp(&owner, &log);
    TestDecoderModule dec(&owner, &log);
    TestRendererModule ren(&owner, &log);
    EXPECT_EQ(src.GetPlayer(), &owner);
    EXPECT_EQ(sp.GetPlayer(), &owner);
    EXPECT_EQ(dec.GetPlayer(), &owner);
    EXPECT_EQ(ren.GetPlayer(), &owner);
    CRenderer alone(nullptr, 3);
    EXPECT_EQ(alone.GetPlayer(), nullptr);
    EXPECT_EQ(alone.GetPort(), 3);
}
