// The RTSP publisher over the real Streamhub server and the Remuxlib
// stand-in on 127.0.0.1: the key-frame gate, the failure paths, the pacing
// of a real stream on a test clock, and Close racing the feeding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "PublishSettings.h"
#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "PublishTestSupport.h"
#include "RemuxTestSupport.h"

using namespace pubtest;

namespace {

// The process's server on a free loopback port, named by 127.0.0.1.
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new LoopbackServerEnvironment);

std::string Tail()
{
    return CPublishSettings::GetInstance()->RandomName().toStdString();
}

STPUBLISHOPEN OpenArgs(int type, const std::string& tail, int check = 0)
{
    STPUBLISHOPEN o;
    o.iType = type;
    o.strUrlTail = QString::fromStdString(tail);
    o.iCheckResult = check;
    return o;
}

// Records handed to the callback as Remuxlib would.
struct Records {
    uint8_t header[40] = {'Z', 'Q', 'W', 'B', 1, 1, 0, 0, 4, 0, 0, 1, 0x11, 0x71};
    Bytes info, packet;
    Records()
    {
        auto le = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                info.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0D};
        const uint8_t pps[] = {0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
        le(96);
        le(8);
        le(8);
        info.insert(info.end(), sps, sps + 8);
        le(8);
        info.insert(info.end(), pps, pps + 8);
        packet.assign(40, 0);
        packet[0] = 0x80;
        packet[1] = 96;
    }
    static void Give(CRtspPulisher& p, uint16_t type, const uint8_t* data, size_t n, uint16_t kind = 0,
                     uint32_t ts = 0)
    {
        RMXL_DETAIL_DATA r{data, static_cast<uint32_t>(n), type, kind, ts};
        CRtspPulisher::DetailDataCallBack(&r, &p);
    }
    void Header(CRtspPulisher& p) { Give(p, 1, header, 40); }
    void Info(CRtspPulisher& p) { Give(p, 5, info.data(), info.size()); }
    void Packet(CRtspPulisher& p, uint16_t type, uint16_t kind, uint32_t ts)
    {
        Give(p, type, packet.data(), packet.size(), kind, ts);
    }
};

struct Reports {
    std::atomic<int> det67{0}, other{0};
    void Watch(CRtspPulisher& p)
    {
        QObject::connect(&p, &CRtspPulisher::SigDetRet, &p, [this](int code) { (code == 67 ? det67 : other)++; },
                         Qt::DirectConnection);
    }
};

TEST(Publisher, KeyFrameGateAndResetKeyFrame)
{
    CRtspPulisher p;
    TestClock clock;
    p.SetPacingClock(&clock);
    Reports rep;
    rep.Watch(p);
    ASSERT_TRUE(p.Open(OpenArgs(1, Tail())));
    Records r;
    r.Header(p);
    r.Info(p);
    struct Step {
        const char* what;
        uint16_t type, kind;
        bool reset;
        uint64_t sent;
    };
    const Step steps[] = {
        {"video before a key frame", 2, 0, false, 0},
        {"audio before a key frame", 3, 0, false, 0},
        {"key frame", 2, 3, false, 1},
        {"after it", 2, 0, false, 2},
        {"audio after it", 3, 0, false, 3},
        {"after ResetKeyFrame", 2, 0, true, 3},
        {"type 4 after ResetKeyFrame", 4, 0, false, 3},
        {"the next key frame", 2, 3, false, 4},
        {"type 4", 4, 0, false, 5},
    };
    uint32_t ts = 1000;
    for (const Step& s : steps) {
        if (s.reset)
            p.ResetKeyFrame();
        r.Packet(p, s.type, s.kind, ts += 40);
        EXPECT_EQ(s.sent, p.SentPackets()) << s.what;
    }
    EXPECT_TRUE(p.Healthy());
    EXPECT_EQ(0, rep.det67.load());
    // Only type 2 waited (the first packet anchors the schedule).
    EXPECT_EQ(4u, clock.Waits().size());
    EXPECT_TRUE(p.Close());
}

TEST(Publisher, PacketsOfTypes3And4NeverWait)
{
    CRtspPulisher p;
    TestClock clock;
    p.SetPacingClock(&clock);
    ASSERT_TRUE(p.Open(OpenArgs(1, Tail())));
    Records r;
    r.Header(p);
    r.Info(p);
    for (uint32_t i = 0; i < 20; ++i)
        r.Packet(p, i % 2 ? 3 : 4, 3, 1000 + 40 * i);
    EXPECT_EQ(20u, p.SentPackets());
    EXPECT_TRUE(clock.Waits().empty());
    EXPECT_TRUE(p.Close());
}

