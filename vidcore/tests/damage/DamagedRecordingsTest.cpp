// Recordings damaged as a power cut or a bad disk leaves them, in the
// transport stream, the program stream (with a stream map) and the maker's
// group stream: random bytes over 4 KB and over 64 KB, a run of zeros, a cut
// in the middle of a packet with the rest of the file behind it, and a run of
// packets written twice. Each opens, lists the undamaged file's duration
// within a second, plays to its end, and seeks to a time after the damage;
// it decodes at least as many pictures as FFmpeg does of the same file, less
// those the damage touches up to the next key picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "RecordingFiles.h"
#include "VcxApi.h"

namespace {

using Bytes = gs::Bytes;

constexpr int kW = 176, kH = 144, kPictures = 500, kKeyInterval = 50;

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/damage/" + name; }

enum class Format { Ts, Ps, Makers };
enum class Damage { Random4k, Random64k, Zeros, Cut, Duplicate };

const char* Name(Format f) { return f == Format::Ts ? "TS" : f == Format::Ps ? "PS" : "Makers"; }
const char* Name(Damage d)
{
    switch (d) {
    case Damage::Random4k: return "Random4k";
    case Damage::Random64k: return "Random64k";
    case Damage::Zeros: return "Zeros";
    case Damage::Cut: return "Cut";
    default: return "Duplicate";
    }
}

// The undamaged file and the offsets at which its packets, packs or groups begin.
struct Clean {
    Bytes bytes;
    std::vector<size_t> starts;
};

Clean MakeClean(Format f)
{
    Clean c;
    if (f == Format::Makers) {
        gs::BuildOptions opt = gs::RecordingOptions();
        opt.width = kW;
        opt.height = kH;
        gs::BuiltStream built = gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264"))), opt);
        EXPECT_EQ(built.frames.size(), size_t(kPictures));
        const Bytes header = gs::MakeZqwbHeader(1, 0x100);
        c.bytes = header;
        c.bytes.insert(c.bytes.end(), built.stream.begin(), built.stream.end());
        for (size_t g : built.groupOffsets)
            c.starts.push_back(header.size() + g);
        return c;
    }
    c.bytes = gs::ReadFile(Fixture(f == Format::Ts ? "clip.ts" : "clip.ps"));
    if (f == Format::Ts) {
        for (size_t at = 0; at + 188 <= c.bytes.size(); at += 188)
            c.starts.push_back(at);
    } else {
        for (size_t at = 0; at + 4 <= c.bytes.size(); ++at)
            if (c.bytes[at] == 0 && c.bytes[at + 1] == 0 && c.bytes[at + 2] == 1 && c.bytes[at + 3] == 0xBA)
                c.starts.push_back(at);
    }
    return c;
}

// The first packet start at or after `at`.
size_t StartFrom(const Clean& c, size_t at)
{
    auto it = std::lower_bound(c.starts.begin(), c.starts.end(), at);
    return it == c.starts.end() ? c.bytes.size() : *it;
}

// The damaged file, and the bytes the damage spans.
Bytes Damaged(const Clean& c, Damage d, size_t* span)
{
    Bytes b = c.bytes;
    const size_t n = b.size();
    uint32_t x = 0x2545F491u;
    auto noise = [&](size_t from, size_t len) {
        for (size_t i = from; i < from + len && i < b.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b[i] = uint8_t(x);
        }
    };
    switch (d) {
    case Damage::Random4k:
        *span = 4096;
        noise(n * 40 / 100, *span);
        break;
    case Damage::Random64k:
        *span = 65536;
        noise(n / 2, *span);
        break;
    case Damage::Zeros:
        *span = 16384;
        std::fill(b.begin() + long(n * 60 / 100), b.begin() + long(n * 60 / 100 + *span), 0);
        break;
    case Damage::Cut: {
        // From inside one packet to inside a later one.
        const size_t from = StartFrom(c, n * 45 / 100) + 77;
        const size_t to = StartFrom(c, n * 50 / 100) + 13;
        *span = to - from;
        b.erase(b.begin() + long(from), b.begin() + long(to));
        break;
    }
    case Damage::Duplicate: {
        const size_t from = StartFrom(c, n * 55 / 100);
        const size_t to = StartFrom(c, from + 30000);
        *span = to - from;
        b.insert(b.begin() + long(to), c.bytes.begin() + long(from), c.bytes.begin() + long(to));
        break;
    }
    }
    return b;
}

int FfmpegPictures(const std::string& path)
{
    const std::string cmd = "ffprobe -v quiet -select_streams v -count_frames -show_entries stream=nb_read_frames "
                            "-of csv=p=0 '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    int n = -1;
    if (std::fscanf(p, "%d", &n) != 1)
        n = -1;
    pclose(p);
    return n;
}

struct Seen {
    std::mutex mx;
    std::condition_variable cv;
    int pictures = 0;
    bool ended = false;
    bool indexed = false;
};

void OnDecode(int, char*, int length, VCX_FRAME_INFO* info, void* user, int)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    if (info->nType == 3 && info->nWidth == kW && info->nHeight == kH && length == kW * kH * 3 / 2)
        ++s->pictures;
    s->cv.notify_all();
}

void OnDisplay(VCX_DISPLAY_INFO*) {}

void OnEnd(int, void* user)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    s->ended = true;
    s->cv.notify_all();
}

void OnIndex(int, void* user)
{
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mx);
    s->indexed = true;
    s->cv.notify_all();
}

