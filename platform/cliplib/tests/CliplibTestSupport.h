// Shared by the Cliplib tests: recordings made from the 10 s x264 fixture
// (the maker's stream with G.711 sound, program streams without the company
// mark), what FFmpeg, ffprobe and the engine make of a file, and a poller of
// the progress on a thread of its own.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Cliplib.h"
#include "PsRecordingWriter.h"
#include "RecordingFiles.h"
#include "VcxApi.h"
#include "source/FileManager.h"

namespace cl {

constexpr int kFrames = 250;       // 10 s at 25 a second
constexpr int kKeyInterval = 30;   // pictures
constexpr int kWidth = 64, kHeight = 48;

inline std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/cliplib/" + name; }

inline const std::vector<gs::AccessUnit>& TenSeconds()
{
    static const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(Fixture("ten.264")));
    return aus;
}

inline std::vector<gs::AccessUnit> FirstUnits(int count)
{
    const std::vector<gs::AccessUnit>& all = TenSeconds();
    return std::vector<gs::AccessUnit>(all.begin(), all.begin() + std::min<size_t>(count, all.size()));
}

// A program-stream recording with MPEG audio: the maker's, with its media
// header and company mark, whose frames the engine's file reader cuts by the
// marks; or (mark false) a plain one without them.
inline gs::Bytes PsBytes(int frames, uint32_t firstNumber, uint32_t basePts, uint32_t startMs, bool mark = true)
{
    static const gs::Bytes audio = gs::ReadFile(Fixture("ten.mp2"));
    gs::PsRecordingOptions opt;
    opt.mark = mark;
    opt.firstNumber = firstNumber;
    opt.basePts = basePts;
    opt.startMs = startMs;
    opt.width = kWidth;
    opt.height = kHeight;
    return gs::BuildPsRecording(FirstUnits(frames), audio.size() >= 288 * 10 ? &audio : nullptr, opt);
}

inline std::string MakePs(gs::TempDir& dir, const std::string& name, int frames = kFrames, uint32_t firstNumber = 1000,
                          uint32_t basePts = 45000, uint32_t startMs = 36000000)
{
    const std::string path = dir.File(name);
    gs::WriteFileBytes(path, PsBytes(frames, firstNumber, basePts, startMs));
    return path;
}

// The maker's stream: video groups with a G.711 group after every second one.
inline gs::Bytes MakerBytes(int frames, uint32_t startFrame, uint32_t startClock, uint16_t videoCodec = 0x100)
{
    gs::BuildOptions opt = gs::RecordingOptions(startFrame, startClock);
    opt.width = kWidth;
    opt.height = kHeight;
    gs::BuiltStream built = gs::BuildH264GroupStream(FirstUnits(frames), opt);
    gs::Recording rec(gs::MakeZqwbHeader(1, videoCodec, 0x7110, 1, 16, 8000, 64000));
    const size_t n = built.groupOffsets.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t from = built.groupOffsets[i];
        const size_t to = i + 1 < n ? built.groupOffsets[i + 1] : built.stream.size();
        rec.AddBytes(gs::Bytes(built.stream.begin() + from, built.stream.begin() + to));
        if (i % 2 == 1)
            rec.AddAudioGroup(built.groups[i].clock, built.groups[i].absTime, 1, 640);
    }
    return rec.bytes();
}

inline std::string MakeMaker(gs::TempDir& dir, const std::string& name, int frames = kFrames,
                             uint32_t startFrame = 5000, uint32_t startClock = gs::kRecorderClock,
                             uint16_t videoCodec = 0x100)
{
    const std::string path = dir.File(name);
    gs::WriteFileBytes(path, MakerBytes(frames, startFrame, startClock, videoCodec));
    return path;
}

