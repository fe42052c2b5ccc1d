// Shared by the conversion library's tests: the fixtures, commands run with
// their output captured, ffprobe's flat output as a map, and a conversion run
// to its end through the exported functions.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "RecastlibApi.h"

namespace rt {

inline std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/recastlib/" + name; }

inline bool Exists(const std::string& path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

inline long long FileSize(const std::string& path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? (long long)sb.st_size : -1;
}

inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Standard output of a shell command; *status its exit status.
inline std::string Capture(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// ffprobe's flat form: key=value per line, quotes taken off.
inline std::map<std::string, std::string> ParseFlat(const std::string& text)
{
    std::map<std::string, std::string> m;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string v = line.substr(eq + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        m[line.substr(0, eq)] = v;
    }
    return m;
}

inline std::map<std::string, std::string> Ffprobe(const std::string& path, const std::string& extra = "")
{
    return ParseFlat(Capture("ffprobe -v error " + extra + " -show_streams -show_format -of flat=s=_ " + Quote(path)));
}

// The prefix ("streams_stream_N_") of the first stream of a kind in a probe.
inline std::string StreamOf(const std::map<std::string, std::string>& m, const std::string& kind)
{
    for (int i = 0; i < 16; ++i) {
        const std::string p = "streams_stream_" + std::to_string(i) + "_";
        auto it = m.find(p + "codec_type");
        if (it == m.end())
            break;
        if (it->second == kind && m.count(p + "disposition_attached_pic") && m.at(p + "disposition_attached_pic") == "0")
            return p;
        if (it->second == kind && !m.count(p + "disposition_attached_pic"))
            return p;
    }
    return {};
}

inline double Rational(const std::string& s)
{
    const size_t slash = s.find('/');
    if (slash == std::string::npos)
        return atof(s.c_str());
    const double d = atof(s.c_str() + slash + 1);
    return d ? atof(s.substr(0, slash).c_str()) / d : 0;
}

inline std::string Get(const std::map<std::string, std::string>& m, const std::string& key)
{
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// A target description as the file task builds it.
inline RCL_MEDIA_INFO Target(int32_t container, int32_t video, int32_t audio, int width = 0, int height = 0,
                             float fps = 0, int32_t videoKbps = 0, int32_t sampleRate = 0, int32_t audioRate = 0)
{
    RCL_MEDIA_INFO t{};
    t.nSystemFormat = container;
    t.bHasVideo = 1;
    t.bHasAudio = audio ? 1 : 0;
    t.nVideoFormat = video;
    t.nAudioFormat = audio;
    t.wWidth = (uint16_t)width;
    t.wHeight = (uint16_t)height;
    t.fFrameRate = fps;
    t.nVideoBitrate = videoKbps;
    t.nSampleRate = sampleRate;
    t.nAudioBitrate = audioRate;
    t.wBitsPerSample = 16;
    return t;
}

struct RunResult {
    int32_t start = -1;       // RCL_Start's result
    int32_t progress = 0;     // the last progress query's result
    float last = 0;           // the last fraction read
    bool monotonic = true;    // no fraction below an earlier one
    bool oneOnlyWithFile = true; // 1.0 read only while the output existed
    bool ended = false;       // 1.0 or a failed query within the time allowed
};

// Runs one conversion on a fresh handle, polling the progress until 1.0 or a
// failure, then stops and destroys the handle.
inline RunResult Convert(const std::string& src, const RCL_MEDIA_INFO& target, const std::string& dst,
                         int32_t* setTarget = nullptr, int timeoutSeconds = 120)
{
    RunResult r;
    RCL_HANDLE h = RCL_CreateHandle();
    if (!h)
        return r;
    const int32_t st = RCL_SetTargetMediaInfo(h, &target);
    if (setTarget)
        *setTarget = st;
    r.start = st ? st : RCL_Start(h, src.c_str(), dst.c_str());
    if (r.start == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (std::chrono::steady_clock::now() < until) {
            float p = -1;
            r.progress = RCL_GetProgress(h, &p);
            if (r.progress != 0) {
                r.ended = true;
                break;
            }
            if (p < r.last)
                r.monotonic = false;
            r.last = p;
            if (p == 1.0f) {
                r.oneOnlyWithFile = Exists(dst);
                r.ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    RCL_Stop(h);
    RCL_DestroyHandle(h);
    return r;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return b;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

// The elementary bytes of the first stream of a stream type in a transport
// stream, read from its program map and PES packets; empty when it has none.
inline std::vector<uint8_t> TsStreamBytes(const std::string& path, int streamType)
{
    const std::vector<uint8_t> ts = ReadBytes(path);
    int pmtPid = -1, pid = -1;
    std::vector<uint8_t> out, pes;
    auto flush = [&] {
        // PES header: start code, id, length, flags, header length.
        if (pes.size() >= 9 && pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && 9u + pes[8] <= pes.size())
            out.insert(out.end(), pes.begin() + 9 + pes[8], pes.end());
        pes.clear();
    };
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        const uint8_t* p = &ts[at];
        if (p[0] != 0x47)
            return {};
        const bool start = p[1] & 0x40;
        const int id = (p[1] & 0x1F) << 8 | p[2];
        size_t off = 4;
        if (p[3] & 0x20)
            off += 1 + p[4];
        if (!(p[3] & 0x10) || off >= 188)
            continue;
        const uint8_t* d = p + off;
        const size_t n = 188 - off;
        if ((id == 0 || id == pmtPid) && start && pid < 0) {
            const size_t s = 1 + d[0]; // pointer field
            if (s + 12 > n)
                continue;
            const uint8_t* sec = d + s;
            const size_t len = std::min<size_t>(((sec[1] & 0x0F) << 8 | sec[2]) + 3, n - s);
            if (id == 0 && len >= 16) {
                pmtPid = (sec[10] & 0x1F) << 8 | sec[11];
            } else if (id == pmtPid) {
                size_t i = 12 + ((sec[10] & 0x0F) << 8 | sec[11]);
                while (i + 5 <= len - 4) {
                    if (sec[i] == streamType) {
                        pid = (sec[i + 1] & 0x1F) << 8 | sec[i + 2];
                        break;
                    }
                    i += 5 + ((sec[i + 3] & 0x0F) << 8 | sec[i + 4]);
                }
            }
            continue;
        }
        if (id != pid)
            continue;
        if (start)
            flush();
        pes.insert(pes.end(), d, d + n);
    }
    flush();
    return out;
}

// The payload of a program stream's audio PES packets (stream 0xC0), in order.
inline std::vector<uint8_t> PsAudioBytes(const std::string& path)
{
    const std::vector<uint8_t> b = ReadBytes(path);
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 9 <= b.size();) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) {
            ++i;
            continue;
        }
        const uint8_t id = b[i + 3];
        if (id == 0xBA) {
            i += 14 + (b[i + 13] & 7);
            continue;
        }
        if (id < 0xBC) {
            ++i;
            continue;
        }
        const size_t len = 6 + (b[i + 4] << 8 | b[i + 5]);
        if (i + len > b.size())
            break;
        if (id == 0xC0 && 9u + b[i + 8] <= len)
            out.insert(out.end(), b.begin() + i + 9 + b[i + 8], b.begin() + i + len);
        i += len;
    }
    return out;
}

// Share of a 440 Hz tone in the first audio stream of a file, decoded by
// ffmpeg to 8 kHz (input names the format for raw streams): 1 for a clean
// tone, near 0 for noise or silence. *seconds: the sound's length.
inline double ToneShare(const std::string& path, const std::string& input = "", double* seconds = nullptr)
{
    const std::string raw = Capture("ffmpeg -nostdin -v error " + input + " -i " + Quote(path) +
                                    " -map 0:a:0 -ac 1 -ar 8000 -f s16le -");
    const size_t n = raw.size() / 2;
    if (seconds)
        *seconds = n / 8000.0;
    // The middle of the sound, away from the codecs' start and end.
    const size_t from = n / 4, to = n - n / 4;
    double total = 0, re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double x = (int16_t)((uint8_t)raw[2 * i] | (uint8_t)raw[2 * i + 1] << 8);
        total += x * x;
        const double w = 2 * 3.14159265358979 * 440.0 * (double)i / 8000.0;
        re += x * cos(w);
        im += x * sin(w);
    }
    const size_t count = to > from ? to - from : 0;
    if (!count || total <= 0)
        return 0;
    // A pure tone of power P gives |X|^2 = P * count^2 / 4 ... against total = P * count / 2.
    return (re * re + im * im) * 2.0 / ((double)count * total);
}

// A folder of its own under the test folder, removed with what it holds.
class TempDir {
public:
    TempDir()
    {
        char templ[] = "/tmp/recastlib-XXXXXX";
        const char* d = mkdtemp(templ);
        m_path = d ? d : "/tmp";
    }
    ~TempDir() { Capture("rm -rf " + Quote(m_path)); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }
    // Names in the folder.
    std::vector<std::string> List() const
    {
        std::vector<std::string> names;
        const std::string out = Capture("ls -A " + Quote(m_path));
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos)
                end = out.size();
            if (end > at)
                names.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }

private:
    std::string m_path;
};

} // namespace rt