struct Played {
    bool opened = false;
    int seconds = -1;        // the listed duration
    int pictures = 0;        // decoded, playing from the start to the end
    bool ended = false;
    int seekTarget = 0, seekLanded = -1;  // milliseconds
};

// Plays `path` to its end at the fastest speed, then seeks to 80 % of it.
Played Play(const std::string& path)
{
    Played out;
    Seen seen;
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    EXPECT_EQ(Vcx_SetDecCBStream(port, 1), 1);
    EXPECT_EQ(Vcx_SetDecCallBackExMend(port, OnDecode, nullptr, 0, &seen), 1);
    EXPECT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &seen), 1);
    EXPECT_EQ(Vcx_SetFileRefCallBack(port, OnIndex, &seen), 1);
    // The played time is that of the picture last shown.
    EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplay, nullptr), 1);
    out.opened = Vcx_OpenFile(port, path.c_str()) == 1;
    if (!out.opened) {
        ADD_FAILURE() << "open: " << Vcx_GetLastError(port);
        Vcx_FreePort(port);
        return out;
    }
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        EXPECT_TRUE(seen.cv.wait_for(lock, std::chrono::seconds(60), [&] { return seen.indexed; })) << "index";
    }
    out.seconds = Vcx_GetFileTime(port);
    EXPECT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    for (int i = 0; i < 4; ++i)
        Vcx_Fast(port);
    {
        std::unique_lock<std::mutex> lock(seen.mx);
        out.ended = seen.cv.wait_for(lock, std::chrono::seconds(120), [&] { return seen.ended; });
        out.pictures = seen.pictures;
    }
    // After the end, from the start again at normal speed, and on to a time
    // after the damage: the first picture shown after the seek gives the time.
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_Play(port, 0), 1);
    out.seekTarget = out.seconds * 800;
    if (Vcx_SetPlayedTimeEx(port, unsigned(out.seekTarget)) == 1) {
        for (int i = 0; i < 300 && out.seekLanded < 0; ++i) {
            out.seekLanded = Vcx_GetPlayedTimeEx(port);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        ADD_FAILURE() << "seek: " << Vcx_GetLastError(port);
    }
    EXPECT_EQ(Vcx_Stop(port), 1);
    EXPECT_EQ(Vcx_CloseFile(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
    return out;
}

struct Case {
    Format format;
    Damage damage;
};

void PrintTo(const Case& c, std::ostream* os) { *os << Name(c.format) << "_" << Name(c.damage); }

class DamagedRecording : public testing::TestWithParam<Case> {};

TEST_P(DamagedRecording, OpensListsItsDurationPlaysToTheEndAndSeeksPastTheDamage)
{
    const Case c = GetParam();
    const Clean clean = MakeClean(c.format);
    ASSERT_GT(clean.starts.size(), 100u);
    gs::TempDir dir;
    const char* ext = c.format == Format::Ts ? ".ts" : c.format == Format::Ps ? ".ps" : ".rec";
    const std::string cleanPath = dir.File(std::string("clean") + ext);
    ASSERT_TRUE(gs::WriteFileBytes(cleanPath, clean.bytes));
    size_t span = 0;
    const std::string path = dir.File(std::string("damaged") + ext);
    ASSERT_TRUE(gs::WriteFileBytes(path, Damaged(clean, c.damage, &span)));

    const Played whole = Play(cleanPath);
    ASSERT_TRUE(whole.opened);
    EXPECT_EQ(whole.pictures, kPictures);
    const Played p = Play(path);
    ASSERT_TRUE(p.opened);
    EXPECT_TRUE(p.ended);
    EXPECT_LE(std::abs(p.seconds - whole.seconds), 1) << p.seconds << " s listed, undamaged " << whole.seconds;

    // FFmpeg reads no group stream: its decode of the undamaged pictures.
    const int ffmpeg = c.format == Format::Makers ? FfmpegPictures(Fixture("clip.264")) : FfmpegPictures(path);
    ASSERT_GT(ffmpeg, 0);
    // The pictures whose bytes the damage spans, those after them up to the
    // next key picture, and the B pictures shown before the last of them.
    const int touched = int((span * kPictures + clean.bytes.size() - 1) / clean.bytes.size()) + kKeyInterval + 3;
    EXPECT_GE(p.pictures, ffmpeg - touched) << "FFmpeg " << ffmpeg;
    std::printf("damaged %s %s: %d pictures, FFmpeg %d, at least %d; %d s listed, undamaged %d s; seek to %d ms "
                "shows %d ms\n",
                Name(c.format), Name(c.damage), p.pictures, ffmpeg, ffmpeg - touched, p.seconds, whole.seconds,
                p.seekTarget, p.seekLanded);

    // A seek after the damage lands on a picture at the time asked, within a key interval.
    EXPECT_GE(p.seekLanded, p.seekTarget - 40);
    EXPECT_LE(p.seekLanded, p.seekTarget + kKeyInterval * 40);
}

std::vector<Case> AllCases()
{
    std::vector<Case> out;
    for (Format f : {Format::Ts, Format::Ps, Format::Makers})
        for (Damage d : {Damage::Random4k, Damage::Random64k, Damage::Zeros, Damage::Cut, Damage::Duplicate})
            out.push_back({f, d});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedRecording, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& i) {
                             return std::string(Name(i.param.format)) + "_" + Name(i.param.damage);
                         });

}  // namespace
