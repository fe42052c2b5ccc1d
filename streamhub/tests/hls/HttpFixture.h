#pragma once
// A Streamhub HTTP server (HLS or DASH) on a loopback port, publishes fed at
// real pace with a recording (a media header written here, then an ffmpeg
// stream) looped from its start, and raw HTTP requests with their replies.
#include "ShubApi.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

using Bytes = std::vector<uint8_t>;

inline std::string FixturePath(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/hls/" + name; }

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The media header of a plain program stream (2) or transport stream (3)
// with H.264 and the given audio.
inline Bytes MediaHeader(uint16_t system, uint16_t audio, uint8_t channels, uint32_t rate)
{
    Bytes h(40, 0);
    memcpy(h.data(), "ZQWB", 4);
    h[4] = 1;
    h[5] = 1;
    h[8] = static_cast<uint8_t>(system);
    h[10] = 0x00;
    h[11] = 0x01; // H.264
    h[12] = static_cast<uint8_t>(audio);
    h[13] = static_cast<uint8_t>(audio >> 8);
    h[14] = channels;
    h[15] = channels ? 16 : 0;
    for (int i = 0; i < 4; ++i)
        h[16 + i] = static_cast<uint8_t>(rate >> (8 * i));
    return h;
}

struct Source {
    std::string file;      // the ffmpeg stream
    std::string md5;       // FFmpeg's frames of it
    Bytes recording;       // header + stream
    double seconds = 32.0; // its length
    // Byte offsets in the stream and their decode times, in byte order.
    std::vector<std::pair<size_t, double>> pace;
};

inline void ReadPace(Source* s)
{
    std::istringstream in(ReadText(s->file + ".pace"));
    size_t pos;
    double t;
    double last = -1;
    while (in >> pos >> t) {
        if (t < last)
            t = last; // never back
        s->pace.emplace_back(pos, t);
        last = t;
    }
}

inline Source PsSource()
{
    Source s;
    s.file = FixturePath("src_ps.mpg");
    s.md5 = FixturePath("src_ps.md5");
    s.recording = MediaHeader(2, 0x2000, 2, 48000);
    std::string body = ReadText(s.file);
    s.recording.insert(s.recording.end(), body.begin(), body.end());
    ReadPace(&s);
    return s;
}

// The same pictures as PsSource's with AAC (mono, 32 kHz) in a program
// stream of the engine's own packer.
inline Source PsAacSource()
{
    Source s;
    s.file = FixturePath("src_psaac.mpg");
    s.md5 = FixturePath("src_psaac.md5");
    s.recording = MediaHeader(2, 0x2001, 1, 32000);
    std::string body = ReadText(s.file);
    s.recording.insert(s.recording.end(), body.begin(), body.end());
    ReadPace(&s);
    return s;
}

inline Source TsSource()
{
    Source s;
    s.file = FixturePath("src_ts.ts");
    s.md5 = FixturePath("src_ts.md5");
    s.recording = MediaHeader(3, 0x2001, 2, 44100);
    std::string body = ReadText(s.file);
    s.recording.insert(s.recording.end(), body.begin(), body.end());
    ReadPace(&s);
    return s;
}

// The frame hashes of a framemd5 text, in order.
inline std::vector<std::string> FrameHashes(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t c = line.rfind(',');
        if (c != std::string::npos && line.compare(0, 2, "0,") == 0)
            out.push_back(line.substr(c + 2));
    }
    return out;
}

// How far got frames follow the source's frames in order, the source read
// as a loop: the count of frames that follow their predecessor, and whether
// the first one is a frame of the source at all. With a segment length, a
// jump forward by whole segments is taken as segments the player skipped and
// counted in *skipped; anything else ends the run.
inline size_t FollowingFrames(const std::vector<std::string>& got, const std::vector<std::string>& src, bool* found,
                              size_t segment = 0, size_t* skipped = nullptr)
{
    *found = false;
    if (skipped)
        *skipped = 0;
    if (got.empty() || src.empty())
        return 0;
    auto find = [&](const std::string& h) {
        for (size_t j = 0; j < src.size(); ++j)
            if (src[j] == h)
                return j;
        return src.size();
    };
    size_t at = find(got[0]);
    if (at == src.size())
        return 0;
    *found = true;
    size_t n = 1;
    for (size_t i = 1; i < got.size(); ++i) {
        at = (at + 1) % src.size();
        if (got[i] != src[at]) {
            size_t j = find(got[i]);
            size_t jump = j < src.size() ? (j + src.size() - at) % src.size() : 0;
            if (!segment || !skipped || jump == 0 || jump % segment != 0)
                break;
            *skipped += jump / segment;
            at = j;
        }
        ++n;
    }
    return n;
}

// The source's frame numbers of the got frames around a break, for the
// failure message.
inline std::string AroundBreak(const std::vector<std::string>& got, const std::vector<std::string>& src, size_t follow)
{
    std::string where;
    for (size_t i = follow > 3 ? follow - 3 : 0; i < got.size() && i < follow + 4; ++i) {
        long at = -1;
        for (size_t j = 0; j < src.size(); ++j)
            if (src[j] == got[i])
                at = static_cast<long>(j);
        where += std::to_string(at) + " ";
    }
    return where;
}

inline int FreeTcpPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    close(fd);
    return ntohs(a.sin_port);
}