TEST(Publisher, PacketBeforeTheHeaderFailsWith67)
{
    CRtspPulisher p;
    Reports rep;
    rep.Watch(p);
    ASSERT_TRUE(p.Open(OpenArgs(1, Tail())));
    Records r;
    r.Packet(p, 2, 3, 1000);
    EXPECT_EQ(1, rep.det67.load());
    EXPECT_FALSE(p.Healthy());
    STPUBLISHDATA d;
    d.iDataType = 4;
    d.iLength = 40;
    d.pData = r.header;
    EXPECT_EQ(CRtspPulisher::UNHEALTHY, p.InputData(d, 0));
    // Unhealthy is final: the callback does nothing more.
    r.Header(p);
    r.Packet(p, 2, 3, 1040);
    EXPECT_EQ(1, rep.det67.load());
    EXPECT_EQ(0u, p.SentPackets());
    EXPECT_TRUE(p.Close());
}

TEST(Publisher, CodecInformationThatDoesNotHoldWhatItAnnouncesFailsWith67)
{
    CRtspPulisher p;
    Reports rep;
    rep.Watch(p);
    ASSERT_TRUE(p.Open(OpenArgs(1, Tail())));
    Records r;
    r.Header(p);
    Bytes bad = r.info;
    bad[8] = 0xF0; // N far past the record
    Records::Give(p, 5, bad.data(), bad.size());
    EXPECT_EQ(1, rep.det67.load());
    EXPECT_FALSE(p.Healthy());
    EXPECT_EQ(nullptr, p.PublishParam().sps);
    EXPECT_TRUE(p.Close());
}

TEST(Publisher, CodecInformationAgainBeforeThePublishReplacesTheCopies)
{
    CRtspPulisher p;
    TestClock clock;
    p.SetPacingClock(&clock);
    ASSERT_TRUE(p.Open(OpenArgs(1, Tail())));
    Records r;
    r.Header(p);
    r.Info(p);
    Records second;
    second.info[12 + 4 + 1] = 0x64; // another profile in the SPS
    second.Info(p);
    ASSERT_EQ(8, p.PublishParam().spsLen);
    EXPECT_EQ(0x64, p.PublishParam().sps[5]);
    r.Packet(p, 2, 3, 1000);
    const uint8_t* held = p.PublishParam().sps;
    // Once the publish has them, the copies stay.
    r.Info(p);
    EXPECT_EQ(held, p.PublishParam().sps);
    EXPECT_EQ(0x64, p.PublishParam().sps[5]);
    EXPECT_TRUE(p.Close());
}

TEST(Publisher, HeaderOf39BytesIsNoFailureAndLaterBlocksGoNowhere)
{
    CRtspPulisher p;
    ASSERT_TRUE(p.Open(OpenArgs(0, Tail())));
    Records r;
    STPUBLISHDATA d;
    d.iDataType = 4;
    d.iLength = 39;
    d.pData = r.header;
    EXPECT_EQ(CRtspPulisher::NO_HEADER, p.InputData(d, 0));
    d.iDataType = 0;
    d.iLength = 40;
    EXPECT_EQ(0, p.InputData(d, 0));
    d.iDataType = 4;
    EXPECT_EQ(0, p.InputData(d, 0)); // no second transform
    EXPECT_TRUE(p.Healthy());
    EXPECT_TRUE(p.Close());
}

TEST(Publisher, SecondPublishOfTheSameAddressFailsWith67)
{
    std::string tail = Tail();
    CRtspPulisher a, b;
    Reports ra, rb;
    ra.Watch(a);
    rb.Watch(b);
    ASSERT_TRUE(a.Open(OpenArgs(1, tail)));
    ASSERT_TRUE(b.Open(OpenArgs(1, tail)));
    EXPECT_STREQ(a.Url(), b.Url());
    Records r;
    for (CRtspPulisher* p : {&a, &b}) {
        r.Header(*p);
        r.Info(*p);
        r.Packet(*p, 4, 3, 1000);
    }
    EXPECT_EQ(0, ra.det67.load());
    EXPECT_TRUE(a.Healthy());
    EXPECT_EQ(1, rb.det67.load());
    EXPECT_FALSE(b.Healthy());
    EXPECT_TRUE(b.Close());
    EXPECT_TRUE(a.Close());
    // The address is free again.
    CRtspPulisher c;
    ASSERT_TRUE(c.Open(OpenArgs(1, tail)));
    r.Header(c);
    r.Info(c);
    r.Packet(c, 4, 3, 1000);
    EXPECT_TRUE(c.Healthy());
    EXPECT_TRUE(c.Close());
}

