// The recorders' containers we write, played back through the engine's C API
// (libvidcore.so) the way the recorders' own files are: group streams and
// program and transport streams opened as files, RTP recordings pushed as a
// stream (their media header, then one packet a call). Sources: the H.264
// and AAC transport stream (160 x 120) and the maker's H.264 and G.711 group
// stream (160 x 120), both 25 pictures a second, copied or transcoded (also
// to another size). The index gives the source's
// duration and frame count, every picture is decoded (H.264 to FFmpeg's
// pictures of the file written, or of the source where FFmpeg cannot read
// the container), and sound plays where the container lets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "RecastTestSupport.h"
#include "VcxApi.h"

namespace {

// Sound is decoded only while it plays; it goes to no device.
const bool g_soundOff = [] {
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return true;
}();

struct Played {
    std::mutex mx;
    std::condition_variable cv;
    int indexed = 0, ended = 0;
    std::vector<int> pictureStamps, soundStamps;
    std::vector<size_t> soundBytes; // PCM bytes of each sound block
    std::string pictures; // every picture, I420
    size_t pcmBytes = 0;
    int pictureWidth = 0, pictureHeight = 0, soundRate = 0, soundChannels = 0, soundBits = 0;

    template <typename Pred>
    bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mx);
        return cv.wait_for(lock, std::chrono::seconds(60), pred);
    }
};

void OnIndex(int, void* user)
{
    Played* p = static_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mx);
    ++p->indexed;
    p->cv.notify_all();
}

void OnEnd(int, void* user)
{
    Played* p = static_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mx);
    ++p->ended;
    p->cv.notify_all();
}

void OnDecode(int, char* buf, int length, VCX_FRAME_INFO* info, void* user, int)
{
    Played* p = static_cast<Played*>(user);
    std::lock_guard<std::mutex> lock(p->mx);
    if (info->nType == 3 && length == info->nWidth * info->nHeight * 3 / 2) {
        // YV12 (V before U) as FFmpeg's I420.
        const size_t y = (size_t)info->nWidth * info->nHeight, c = y / 4;
        p->pictures.append(buf, y);
        p->pictures.append(buf + y + c, c);
        p->pictures.append(buf + y, c);
        p->pictureStamps.push_back(info->nStamp);
        p->pictureWidth = info->nWidth;
        p->pictureHeight = info->nHeight;
    } else if (info->nType == 101) {
        p->pcmBytes += (size_t)length;
        p->soundStamps.push_back(info->nStamp);
        p->soundBytes.push_back((size_t)length);
        p->soundRate = info->nFrameRate;
        p->soundChannels = info->nWidth;
        p->soundBits = info->nHeight;
    }
}

struct Opened {
    bool opened = false;     // the port took the file or stream
    bool played = false;     // played to its end
    int error = 0;           // the port's error when refused
    int seconds = -1;        // Vcx_GetFileTime, files only
    int frames = -1;         // Vcx_GetFileTotalFrames, files only
};

