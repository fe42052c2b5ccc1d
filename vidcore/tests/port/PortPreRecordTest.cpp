// Pre-record on a program stream and a transport stream pushed at a port and
// played: pre-record is switched on before the data comes, the callback is
// registered once a key frame has been shown, and the pieces handed out
// concatenate into a program stream that FFmpeg decodes to the clip's own
// pictures from that key frame on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "VcxApi.h"

namespace {

using gs::Bytes;

// The sound goes nowhere; chosen before the first sound output opens.
const bool g_quiet = [] {
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return true;
}();

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/psts/" + name; }

struct Collected {
    std::mutex mx;
    std::vector<int> types, lengths;
    std::vector<int> videoStamps;
    Bytes stream;
    std::vector<Bytes> played; // pictures shown, as yuv420p
    int pieces = 0;
    bool ended = false;
};

void OnPiece(int, VCX_RECORD_DATA_INFO* info, void* user)
{
    Collected* c = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(c->mx);
    c->types.push_back(info->nType);
    c->lengths.push_back(info->nLength);
    ++c->pieces;
    if (info->nType == 2)
        c->videoStamps.push_back(info->nStamp);
    if (info->nType >= 2)
        c->stream.insert(c->stream.end(), info->pData, info->pData + info->nLength);
}

// The pictures shown: with no window, a display callback is what makes the
// port render (and so know the key frame it shows).
void OnDisplay(VCX_DISPLAY_INFO* info)
{
    Collected* c = static_cast<Collected*>(info->nUser);
    const int ys = info->nWidth * info->nHeight, cs = ys / 4;
    const char* data = info->pBuf;
    if (info->nBufLen != ys + 2 * cs)
        return;
    // YV12 to yuv420p: U before V.
    Bytes p(data, data + ys);
    p.insert(p.end(), data + ys + cs, data + ys + 2 * cs);
    p.insert(p.end(), data + ys, data + ys + cs);
    std::lock_guard<std::mutex> lock(c->mx);
    c->played.push_back(std::move(p));
}

void OnEnd(int, void* user)
{
    Collected* c = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(c->mx);
    c->ended = true;
}

std::string Shell(const std::string& cmd)
{
    std::string s;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        pclose(f);
    }
    return s;
}

// The hashes of one stream of a framemd5 listing.
std::vector<std::string> Md5s(const std::string& text, int stream = 0)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line[0] != '#' && std::atoi(line.c_str()) == stream)
            v.push_back(line.substr(line.rfind(',') + 1));
    }
    return v;
}

