// The live device source against the simulated recorder on 127.0.0.2, which
// answers the live request with a recording's 40-byte header and then streams
// the recording's bytes: the media description and data kind, a conversion
// cut into files by size (checked by ffprobe and FFmpeg's decode), the header
// wait, the stream choice, the device's resolution, and starts and stops while
// packets flow. The conversion library's input, stop and handle calls are
// wrapped at link time, so the test sees every packet that reaches it.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "ConvertSession.h"
#include "DeviceStream.h"
#include "Device.h"
#include "FarlinkApi.h"
#include "FileConvertTask.h"
#include "Profile.h"
#include "RecastTestSupport.h"

extern "C" {
int32_t __real_RCL_InputSourceData(RCL_HANDLE, int32_t, const uint8_t*, int32_t);
int32_t __real_RCL_Stop(RCL_HANDLE);
RCL_HANDLE __real_RCL_CreateHandle(void);
}

namespace {

// Eight header waits of 250 ms.
const bool kScaled = setenv("RECASTER_TIME_SCALE", "0.25", 1) == 0;

using Bytes = std::vector<uint8_t>;

// What reached the conversion library, per handle.
struct Seen {
    std::mutex lock;
    std::set<RCL_HANDLE> stopped;
    std::map<RCL_HANDLE, uint64_t> bytes;
    std::set<int32_t> kinds;
    int late = 0;  // packets handed to a handle after its stop began
    uint64_t Bytes(RCL_HANDLE h)
    {
        std::lock_guard<std::mutex> g(lock);
        return bytes.count(h) ? bytes[h] : 0;
    }
    int Late()
    {
        std::lock_guard<std::mutex> g(lock);
        return late;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock);
        bytes.clear();
        kinds.clear();
        late = 0;
    }
};
Seen g_seen;

}  // namespace

extern "C" int32_t __wrap_RCL_InputSourceData(RCL_HANDLE h, int32_t kind, const uint8_t* data, int32_t length)
{
    {
        std::lock_guard<std::mutex> g(g_seen.lock);
        if (g_seen.stopped.count(h))
            ++g_seen.late;
        g_seen.bytes[h] += length > 0 ? uint64_t(length) : 0;
        g_seen.kinds.insert(kind);
    }
    return __real_RCL_InputSourceData(h, kind, data, length);
}

extern "C" int32_t __wrap_RCL_Stop(RCL_HANDLE h)
{
    {
        std::lock_guard<std::mutex> g(g_seen.lock);
        g_seen.stopped.insert(h);
    }
    return __real_RCL_Stop(h);
}

extern "C" RCL_HANDLE __wrap_RCL_CreateHandle(void)
{
    RCL_HANDLE h = __real_RCL_CreateHandle();
    std::lock_guard<std::mutex> g(g_seen.lock);
    g_seen.stopped.erase(h);  // an address used again
    g_seen.bytes.erase(h);
    return h;
}

namespace {

constexpr uint32_t kLiveCommand = 0x30000;
constexpr uint32_t kKeepAlive = 0x30006;
constexpr uint32_t kLogout = 0x10100;
constexpr uint32_t kDevGet1040 = 0x110040;
constexpr uint32_t kDevGet1002 = 0x110010;
// Target indexes: containers TS 2, MKV 9; video H264 3; audio AAC 1, none 8.
constexpr int kTs = 2, kMkv = 9, kH264 = 3, kAac = 1, kNoAudio = 8;

Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string LiveFixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/farlink_live/" + name; }

bool WaitUntil(const std::function<bool()>& done, int seconds = 30)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> FrameHashes(const std::string& path, const std::string& input = "")
{
    const std::string out =
        rt::Capture("ffmpeg -nostdin -v error " + input + " -i " + rt::Quote(path) + " -map 0:v -f framemd5 -");
    std::vector<std::string> h;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] != '#')
            h.push_back(line.substr(line.rfind(',') + 1));
    }
    return h;
}