bool Feed(int port, const uint8_t* data, size_t length)
{
    for (int tries = 0; !Vcx_InputData(port, reinterpret_cast<const char*>(data), unsigned(length)); ++tries) {
        if (Vcx_GetLastError(port) != 11 || tries > 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Opens a file at a port (or pushes an RTP recording: its 40-byte header to
// Vcx_OpenStream, then each packet without its length), plays it to its end
// with sound on (where it has sound) and collects what the decode callback
// sees. Pictures are decoded as FFmpeg decodes them (B pictures loop-filtered).
Opened Play(const std::string& path, bool pushed, bool sound, Played* p)
{
    Opened o;
    int port = -1;
    if (Vcx_GetPort(&port) != 1)
        return o;
    bool ok = Vcx_SetFileEndCallback(port, &OnEnd, p) == 1 && Vcx_SetDecCBStream(port, 3) == 1 &&
              Vcx_SetDecCallBackExMend(port, &OnDecode, nullptr, 0, p) == 1;
    std::vector<uint8_t> all;
    if (ok && pushed) {
        all = rt::ReadBytes(path);
        ok = all.size() >= 40 && Vcx_SetStreamOpenMode(port, STREAME_FILE) == 1 &&
             Vcx_OpenStream(port, reinterpret_cast<const char*>(all.data()), 40, 1 << 20) == 1;
    } else if (ok) {
        ok = Vcx_SetFileRefCallBack(port, &OnIndex, p) == 1 && Vcx_OpenFile(port, path.c_str()) == 1;
    }
    o.opened = ok;
    if (!ok)
        o.error = Vcx_GetLastError(port);
    if (ok && !pushed && p->WaitFor([&] { return p->indexed > 0; })) {
        o.seconds = Vcx_GetFileTime(port);
        o.frames = Vcx_GetFileTotalFrames(port);
    }
    if (ok) {
        ok = Vcx_SetPicQuality(port, 1) == 1 && (!sound || Vcx_PlaySoundShare(port) == 1) && Vcx_Play(port, 0) == 1;
        if (!ok)
            o.error = Vcx_GetLastError(port);
        if (ok && pushed) {
            for (size_t at = 40; ok && at + 4 <= all.size();) {
                const size_t n = all[at] | (size_t)all[at + 1] << 8 | (size_t)all[at + 2] << 16 | (size_t)all[at + 3] << 24;
                at += 4;
                ok = n > 0 && at + n <= all.size() && Feed(port, &all[at], n);
                at += n;
            }
            ok = ok && Vcx_InputData(port, nullptr, 0xFFFFFFFFu) == 1;
            if (!ok)
                o.error = Vcx_GetLastError(port);
        }
        o.played = ok && p->WaitFor([&] { return p->ended > 0; });
        Vcx_Stop(port);
        if (pushed)
            Vcx_CloseStream(port);
        else
            Vcx_CloseFile(port);
    }
    Vcx_FreePort(port);
    return o;
}

struct Source {
    const char* name;
    int width, height;
    int frames;       // ffprobe's count of the video packets
    std::string input; // FFmpeg's input of its pictures
};

const char* const kTs = "src.ts";
const char* const kGroup = "src_group.mp4";

// FFmpeg's MD5 of each picture of an input (arguments up to the file).
std::vector<std::string> PictureHashes(const std::string& input)
{
    const std::string out = rt::Capture("ffmpeg -nostdin -v error " + input + " -map 0:v -f framemd5 -");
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

const Source& SourceOf(const char* name, int width, int height)
{
    static std::map<std::string, Source> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        // The group streams hold the fixtures' x264 streams, which FFmpeg reads.
        const std::string n = name;
        const std::string file = n == kGroup ? "-f h264 " + rt::Quote(rt::Fixture("src_group.264"))
                                             : rt::Quote(rt::Fixture(name));
        const auto m = rt::ParseFlat(rt::Capture("ffprobe -v error -count_packets -show_streams -of flat=s=_ " + file));
        const int frames = atoi(rt::Get(m, rt::StreamOf(m, "video") + "nb_read_packets").c_str());
        const std::string input = n == kTs ? "-i " + file : "-f h264 -i " + file.substr(8);
        it = cache.emplace(name, Source{name, width, height, frames, input}).first;
    }
    return it->second;
}

// The source's own times, in ms from its first picture: each picture's in
// display order, and the start and end of its sound. Of the transport stream as ffprobe
// gives them; of the maker's group stream as the engine plays the file.
struct SourceTimes {
    std::vector<double> pictures;
    double soundStart = 0, soundEnd = 0;
};

const SourceTimes& TimesOf(const char* name)
{
    static std::map<std::string, SourceTimes> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    SourceTimes t;
    if (std::string(name) == kTs) {
        const std::string csv = rt::Capture("ffprobe -v error -show_entries packet=stream_index,pts_time,duration_time -of csv=p=0 " +
                                            rt::Quote(rt::Fixture(name)));
        double soundStart = 1e9, soundEnd = 0;
        size_t at = 0;
        while (at < csv.size()) {
            size_t end = csv.find('\n', at);
            if (end == std::string::npos)
                end = csv.size();
            int stream = -1;
            double pts = 0, duration = 0;
            if (sscanf(csv.c_str() + at, "%d,%lf,%lf", &stream, &pts, &duration) == 3) {
                if (stream == 0)
                    t.pictures.push_back(pts * 1000);
                else if (stream == 1) {
                    soundStart = std::min(soundStart, pts * 1000);
                    soundEnd = std::max(soundEnd, (pts + duration) * 1000);
                }
            }
            at = end + 1;
        }
        std::sort(t.pictures.begin(), t.pictures.end());
        if (!t.pictures.empty()) {
            const double first = t.pictures.front();
            for (double& v : t.pictures)
                v -= first;
            t.soundStart = soundStart - first;
            t.soundEnd = soundEnd - first;
        }
    } else {
        Played p;
        const Opened o = Play(rt::Fixture(name), false, true, &p);
        EXPECT_TRUE(o.played);
        std::lock_guard<std::mutex> lock(p.mx);
        for (int s : p.pictureStamps)
            t.pictures.push_back(s - p.pictureStamps.front());
        const int bytesPerSecond = p.soundRate * std::max(p.soundChannels, 1) * std::max(p.soundBits, 8) / 8;
        if (!p.soundStamps.empty() && !p.pictureStamps.empty())
            t.soundStart = p.soundStamps.front() - p.pictureStamps.front();
        if (!p.soundStamps.empty() && !p.pictureStamps.empty() && bytesPerSecond > 0)
            t.soundEnd = p.soundStamps.back() + 1000.0 * p.soundBytes.back() / bytesPerSecond - p.pictureStamps.front();
    }
    return cache.emplace(name, t).first->second;
}

// Sound plays on the source's clock, or (LeadLost) with the engine's
// program-stream file source counting its time from its own first block,
// which loses a lead of the sound over the first picture.
enum class Sound { Plays, LeadLost, Silent };

struct Case {
    const char* label;
    const char* source;
    int width, height;
    int32_t container;
    const char* ext;
    int32_t video, audio;
    Sound sound;
};

const Case kCases[] = {
    // The maker's group stream: H.264 copied or transcoded, the speech codecs.
    {"TsToOrvH264Alaw", kTs, 160, 120, 1, "mp4", 0x100, 0x7111, Sound::Plays},
    {"TsToOrvMpeg4G7221", kTs, 160, 120, 1, "mp4", 3, 0x7221, Sound::Plays},
    // The engine's group-stream splitter names no G.726: the pictures play without sound.
    {"TsToOrvH264G726", kTs, 160, 120, 1, "mp4", 0x100, 0x7262, Sound::Silent},
    {"GroupToOrvH264Ulaw", kGroup, 160, 120, 1, "mp4", 0x100, 0x7110, Sound::Plays},
    {"GroupToOrvMpeg4Mp2", kGroup, 160, 120, 1, "mp4", 3, 0x2000, Sound::Plays},
    {"GroupToOrvH264G7221", kGroup, 160, 120, 1, "mp4", 0x100, 0x7221, Sound::Plays},
    {"GroupToOrvH264", kGroup, 160, 120, 1, "mp4", 0x100, 0, Sound::Silent},
    // Program streams with the pre-record stream types.
    {"TsToPsMpeg4Ulaw", kTs, 160, 120, 2, "mpg", 3, 0x7110, Sound::LeadLost},
    {"TsToPsMpeg4Aac", kTs, 160, 120, 2, "mpg", 3, 0x2001, Sound::LeadLost},
    // x264's adaptive B pictures and pyramid, copied.
    {"TsToPsH264Aac", kTs, 160, 120, 2, "mpg", 0x100, 0x2001, Sound::Plays},
    {"TsToPsH264Ulaw", kTs, 160, 120, 2, "mpg", 0x100, 0x7110, Sound::Plays},
    // Scaled: x264's B pictures again, from the maker's group stream.
    {"GroupToPsH264UlawScaled", kGroup, 176, 144, 2, "mpg", 0x100, 0x7110, Sound::Plays},
    // Pictures alone: each file ends on a picture.
    {"GroupToPsH264", kGroup, 160, 120, 2, "mpg", 0x100, 0, Sound::Silent},
    {"TsToPsH264", kTs, 160, 120, 2, "mpg", 0x100, 0, Sound::Silent},
    {"GroupToPsH264Ulaw", kGroup, 160, 120, 2, "mpg", 0x100, 0x7110, Sound::Plays},
    {"GroupToPsH264G7221", kGroup, 160, 120, 2, "mpg", 0x100, 0x7221, Sound::Plays},
    {"GroupToPsH264G726", kGroup, 160, 120, 2, "mpg", 0x100, 0x7262, Sound::Plays},
    // Transport streams. AAC plays: the engine's transport-stream file source
    // follows stream type 0x0F as its splitter maps it for pushed streams, so
    // the sound of such a file is not lost.
    {"TsToTsH264Aac", kTs, 160, 120, 3, "ts", 0x100, 0x2001, Sound::Plays},
    {"TsToTsH264Mp2", kTs, 160, 120, 3, "ts", 0x100, 0x2000, Sound::Plays},
    {"TsToTsH264", kTs, 160, 120, 3, "ts", 0x100, 0, Sound::Silent},
    {"GroupToTsH264Ulaw", kGroup, 160, 120, 3, "ts", 0x100, 0x7110, Sound::Plays},
    {"GroupToTsMpeg4Alaw", kGroup, 160, 120, 3, "ts", 3, 0x7111, Sound::Plays},
    // RTP recordings, pushed.
    {"TsToRtpH264Aac", kTs, 160, 120, 4, "rtp", 0x100, 0x2001, Sound::Plays},
    {"TsToRtpMpeg4Alaw", kTs, 160, 120, 4, "rtp", 3, 0x7111, Sound::Plays},
    {"GroupToRtpH264Ulaw", kGroup, 160, 120, 4, "rtp", 0x100, 0x7110, Sound::Plays},
    {"TsToRtpH264G726", kTs, 160, 120, 4, "rtp", 0x100, 0x7262, Sound::Plays},
    {"GroupToRtpH264G7221", kGroup, 160, 120, 4, "rtp", 0x100, 0x7221, Sound::Plays},
    {"GroupToRtpH264", kGroup, 160, 120, 4, "rtp", 0x100, 0, Sound::Silent},
};

class RecastInEngine : public ::testing::TestWithParam<Case> {};

TEST_P(RecastInEngine, PlaysTheWrittenRecording)
{
    const Case& c = GetParam();
    const Source& src = SourceOf(c.source, 160, 120); // both sources are 160 x 120
    ASSERT_GT(src.frames, 40);
    rt::TempDir dir;
    const std::string out = dir.File(std::string("out.") + c.ext);
    // The source's size keeps the source's video, if the codec is its own.
    RCL_MEDIA_INFO t = rt::Target(c.container, c.video, c.audio, c.width, c.height);
    const rt::RunResult r = rt::Convert(rt::Fixture(c.source), t, out);
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.progress, 0);
    ASSERT_EQ(r.last, 1.0f);

    Played p;
    const bool pushed = c.container == 4;
    const Opened o = Play(out, pushed, c.audio != 0, &p);
    ASSERT_TRUE(o.opened) << "refused with error " << o.error;
    EXPECT_TRUE(o.played) << "error " << o.error;
    if (!pushed) {
        // The source's length: its first to its last picture, in whole seconds.
        EXPECT_EQ(o.frames, src.frames);
        EXPECT_EQ(o.seconds, (src.frames - 1) * 40 / 1000);
    }
    std::lock_guard<std::mutex> lock(p.mx);
    EXPECT_EQ(p.pictureWidth, c.width);
    EXPECT_EQ(p.pictureHeight, c.height);
    EXPECT_EQ((int)p.pictureStamps.size(), src.frames);
    if (c.video == 0x100) {
        // FFmpeg's pictures of the file, where it reads the container, else
        // of the source (the stream is copied).
        const std::string got = out + ".yuv";
        FILE* f = fopen(got.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(p.pictures.data(), 1, p.pictures.size(), f);
        fclose(f);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const bool ffmpegReads = c.container == 2 || c.container == 3;
        ASSERT_TRUE(ffmpegReads || (c.width == src.width && c.height == src.height));
        EXPECT_EQ(PictureHashes("-f rawvideo -pix_fmt yuv420p -s " + size + " -i " + rt::Quote(got)),
                  PictureHashes(ffmpegReads ? "-i " + rt::Quote(out) : src.input))
            << "the pictures in order";
    }
    // The engine's time of each picture is the source's, within one frame
    // (40 ms), counted from the first picture.
    const SourceTimes& st = TimesOf(c.source);
    if (!p.pictureStamps.empty() && p.pictureStamps.size() == st.pictures.size()) {
        std::vector<int> shown = p.pictureStamps;
        std::sort(shown.begin(), shown.end());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i] - shown.front(), st.pictures[i], 40) << "picture " << i;
    }
    if (c.sound == Sound::Silent) {
        EXPECT_EQ(p.pcmBytes, 0u);
        return;
    }
    // About the source's two seconds of one-channel 16-bit sound.
    ASSERT_GT(p.soundRate, 0) << p.pcmBytes;
    const double seconds = (double)p.pcmBytes / (2.0 * p.soundRate);
    EXPECT_GT(seconds, 1.5) << p.pcmBytes << " bytes at " << p.soundRate << " Hz, " << p.soundChannels << " x " << p.soundBits;
    EXPECT_LT(seconds, 2.3) << p.pcmBytes << " bytes at " << p.soundRate << " Hz, " << p.soundChannels << " x " << p.soundBits;
    ASSERT_FALSE(p.pictureStamps.empty());
    const int firstPicture = *std::min_element(p.pictureStamps.begin(), p.pictureStamps.end());
    if (c.sound == Sound::LeadLost) {
        // Sound and pictures start within two frames of each other and end together.
        const auto pics = std::minmax_element(p.pictureStamps.begin(), p.pictureStamps.end());
        const auto snd = std::minmax_element(p.soundStamps.begin(), p.soundStamps.end());
        EXPECT_NEAR(*snd.first, *pics.first, 80);
        EXPECT_NEAR(*snd.second, *pics.second, 120);
        return;
    }
    // Each sound block at the source's time of its sound, on the pictures'
    // clock, within one frame: the sound runs to the source's end, so a
    // block's place is the source's end less the sound after it. The sound
    // starts with the first picture, or with the source's own later start.
    ASSERT_FALSE(p.soundStamps.empty());
    EXPECT_NEAR(p.soundStamps.front() - firstPicture, std::max(st.soundStart, 0.0), 40);
    const double bytesPerMs = p.soundRate * std::max(p.soundChannels, 1) * std::max(p.soundBits, 8) / 8000.0;
    double after = (double)p.pcmBytes / bytesPerMs;
    for (size_t i = 0; i < p.soundStamps.size(); ++i) {
        const double block = (double)p.soundBytes[i] / bytesPerMs;
        EXPECT_NEAR(p.soundStamps[i] - firstPicture, st.soundEnd - after, 40)
            << "sound block " << i << " of " << p.soundStamps.size() << ", " << block << " ms";
        after -= block;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, RecastInEngine, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.label); });

// MPEG-2 video in a transport stream: the engine plays the file we write,
// every picture of it.
TEST(RecastInEngineMpeg2, TransportStreamWithMpeg2Video)
{
    rt::TempDir dir;
    const std::string out = dir.File("out.ts");
    const rt::RunResult r = rt::Convert(rt::Fixture(kTs), rt::Target(3, 2, 0x2000), out);
    ASSERT_EQ(r.start, 0);
    ASSERT_EQ(r.last, 1.0f);
    Played p;
    const Opened o = Play(out, false, true, &p);
    ASSERT_TRUE(o.opened) << "error " << o.error;
    EXPECT_TRUE(o.played);
    EXPECT_FALSE(p.pictureStamps.empty());
    EXPECT_GT(o.frames, 0);
    EXPECT_EQ(int(p.pictureStamps.size()), o.frames);
}

} // namespace