// Runs a command bounded by timeout(1); its standard output (and standard
// error when asked) and exit status.
inline std::string RunCommand(const std::string& cmd, int* status = nullptr, int seconds = 60, bool withErrors = true)
{
    std::string out;
    std::string full = "timeout -k 5 " + std::to_string(seconds) + " " + cmd + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(full.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

struct Reply {
    int code = 0;
    std::string head; // status line and headers
    std::string body;
    bool complete = false;
    std::string Header(const std::string& name) const
    {
        std::istringstream in(head);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
                line[name.size()] == ':')
                return line.substr(name.size() + 2);
        }
        return "";
    }
    // Header names in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        std::istringstream in(head);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            size_t c = line.find(':');
            if (c != std::string::npos)
                out.push_back(line.substr(0, c));
        }
        return out;
    }
};

// Reads one reply (its body by Content-Length) from a connection.
inline Reply ReadReply(int fd, bool headOnly = false)
{
    Reply r;
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos) {
        std::string c = shubtest::ReadN(fd, 1);
        if (c.empty())
            return r;
        got += c;
    }
    r.head = got.substr(0, got.size() - 4);
    r.code = atoi(r.head.c_str() + r.head.find(' ') + 1);
    size_t len = static_cast<size_t>(atol(r.Header("Content-Length").c_str()));
    if (!headOnly && len)
        r.body = shubtest::ReadN(fd, len);
    r.complete = headOnly || r.body.size() == len;
    return r;
}

// The same, the head taken in whole reads of what has come (peeked, so that
// nothing past it is taken): for the tests that make thousands of requests.
inline Reply ReadReplyQuick(int fd, bool headOnly = false)
{
    Reply r;
    std::string got;
    // The head is taken as far as it has come, never past its end: the
    // body stays on the socket for the read below.
    char buf[4096];
    size_t end = std::string::npos;
    while (end == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1)
            return r;
        ssize_t n = recv(fd, buf, sizeof buf, MSG_PEEK);
        if (n <= 0)
            return r;
        size_t had = got.size();
        got.append(buf, static_cast<size_t>(n));
        end = got.find("\r\n\r\n", had >= 3 ? had - 3 : 0);
        size_t take = end == std::string::npos ? static_cast<size_t>(n) : end + 4 - had;
        got.resize(had + take);
        if (recv(fd, buf, take, 0) != static_cast<ssize_t>(take))
            return r;
    }
    r.head = got.substr(0, got.size() - 4);
    r.code = atoi(r.head.c_str() + r.head.find(' ') + 1);
    size_t len = static_cast<size_t>(atol(r.Header("Content-Length").c_str()));
    if (!headOnly && len)
        r.body = shubtest::ReadN(fd, len);
    r.complete = headOnly || r.body.size() == len;
    return r;
}

// One request on a connection of its own.
inline Reply Request(int port, const std::string& method, const std::string& path,
                     const std::string& extra = "", const std::string& body = "")
{
    int fd = shubtest::Connect(port);
    if (fd < 0)
        return Reply();
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    if (!body.empty())
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    Reply r;
    if (shubtest::SendAll(fd, req))
        r = ReadReply(fd);
    close(fd);
    return r;
}

// One publish fed on a thread of its own, the recording looped from its
// start at the pace of its length, until stopped.
class Feeder {
public:
    Feeder(int32_t index, const Source& src) : index_(index), src_(src) {}
    ~Feeder() { Stop(); }
    void Start()
    {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    int32_t failures() const { return failures_.load(); }

private:
    // The recording in the order of its bytes, each timed packet when its
    // decode time comes, the loop going on from the source's length.
    void Run()
    {
        auto start = std::chrono::steady_clock::now();
        const double t0 = src_.pace.empty() ? 0.0 : src_.pace.front().second;
        for (int pass = 0; !stop_; ++pass) {
            size_t fed = 0;
            auto feedTo = [&](size_t end) {
                while (fed < end && !stop_) {
                    size_t n = std::min<size_t>(4096, end - fed);
                    Bytes copy(src_.recording.begin() + static_cast<std::ptrdiff_t>(fed),
                               src_.recording.begin() + static_cast<std::ptrdiff_t>(fed + n));
                    if (SHUB_InputData(index_, 0, copy.data(), static_cast<int32_t>(n)) != 0)
                        failures_.fetch_add(1);
                    fed += n;
                }
            };
            for (const auto& mark : src_.pace) {
                double at = pass * src_.seconds + (mark.second - t0);
                if (!SleepUntil(start + std::chrono::microseconds(static_cast<int64_t>(at * 1e6))))
                    return;
                feedTo(std::min(src_.recording.size(), mark.first + 40));
            }
            feedTo(src_.recording.size());
            if (!SleepUntil(start + std::chrono::microseconds(static_cast<int64_t>((pass + 1) * src_.seconds * 1e6))))
                return;
        }
    }

    // False when stopped meanwhile: a stop ends the wait at once.
    bool SleepUntil(std::chrono::steady_clock::time_point when)
    {
        std::unique_lock<std::mutex> g(mutex_);
        return !wake_.wait_until(g, when, [this] { return stop_.load(); });
    }

    int32_t index_;
    Source src_;
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> failures_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

} // namespace httptest