// The bytes of the largest group of pictures of an elementary stream.
uint64_t LargestGroupOfPictures(const std::string& path)
{
    const std::string out = rt::Capture("ffprobe -v error -f h264 -show_entries packet=size,flags -of csv=p=0 " +
                                        rt::Quote(path));
    uint64_t largest = 0, group = 0;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        if (line.find('K', comma) != std::string::npos) {
            largest = std::max(largest, group);
            group = 0;
        }
        group += std::strtoull(line.c_str(), nullptr, 10);
    }
    return std::max(largest, group);
}

simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply)
{
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = reply;
    return r;
}

// The live request answered with the recording's header (format 1), then its
// bytes at `rate` a second after `startDelayMs`; without a stream no data and
// so no header ever reaches the callback.
simdev::Rule LiveRule(const Bytes& rec, uint64_t rate, bool stream = true, double startDelayMs = 0)
{
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
    reply[44] = 1;
    simdev::Rule r = Answer(kLiveCommand, simdev::ReplySpec::Status(1, reply));
    if (stream) {
        r.stream.kind = simdev::StreamKind::Content;
        r.stream.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
        r.stream.chunkSize = 8192;
        r.stream.rate = rate;
        r.stream.startDelayMs = startDelayMs;
    }
    return r;
}

STREAM_ITEM_INFO Item(uint16_t port, const std::string& folder, int container, int audio, int streamType = 0,
                      int packageMB = 100)
{
    STREAM_ITEM_INFO s;
    std::memset(&s, 0, sizeof s);
    CopyFieldText(s.szDeviceIP, "127.0.0.2");
    CopyFieldText(s.szUserName, "admin");
    CopyFieldText(s.szPassword, "80617");
    s.nPort = port;
    s.nChannel = 1;
    s.nStreamType = streamType;
    s.nPackageSize = packageMB;
    CopyFieldText(s.szDstPath, (folder + "/127.0.0.2.mp4").c_str());
    s.stDstPara.nContainerIndex = container;
    s.stDstPara.nVideoIndex = kH264;
    s.stDstPara.nAudioIndex = audio;
    s.stDstPara.nSampleRate = 8000;
    s.stDstPara.nAudioBitrate = 16000;
    return s;
}

class LiveSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        g_seen.Clear();
        // Both streams over the private protocol.
        simdev::DeviceOptions o;
        std::string error;
        ASSERT_TRUE(simdev::ParseProfile("base challenge\nstream-sub 0x0F\naccount admin 80617\n", o.profile, error)) << error;
        o.udp = false;
        o.tcp6 = false;
        device.reset(new simdev::Device(o));
        simdev::ReplySpec none;
        none.none = true;  // an answer would land in the stream
        device->GetScript().Add(Answer(kKeepAlive, none));
    }
    std::vector<simdev::Request> Sent(uint32_t command)
    {
        std::vector<simdev::Request> out;
        for (const simdev::Request& r : device->GetRecorder().Requests())
            if (r.head.command == command)
                out.push_back(r);
        return out;
    }
    uint32_t LiveViews()
    {
        SDK_STATE state;
        std::memset(&state, 0, sizeof state);
        return FLK_GetSDKState(&state) ? state.dwTotalRealPlayNum : 99;
    }
    // The files of a folder, sorted by name.
    static QStringList Files(const std::string& folder)
    {
        return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    std::unique_ptr<simdev::Device> device;
};