// The maker's program stream with A-law, fed as a file task feeds it: the
// parameter block has the sound with code 0 and none with code 1.
TEST(Publisher, CheckResultOneLeavesTheSoundOut)
{
    std::string path = TempFile("alaw_block.mpg");
    WriteAll(path, MakersPsAlaw("v.264"));
    for (int code : {0, 1}) {
        CRtspPulisher p;
        TestClock clock;
        p.SetPacingClock(&clock);
        // The probe says 0; the publisher is opened with the code under test.
        FileTask task(&p, path, Tail(), 2, code);
        ASSERT_EQ(0, task.Code());
        ASSERT_TRUE(task.Opened());
        task.Start();
        ASSERT_TRUE(clock.WaitForWaits(5)) << "no packets";
        task.Stop();
        EXPECT_TRUE(p.Close());
        const SHUB_PUBLISH_PARAM& prm = p.PublishParam();
        EXPECT_EQ(0x100, prm.videoCodec);
        EXPECT_EQ(96, prm.videoPayloadType);
        EXPECT_EQ(code ? 0 : 0x7111, prm.audioCodec) << code;
        EXPECT_EQ(code ? 0 : 8, prm.audioPayloadType) << code;
        EXPECT_EQ(nullptr, prm.sessionName);
        EXPECT_EQ(8000, prm.reserved2);
        ASSERT_GT(prm.spsLen, 4);
        EXPECT_EQ(0x67, prm.sps[4]);
        float one;
        double zero1, zero2;
        std::memcpy(&one, prm.reserved4, 4);
        std::memcpy(&zero1, prm.reserved4 + 8, 8);
        std::memcpy(&zero2, prm.reserved4 + 16, 8);
        EXPECT_EQ(1.0f, one);
        EXPECT_EQ(0.0, zero1);
        EXPECT_EQ(0.0, zero2);
        EXPECT_EQ(0, std::memcmp(&prm.videoSrtp, std::string(sizeof prm.videoSrtp, '\0').data(), sizeof prm.videoSrtp));
    }
    unlink(path.c_str());
}

// A 60-second stream at 25 frames a second, as a file task feeds it, paced
// on a test clock.
Bytes LongRecording()
{
    static Bytes rec = WithHeader(2, 0x100, 0, [] {
        std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(ReadAll(Fixture("long.264")));
        gs::PsRecordingOptions o;
        o.width = 64;
        o.height = 48;
        Bytes ps = gs::BuildPsRecording(aus, nullptr, o);
        return Bytes(ps.begin() + 40, ps.end());
    }());
    return rec;
}

struct PacedRun {
    std::vector<TestClock::Wait> waits;
    int64_t first = 0;
};

PacedRun Pace(size_t waits, int64_t work, int pauseAt = -1)
{
    std::string path = TempFile("long_" + std::to_string(work) + "_" + std::to_string(pauseAt) + ".mpg");
    WriteAll(path, LongRecording());
    CRtspPulisher p;
    TestClock clock;
    clock.SetWork(work);
    if (pauseAt >= 0)
        clock.PauseBefore(pauseAt, 10LL * 1000000000);
    p.SetPacingClock(&clock);
    FileTask task(&p, path, Tail());
    EXPECT_EQ(1, task.Code());
    task.Start();
    EXPECT_TRUE(clock.WaitForWaits(waits));
    task.Stop();
    EXPECT_TRUE(p.Close());
    unlink(path.c_str());
    PacedRun r;
    r.waits = clock.Waits();
    r.first = clock.FirstReading();
    return r;
}

TEST(PublisherPacing, WaitsOf250FramesAddUpToTenSeconds)
{
    PacedRun r = Pace(250, 0);
    ASSERT_GE(r.waits.size(), 250u);
    int64_t sum = 0;
    for (size_t i = 0; i < 250; ++i)
        sum += r.waits[i].due - r.waits[i].at;
    EXPECT_NEAR(10000.0, sum / 1e6, 40.0);
}