// What FFmpeg is given of a file, for the time of one call: a program
// stream as a copy with plain pack stuffing (FFmpeg's reader takes a frame
// number there for a start code, and a merge numbers from 0, so 1 and 256 to
// 511 come up), named as one; a transport stream as it is. The recordings'
// ".mp4" names would send FFmpeg to its ISO reader, so the format is named.
class FfmpegInput {
public:
    FfmpegInput(const std::string& path, bool ts)
    {
        if (ts) {
            m_arg = "-f mpegts -i '" + path + "'";
            return;
        }
        char name[] = "/tmp/cliplib-ffXXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            return;
        close(fd);
        m_copy = name;
        gs::WriteFileBytes(m_copy, gs::WithPlainPackStuffing(gs::ReadFile(path)));
        m_arg = "-f mpeg -i '" + m_copy + "'";
    }
    ~FfmpegInput()
    {
        if (!m_copy.empty())
            unlink(m_copy.c_str());
    }
    const std::string& Arg() const { return m_arg; }

private:
    std::string m_copy, m_arg;
};

inline std::string Run(const std::string& cmd)
{
    std::string s;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        pclose(f);
    }
    return s;
}

inline std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < s.size()) {
        size_t nl = s.find('\n', at);
        if (nl == std::string::npos)
            nl = s.size();
        if (nl > at)
            v.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

// Presentation times (s) of the video frames as ffprobe reads them.
inline std::vector<double> ProbeVideoTimes(const std::string& path, bool ts = false)
{
    FfmpegInput in(path, ts);
    std::vector<double> v;
    for (const std::string& l : Lines(Run("ffprobe -v error " + in.Arg() +
                                          " -select_streams v -show_frames -show_entries frame=pts_time -of csv=p=0 "
                                          "2>/dev/null")))
        v.push_back(std::atof(l.c_str()));
    return v;
}

// One full decode by FFmpeg: the per-picture checksums of the video
// (hashes only) and the error lines of decoding every stream.
struct Decoded {
    std::vector<std::string> md5;
    std::string errors;
};
// arg: ffmpeg's input options and -i.
inline Decoded DecodeArg(const std::string& arg)
{
    Decoded d;
    char name[] = "/tmp/cliplib-errXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return d;
    close(fd);
    for (const std::string& l :
         Lines(Run("ffmpeg -nostdin -v error -threads 1 " + arg +
                   " -map 0:v -vsync passthrough -f framemd5 - -map 0 -f null /dev/null 2>" + name))) {
        if (l.empty() || l[0] == '#')
            continue;
        d.md5.push_back(l.substr(l.rfind(',') + 1));
    }
    d.errors = Run(std::string("cat ") + name);
    unlink(name);
    return d;
}
inline Decoded Decode(const std::string& path, bool ts = false)
{
    FfmpegInput in(path, ts);
    return DecodeArg(in.Arg());
}
// A file whose container FFmpeg tells by itself (what Cliplib writes).
inline Decoded DecodeFile(const std::string& path) { return DecodeArg("-i '" + path + "'"); }

// ffprobe's word on a file written by Cliplib: the container's name, the
// pictures' presentation times (s) and the streams' lengths (s).
inline std::string FormatName(const std::string& path)
{
    const std::vector<std::string> l =
        Lines(Run("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + path + "' 2>/dev/null"));
    return l.empty() ? std::string() : l[0];
}
inline std::vector<double> FrameTimes(const std::string& path)
{
    std::vector<double> v;
    for (const std::string& l : Lines(Run("ffprobe -v error -select_streams v -show_entries frame=pts_time "
                                          "-of csv=p=0 '" + path + "' 2>/dev/null")))
        if (!l.empty() && l[0] != ',' && l.find("side_data") == std::string::npos)
            v.push_back(std::atof(l.c_str()));
    return v;
}
inline double StreamSeconds(const std::string& path, const char* stream)
{
    const std::vector<std::string> l = Lines(Run(std::string("ffprobe -v error -select_streams ") + stream +
                                                 " -show_entries stream=duration -of csv=p=0 '" + path +
                                                 "' 2>/dev/null"));
    return l.empty() ? -1.0 : std::atof(l[0].c_str());
}
inline std::string FileMd5(const std::string& path)
{
    const std::string s = Run("md5sum '" + path + "' 2>/dev/null");
    return s.substr(0, s.find(' '));
}

struct FileFrames {
    uint32_t systemFormat = 0;
    int video = 0, audio = 0;
    uint64_t spanMs = 0;
    bool opened = false;
    std::vector<uint32_t> videoMs; // from the first video frame
    std::vector<bool> key;
};

// What the engine's file manager reads of a file.
inline FileFrames ReadWithEngine(const std::string& path)
{
    FileFrames r;
    FM_HANDLE fm = nullptr;
    if (FM_Create(&fm) != FM_OK)
        return r;
    STREAM_INFO info{};
    if (FM_Open(fm, path.c_str(), &info) == FM_OK) {
        r.opened = true;
        r.systemFormat = info.nSystemFormat;
        DEMUX_FRAME_INFO f{};
        bool first = true;
        uint32_t t0 = 0, last = 0;
        while (FM_ReadFrame(fm, &f) == FM_OK) {
            if (f.nKind == DEMUX_KIND_KEY || f.nKind == DEMUX_KIND_VIDEO_P || f.nKind == DEMUX_KIND_VIDEO_B) {
                if (first)
                    t0 = f.nTimeLow;
                first = false;
                last = f.nTimeLow;
                r.videoMs.push_back(f.nTimeLow - t0);
                r.key.push_back(f.nKind == DEMUX_KIND_KEY);
                ++r.video;
            } else if (f.nKind == DEMUX_KIND_AUDIO) {
                ++r.audio;
            }
        }
        r.spanMs = (uint32_t)(last - t0);
    }
    FM_Destroy(fm);
    return r;
}

// A file opened at a port of the engine, as a player opens it: its frame
// count and length in whole seconds once its index is built; -1 when it does
// not open or index.
struct PortView {
    int frames = -1, seconds = -1;
};
inline PortView OpenAtPort(const std::string& path)
{
    struct Indexed {
        std::mutex mx;
        std::condition_variable cv;
        bool done = false;
        static void Cb(int, void* user)
        {
            Indexed* i = static_cast<Indexed*>(user);
            std::lock_guard<std::mutex> lock(i->mx);
            i->done = true;
            i->cv.notify_all();
        }
    } indexed;
    PortView v;
    int port = -1;
    if (Vcx_GetPort(&port) != 1)
        return v;
    if (Vcx_SetFileRefCallBack(port, &Indexed::Cb, &indexed) == 1 && Vcx_OpenFile(port, path.c_str()) == 1) {
        std::unique_lock<std::mutex> lock(indexed.mx);
        if (indexed.cv.wait_for(lock, std::chrono::seconds(30), [&] { return indexed.done; })) {
            v.frames = Vcx_GetFileTotalFrames(port);
            v.seconds = Vcx_GetFileTime(port);
        }
        lock.unlock();
        Vcx_CloseFile(port);
    }
    Vcx_FreePort(port);
    return v;
}

// Names in a folder, without . and ..
inline std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> v;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                v.push_back(e->d_name);
        closedir(d);
    }
    return v;
}

inline std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Polls the progress every 10 ms on its own thread until told to end; can
// stop the running call once the progress reaches a mark.
class PercentPoller {
public:
    PercentPoller(CLIPLIB_HANDLE h, uint32_t stopAt = 1000) : m_h(h), m_stopAt(stopAt)
    {
        m_thread = std::thread([this] { Loop(); });
    }
    ~PercentPoller() { Finish(); }
    void Finish()
    {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Readings in order; valid after Finish.
    const std::vector<uint32_t>& Seen() const { return m_seen; }
    bool Stopped() const { return m_stopped; }
    uint32_t StoppedAt() const { return m_stoppedAt; }

private:
    void Loop()
    {
        // One more reading once told to end: the last is the call's end.
        for (bool last = false; !last;) {
            last = m_end;
            uint32_t p = 0;
            if (CLIPLIB_GetPercent(m_h, &p) == CLIPLIB_OK)
                m_seen.push_back(p);
            if (!m_stopped && p >= m_stopAt) {
                m_stopped = true;
                m_stoppedAt = p;
                CLIPLIB_Stop(m_h);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    CLIPLIB_HANDLE m_h;
    uint32_t m_stopAt;
    std::atomic<bool> m_end{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<uint32_t> m_stoppedAt{0};
    std::vector<uint32_t> m_seen;
    std::thread m_thread;
};

// A handle made and released with the scope.
struct Handle {
    CLIPLIB_HANDLE h = CLIPLIB_CreateHandle();
    ~Handle() { CLIPLIB_DestroyHandle(h); }
};

} // namespace cl