// The description is Recastlib's reading of the header the device sent, and
// the packets go in with data kind 0 (video and sound) or 1 (video only).
TEST_F(LiveSource, TheMediaDescriptionAndDataKindComeFromTheDevicesHeader)
{
    struct Case {
        const char* name;
        std::string path;
        int32_t kind;
    } cases[] = {
        {"group stream with G.711", rt::Fixture("probe/maker_h264_g711u.mp4"), 0},
        {"program stream with MPEG audio", rt::Fixture("probe/maker_h264_mp2.ps"), 0},
        {"group stream, video only", LiveFixture("nob.rec"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes rec = ReadAll(c.path);
        ASSERT_GT(rec.size(), 40u);
        device->GetScript().Clear();
        simdev::ReplySpec none;
        none.none = true;
        device->GetScript().Add(Answer(kKeepAlive, none));
        device->GetScript().Add(LiveRule(rec, 1000000));

        RCL_MEDIA_INFO expected;
        std::memset(&expected, 0, sizeof expected);
        RCL_HANDLE h = RCL_CreateHandle();
        Bytes header(rec.begin(), rec.begin() + 40);
        RCL_SESSION_INFO s{1, header.data(), 40};
        ASSERT_EQ(RCL_SetSourceSessionInfo(h, 1, &s), 0);
        ASSERT_EQ(RCL_GetSourceMediaInfo(h, &expected), 0);
        RCL_DestroyHandle(h);

        CDeviceStream live;
        ASSERT_TRUE(live.Login("127.0.0.2", "admin", "80617", device->TcpPort()));
        ASSERT_TRUE(live.StartRealPlay(1, 0));
        ASSERT_TRUE(WaitUntil([&] { return live.HasStreamHeader(); }));
        RCL_MEDIA_INFO got;
        live.GetSourceMediaInfo(&got);
        EXPECT_EQ(got.nSystemFormat, expected.nSystemFormat);
        EXPECT_EQ(got.nVideoFormat, expected.nVideoFormat);
        EXPECT_EQ(got.nAudioFormat, expected.nAudioFormat);
        EXPECT_EQ(got.nSampleRate, expected.nSampleRate);
        EXPECT_EQ(got.wChannels, expected.wChannels);
        EXPECT_EQ(got.wWidth, expected.wWidth);
        EXPECT_EQ(got.wHeight, expected.wHeight);
        EXPECT_EQ(got.nVideoBitrate, expected.nVideoBitrate);
        EXPECT_EQ(live.DataKind(), c.kind);
        live.UpdateFormatNames();
        EXPECT_EQ(live.GetVideoName(), QStringLiteral("H264"));
        live.Close();
        EXPECT_EQ(LiveViews(), 0u);
    }
    // Testing only: nothing reached the library.
    std::lock_guard<std::mutex> g(g_seen.lock);
    for (const auto& e : g_seen.bytes)
        EXPECT_EQ(e.second, 0u);
}

// A conversion cut at 1 MB: whole files named after the address and the
// start time, each opening with a key frame, together every picture sent.
TEST_F(LiveSource, AConversionIsCutIntoWholeFilesByThePackageSize)
{
    const Bytes rec = ReadAll(rt::Fixture("maker_push.mp4"));
    ASSERT_GT(rec.size(), 3u << 20);
    // Paced so that the conversion runs for 30 s of the device's stream.
    device->GetScript().Add(LiveRule(rec, rec.size() / 30));
    rt::TempDir dir;
    const std::string folder = dir.File("out/live");  // made by the start
    CDeviceStream live;
    const STREAM_ITEM_INFO item = Item(device->TcpPort(), folder, kTs, kNoAudio, 0, 1);
    STREAM_ITEM_INFO copy = item;
    ASSERT_TRUE(live.StartConvert(item));
    EXPECT_EQ(0, std::memcmp(&copy, &item, sizeof item));
    EXPECT_EQ(live.DataKind(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(g_seen.lock);
        uint64_t n = 0;
        for (const auto& e : g_seen.bytes)
            n += e.second;
        return n >= rec.size() - 40;
    }, 120));
    live.StopConvert();

    const QStringList names = Files(folder);
    ASSERT_GE(names.size(), 3) << names.join(' ').toStdString();
    // A file may pass the package size by the group of pictures it was in,
    // with the transport stream's own packets around it (about 5 %).
    const uint64_t gop = LargestGroupOfPictures(rt::Fixture("push.264"));
    ASSERT_GT(gop, 0u);
    const QRegularExpression first(QStringLiteral("^127\\.0\\.0\\.2_\\d{14}\\.ts$"));
    ASSERT_TRUE(first.match(names[0]).hasMatch()) << names[0].toStdString();
    const QString stem = names[0].left(names[0].size() - 3);
    std::vector<std::string> all;
    double duration = 0;
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(names[i], i == 0 ? stem + ".ts" : stem + "_" + QString::number(i) + ".ts");
        const std::string path = folder + "/" + names[i].toStdString();
        if (i + 1 < names.size()) {
            EXPECT_GE(rt::FileSize(path), 1 << 20);
            EXPECT_LE(rt::FileSize(path), (1u << 20) + gop + gop / 10);
        }
        const std::string key = rt::Capture("ffprobe -v error -select_streams v -show_entries packet=flags "
                                            "-read_intervals %+#1 -of csv=p=0 " + rt::Quote(path));
        EXPECT_EQ(key.substr(0, 1), "K");
        const auto m = rt::Ffprobe(path);
        EXPECT_EQ(rt::Get(m, rt::StreamOf(m, "video") + "codec_name"), "h264");
        EXPECT_TRUE(rt::StreamOf(m, "audio").empty());
        duration += std::atof(rt::Get(m, "format_duration").c_str());
        const std::vector<std::string> h = FrameHashes(path);
        EXPECT_FALSE(h.empty());
        all.insert(all.end(), h.begin(), h.end());
        CFileConvertTask engine;
        EXPECT_TRUE(engine.OpenFile(path.c_str()));
        EXPECT_GE(engine.GetFileTime(), 0);
        engine.StopPlay();
    }
    const std::vector<std::string> source = FrameHashes(rt::Fixture("push.264"), "-f h264");
    EXPECT_EQ(all, source);
    EXPECT_NEAR(duration, source.size() / 25.0, 0.2 * names.size());
}