TEST(PublisherPacing, FiveMillisecondsOfWorkPerPacketDoNotAddUp)
{
    PacedRun r = Pace(1499, 5000000);
    ASSERT_GE(r.waits.size(), 1499u);
    // Wait k is frame k's: due at the first packet's time plus k frames.
    for (size_t k = 0; k < 1499; ++k) {
        ASSERT_EQ(r.first + static_cast<int64_t>(k + 1) * 40000000, r.waits[k].due) << "frame " << k + 1;
        ASSERT_LE(r.waits[k].at, r.waits[k].due) << "frame " << k + 1 << " late";
    }
}

TEST(PublisherPacing, ResumeAfterAPauseGoesOnAtTheStreamsPace)
{
    PacedRun r = Pace(400, 1000000, 200);
    ASSERT_GE(r.waits.size(), 400u);
    // The packet after the 10 s pause went at once; from there every frame
    // waits its 40 ms again, counted from the resume.
    size_t resumedAt = 0;
    for (size_t k = 1; k < r.waits.size(); ++k)
        if (r.waits[k].due - r.waits[k - 1].due >= 10LL * 1000000000) {
            resumedAt = k;
            break;
        }
    ASSERT_GT(resumedAt, 0u) << "no pause seen";
    for (size_t k = resumedAt + 1; k < 400; ++k) {
        ASSERT_EQ(40000000, r.waits[k].due - r.waits[k - 1].due) << "frame " << k;
        ASSERT_GT(r.waits[k].due, r.waits[k].at) << "frame " << k << " sent without waiting";
    }
}

// Every packet of every pass goes out: the rewinds' resets (which the task
// makes megabytes ahead of the output) drop nothing of a file that starts
// with a key frame. The output is held at its first wait until the feeding
// is done, so every reset comes while the first pass is going out.
TEST(PublisherRewind, EveryPacketOfEveryPassIsSent)
{
    struct Case {
        const char* name;
        Bytes recording;
    };
    const Case cases[] = {
        {"makers_alaw", MakersPsAlaw("v.264")},
        {"mpegpsmux", WithHeader(2, 0x100, 0x2000, ReadAll(Fixture("gst_ps.mpg")))},
    };
    for (const Case& c : cases) {
        const int passes = 3;
        size_t want = 0;
        for (const rmxt::Record& r : rmxt::Run(c.recording, RMXL_TARGET_RTP, passes))
            want += r.type == 2 || r.type == 3;
        ASSERT_GT(want, 100u) << c.name;
        std::string path = TempFile(std::string("passes_") + c.name + ".mpg");
        WriteAll(path, c.recording);
        CRtspPulisher p;
        TestClock clock;
        clock.Hold();
        p.SetPacingClock(&clock);
        FileTask task(&p, path, Tail());
        ASSERT_TRUE(task.Opened()) << c.name;
        task.Start(passes);
        for (int i = 0; i < 2000 && !task.FedAll(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(task.FedAll()) << c.name;
        clock.Release();
        for (int i = 0; i < 4000 && p.SentPackets() < want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(want, p.SentPackets()) << c.name;
        task.Stop();
        EXPECT_TRUE(p.Close());
        unlink(path.c_str());
    }
}

// Close from another thread while packets flow (the feeder blocked in
// Remuxlib's full queue, or the callback in a pacing wait): no callback
// after Close returns.
TEST(PublisherClose, CloseFromAnotherThreadWhilePacketsFlow)
{
    std::string path = TempFile("close_race.mpg");
    WriteAll(path, MakersPsAlaw("v.264"));
    for (int round = 0; round < 100; ++round) {
        std::unique_ptr<CRtspPulisher> p(new CRtspPulisher);
        std::unique_ptr<TestClock> fast;
        if (round % 2) {
            fast.reset(new TestClock);
            p->SetPacingClock(fast.get());
        }
        FileTask task(p.get(), path, Tail());
        ASSERT_TRUE(task.Opened());
        task.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7 * 5));
        ASSERT_TRUE(p->Close()) << round;
        uint64_t sent = p->SentPackets();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(sent, p->SentPackets()) << "a callback after Close, round " << round;
        task.Stop();
        EXPECT_EQ(sent, p->SentPackets()) << round;
    }
    unlink(path.c_str());
}

} // namespace