bool Feed(int port, const uint8_t* data, size_t length)
{
    for (int tries = 0; !Vcx_InputData(port, reinterpret_cast<const char*>(data), unsigned(length)); ++tries) {
        if (Vcx_GetLastError(port) != 11 || tries > 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

template <typename Pred>
bool Until(Collected& c, Pred p, int ms = 20000)
{
    for (int i = 0; i < ms / 5; ++i) {
        {
            std::lock_guard<std::mutex> lock(c.mx);
            if (p())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Plays header + body at the port with pre-record switched on before the
// data, and registers the callback once `shownFirst` pictures have been shown
// and a key frame is among them.
void Play(int port, Collected& got, const Bytes& header, const Bytes& body, size_t shownFirst)
{
    ASSERT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
    ASSERT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &got), 1);
    ASSERT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, &got), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_OpenStream(port, reinterpret_cast<const char*>(header.data()), unsigned(header.size()), 1 << 20), 1)
        << Vcx_GetLastError(port);
    // Before anything is shown there is no key frame to start from.
    EXPECT_EQ(Vcx_SetPreRecordCallBack(port, OnPiece, &got), 0);
    ASSERT_EQ(Vcx_SetPreRecordFlag(port, 1), 1) << Vcx_GetLastError(port);
    // Sound that is not played is skipped by the splitter, and so is not
    // pre-recorded either.
    ASSERT_EQ(Vcx_PlaySoundShare(port), 1) << Vcx_GetLastError(port);
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);

    // The whole clip fits the pre-record queue, so the frames since the
    // switch are all still there when the callback comes.
    size_t at = 0;
    const size_t chunk = 4096;
    bool registered = false;
    for (int guard = 0; guard < 20000 && !registered; ++guard) {
        if (at < body.size()) {
            size_t n = std::min(chunk, body.size() - at);
            ASSERT_TRUE(Feed(port, body.data() + at, n)) << Vcx_GetLastError(port);
            at += n;
            if (at == body.size()) {
                ASSERT_EQ(Vcx_InputData(port, nullptr, 0xFFFFFFFFu), 1) << Vcx_GetLastError(port);
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        size_t shown;
        {
            std::lock_guard<std::mutex> lock(got.mx);
            shown = got.played.size();
        }
        registered = shown >= shownFirst && Vcx_SetPreRecordCallBack(port, OnPiece, &got) == 1;
    }
    ASSERT_TRUE(registered) << "no key frame was shown";
    if (at < body.size()) {
        for (; at < body.size(); at += chunk)
            ASSERT_TRUE(Feed(port, body.data() + at, std::min(chunk, body.size() - at)));
        ASSERT_EQ(Vcx_InputData(port, nullptr, 0xFFFFFFFFu), 1) << Vcx_GetLastError(port);
    }
    ASSERT_TRUE(Until(got, [&] { return got.ended; })) << "the stream did not play to its end";
}

// Checks the pre-record output of such a play against FFmpeg's view of the
// clip's video (`videoEs`, key pictures every `gop`) and sound (`audioEs`),
// and against the pictures the port showed.
void CheckPlayedPreRecord(const Bytes& header, const Bytes& body, const std::string& videoEs,
                          const std::string& audioEs, size_t gop, const std::string& name, size_t shownFirst = 0)
{
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    Collected got;
    Play(port, got, header, body, shownFirst);
    if (::testing::Test::HasFatalFailure()) {
        Vcx_FreePort(port);
        return;
    }
    const std::string refList = Shell("ffmpeg -nostdin -v error -i '" + videoEs + "' -i '" + audioEs +
                                      "' -map 0:v -map 1:a -c:a copy -f framemd5 -");
    const std::vector<std::string> ref = Md5s(refList), refAudio = Md5s(refList, 1);
    // The pre-record thread empties its queue soon after the end; the last
    // frame of a pushed stream leaves by the flush, not through the queue.
    int last = -1;
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> lock(got.mx);
        if (got.pieces == last && i > 10)
            break;
        last = got.pieces;
    }
    EXPECT_EQ(Vcx_SetPreRecordFlag(port, 0), 1);
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseStream(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);

    ASSERT_GT(ref.size(), gop);

    ASSERT_GE(got.types.size(), 2u);
    EXPECT_EQ(got.types[0], 1);
    EXPECT_EQ(got.lengths[0], 40);
    EXPECT_EQ(got.types[1], 2);
    for (size_t i = 1; i < got.videoStamps.size(); ++i)
        EXPECT_EQ(got.videoStamps[i] - got.videoStamps[i - 1], 40 * 45) << i;

    gs::TempDir dir;
    const std::string path = dir.File(name + "_prerecord.mpg");
    ASSERT_TRUE(gs::WriteFileBytes(path, gs::WithPlainPackStuffing(got.stream)));
    const std::string raw = dir.File(name + "_prerecord.yuv");
    const std::string outList =
        Shell("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -map 0:a -c:a copy -fps_mode passthrough -f framemd5 - "
              "-map 0:v -fps_mode passthrough -pix_fmt yuv420p -f rawvideo -y '" + raw + "'");
    const std::vector<std::string> out = Md5s(outList), outAudio = Md5s(outList, 1);
    ASSERT_EQ(out.size(), got.videoStamps.size());
    // From a key picture of the clip on, every picture up to the one the
    // flush hands out.
    size_t start = ref.size();
    for (size_t k = 0; k < ref.size(); k += gop)
        if (!out.empty() && ref[k] == out[0]) {
            start = k;
            break;
        }
    ASSERT_LT(start, ref.size()) << "the first picture is no key picture of the clip";
    // The key frame shown last when the callback came: the one at or after
    // the pictures waited for (a later one on a slow machine).
    EXPECT_GE(start, shownFirst ? (shownFirst - 1) / gop * gop : 0);
    EXPECT_GE(out.size() + 1, ref.size() - start);
    ASSERT_LE(out.size(), ref.size() - start);
    EXPECT_EQ(out, std::vector<std::string>(ref.begin() + long(start), ref.begin() + long(start + out.size())));

    // The sound frames from about the key frame on, byte for byte and in
    // order (compared undecoded: the MPEG audio decoder carries its filter
    // state across frames, so a decode from the middle differs at first).
    ASSERT_FALSE(outAudio.empty());
    EXPECT_GE(outAudio.size() + 3, refAudio.size() * (ref.size() - start) / ref.size());
    auto first = std::find(refAudio.begin(), refAudio.end(), outAudio[0]);
    ASSERT_NE(first, refAudio.end());
    ASSERT_LE(outAudio.size(), size_t(refAudio.end() - first));
    EXPECT_TRUE(std::equal(outAudio.begin(), outAudio.end(), first));

    // And they are the very pictures the port played from that key frame on.
    ASSERT_EQ(got.played.size(), ref.size());
    const Bytes pictures = gs::ReadFile(raw);
    const size_t size = got.played[0].size();
    ASSERT_EQ(pictures.size(), out.size() * size);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(std::equal(got.played[start + i].begin(), got.played[start + i].end(),
                               pictures.begin() + long(i * size)))
            << "picture " << start + i;
}

} // namespace

// FFmpeg's transport stream of x264 pictures and MPEG audio.
TEST(PortPreRecord, PlayedTransportStreamRepackagesToItsPictures)
{
    Bytes ts = gs::ReadFile(Fixture("h264.ts"));
    ASSERT_FALSE(ts.empty());
    CheckPlayedPreRecord(gs::MakeZqwbHeader(3, 0x100, 0x2000, 1, 16, 32000, 64000), ts, Fixture("h264_ts_video.es"),
                         Fixture("h264_ts_audio.es"), 10, "ts");
}

// The maker's program stream of the same pictures and sound.
TEST(PortPreRecord, PlayedProgramStreamRepackagesToItsPictures)
{
    std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("h264_ts_video.es")));
    ASSERT_GT(aus.size(), 10u);
    Bytes audio = gs::ReadFile(Fixture("h264_ts_audio.es"));
    ASSERT_FALSE(audio.empty());
    gs::PsRecordingOptions opt;
    Bytes ps = gs::BuildPsRecording(aus, &audio, opt);
    ASSERT_GT(ps.size(), 40u);
    CheckPlayedPreRecord(Bytes(ps.begin(), ps.begin() + 40), Bytes(ps.begin() + 40, ps.end()),
                         Fixture("h264_ts_video.es"), Fixture("h264_ts_audio.es"), 10, "ps");
}

// Registered after the second key frame has been shown: the frames before it,
// still in the pre-record queue, are left out.
TEST(PortPreRecord, PlayedTransportStreamStartsAtTheKeyFrameShown)
{
    Bytes ts = gs::ReadFile(Fixture("h264.ts"));
    ASSERT_FALSE(ts.empty());
    CheckPlayedPreRecord(gs::MakeZqwbHeader(3, 0x100, 0x2000, 1, 16, 32000, 64000), ts, Fixture("h264_ts_video.es"),
                         Fixture("h264_ts_audio.es"), 10, "ts_later", 11);
}