// Sound converted with the pictures: G.711 from the device becomes AAC.
TEST_F(LiveSource, SoundFromTheDeviceIsConvertedWithThePictures)
{
    const Bytes rec = ReadAll(rt::Fixture("probe/maker_h264_g711u.mp4"));
    device->GetScript().Add(LiveRule(rec, 1000000));
    rt::TempDir dir;
    CDeviceStream live;
    ASSERT_TRUE(live.StartConvert(Item(device->TcpPort(), dir.Path(), kMkv, kAac)));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(g_seen.lock);
        uint64_t n = 0;
        for (const auto& e : g_seen.bytes)
            n += e.second;
        return n >= rec.size() - 40;
    }));
    {
        std::lock_guard<std::mutex> g(g_seen.lock);
        EXPECT_EQ(g_seen.kinds, std::set<int32_t>{0});
    }
    live.StopConvert();
    const QStringList names = Files(dir.Path());
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].endsWith(QStringLiteral(".mkv")));
    const auto m = rt::Ffprobe(dir.File(names[0].toStdString()));
    EXPECT_EQ(rt::Get(m, rt::StreamOf(m, "video") + "codec_name"), "h264");
    EXPECT_EQ(rt::Get(m, rt::StreamOf(m, "audio") + "codec_name"), "aac");
    EXPECT_EQ(rt::Get(m, rt::StreamOf(m, "audio") + "channels"), "1");
}

// The header wait: a header with the first packets starts the conversion
// after at most one wait; a device that never streams fails the start after
// all eight, and a failed start leaves no file.
TEST_F(LiveSource, TheHeaderWaitEndsTheStartWhenNoHeaderComes)
{
    const Bytes rec = ReadAll(rt::Fixture("probe/maker_h264_g711u.mp4"));
    struct Case {
        const char* name;
        bool stream;
        bool starts;
        int minWaits, maxWaits;
        const char* scale;  // the header comes within the first unscaled second
    } cases[] = {
        {"a header with the first packets", true, true, 0, 1, "1"},
        {"no stream and so no header", false, false, 8, 8, "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->GetScript().Clear();
        device->GetScript().Add(LiveRule(rec, 1000000, c.stream));
        rt::TempDir dir;
        CDeviceStream live;
        setenv("RECASTER_TIME_SCALE", c.scale, 1);
        EXPECT_EQ(live.StartConvert(Item(device->TcpPort(), dir.Path(), kMkv, kNoAudio)), c.starts);
        setenv("RECASTER_TIME_SCALE", "0.25", 1);
        EXPECT_EQ(live.HasStreamHeader(), c.starts);
        EXPECT_GE(live.HeaderWaits(), c.minWaits);
        EXPECT_LE(live.HeaderWaits(), c.maxWaits);
        live.StopConvert();
        if (!c.starts)
            EXPECT_TRUE(Files(dir.Path()).isEmpty());
    }
}

// The main stream is asked for with stream word 0 and "Sub-stream" with 1,
// over the same transport. After a stop the login and the live view stay;
// the next start logs in anew.
TEST_F(LiveSource, TheStreamChoiceReachesTheDeviceAndAStopKeepsTheLink)
{
    const Bytes rec = ReadAll(rt::Fixture("probe/maker_h264_g711u.mp4"));
    device->GetScript().Add(LiveRule(rec, 200000));
    rt::TempDir dir;
    CDeviceStream live;
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(live.StartConvert(Item(device->TcpPort(), dir.Path(), kMkv, kNoAudio, type)))
            << "header " << live.HasStreamHeader();
        const std::vector<simdev::Request> asked = Sent(kLiveCommand);
        ASSERT_EQ(asked.size(), size_t(type + 1));
        ASSERT_GE(asked.back().body.size(), 8u);
        EXPECT_EQ(Bytes(asked.back().body.begin(), asked.back().body.begin() + 8),
                  (Bytes{0, 0, 0, 1, 0, 0, 0, uint8_t(type)}));
        EXPECT_EQ(Sent(kLogout).size(), size_t(type));
        live.StopConvert();
        EXPECT_GE(live.UserID(), 0);
        EXPECT_GE(live.RealHandle(), 0);
        EXPECT_EQ(LiveViews(), 1u);
    }
    live.Close();
    EXPECT_EQ(LiveViews(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return Sent(kLogout).size() == 2; }));
}

// The size of a channel from its compression record (1040, byte 5) and the
// video standard of its picture record (1002, offset 36).
TEST_F(LiveSource, TheDeviceResolutionComesFromTwoConfigurationRecords)
{
    struct Case {
        int code;
        uint32_t standard;
        bool answered;
        int width, height;
        bool result;
    } cases[] = {
        {3, 2, true, 704, 576, true},   {3, 1, true, 704, 480, true},   {19, 2, true, 1280, 720, true},
        {19, 1, true, 1280, 720, true}, {1, 7, true, 11, 22, true},     {70, 2, true, 352, 288, true},
        {3, 2, false, 0, 0, false},
    };
    CDeviceStream live;
    ASSERT_TRUE(live.Login("127.0.0.2", "admin", "80617", device->TcpPort()));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " under " << c.standard << (c.answered ? "" : ", refused"));
        device->GetScript().Clear();
        Bytes compression(116, 0), picture(1968, 0);
        simdev::PutBe32(&compression[0], 116);
        compression[5] = uint8_t(c.code);
        simdev::PutBe32(&picture[0], 1968);
        simdev::PutBe32(&picture[36], c.standard);
        device->GetScript().Add(Answer(kDevGet1040, simdev::ReplySpec::Status(c.answered ? 1 : 23, compression)));
        device->GetScript().Add(Answer(kDevGet1002, simdev::ReplySpec::Status(1, picture)));
        int32_t w = 11, h = 22;
        EXPECT_EQ(live.GetDeviceConfig(1, &w, &h), c.result);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

// Starts and stops while the device streams: no packet reaches a handle
// once its stop has begun, and every stop leaves a closed file.
TEST_F(LiveSource, StartsAndStopsWhilePacketsFlow)
{
    const Bytes rec = ReadAll(LiveFixture("nob.rec"));
    device->GetScript().Add(LiveRule(rec, 4000000));
    rt::TempDir dir;
    CDeviceStream live;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const std::string folder = dir.File(std::to_string(round));
        ASSERT_TRUE(live.StartConvert(Item(device->TcpPort(), folder, kMkv, kNoAudio)));
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> g(g_seen.lock);
            for (const auto& e : g_seen.bytes)
                if (!g_seen.stopped.count(e.first) && e.second > 0)
                    return true;
            return false;
        }));
        live.StopConvert();
    }
    live.Close();
    EXPECT_EQ(g_seen.Late(), 0);
    for (int round = 0; round < 100; ++round)
        for (const QString& name : Files(dir.File(std::to_string(round))))
            EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << name.toStdString();
}

}  // namespace
