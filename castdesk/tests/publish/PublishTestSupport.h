// What the publisher tests share: a test clock, a file task as the task
// thread runs it, recordings made at test time and real players.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PacingClock.h"
#include "Protocol.h"
#include "RtspPulisher.h"

namespace pubtest {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const std::string& name);  // castdesk_publish fixtures
std::string TempFile(const std::string& name);
Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& b);

// Time moves by waits and by the work added at every reading of the clock;
// a pause can be put before the n-th reading.
class TestClock : public IPacingClock {
public:
    int64_t NowNs() override;
    bool WaitUntil(int64_t dueNs) override;
    void Wake() override;
    void Rearm() override;

    void SetWork(int64_t ns) { m_work = ns; }
    void PauseBefore(int reading, int64_t ns) { m_pauseAt = reading, m_pause = ns; }
    // While held, a wait does not return (until Wake).
    void Hold();
    void Release();
    struct Wait {
        int64_t at, due;
    };
    std::vector<Wait> Waits();
    int64_t FirstReading();
    // Waits (bounded) until n waits were made.
    bool WaitForWaits(size_t n, int seconds = 60);

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    int64_t m_now = 1000000000;
    int64_t m_work = 0;
    int m_readings = 0, m_pauseAt = -1;
    int64_t m_pause = 0, m_first = -1;
    bool m_woken = false, m_held = false;
    std::vector<Wait> m_waits;
};

// The local-file task's feeding: the probe's code, Open, the 40 header
// bytes, then the file from byte 0 in 16 KiB blocks, again at every end.
class FileTask {
public:
    // openCode: the code Open is given, when not the probe's.
    FileTask(CProtocol* publisher, const std::string& path, const std::string& tail, int protocol = 2,
             int openCode = -1);
    ~FileTask();
    int Code() const { return m_code; }
    bool Opened() const { return m_opened; }
    int HeaderResult() const { return m_headerResult; }
    // Feeds on its own thread until Stop; with passes >= 0, that many passes
    // over the file, then one more rewind (whose header hands out what is
    // pending), and then nothing.
    void Start(int passes = -1);
    bool FedAll() const { return m_fedAll.load(); }
    void Stop();
    std::atomic<int> lastResult{0};
    std::atomic<int> blocks{0};

private:
    CProtocol* m_p;
    std::string m_path;
    int m_code = 3;
    bool m_opened = false;
    int m_headerResult = -1;
    std::atomic<bool> m_stop{false}, m_fedAll{false};
    std::thread m_thread;
};

// The maker's program stream (the engine's packer) of a clip with G.711
// A-law; a plain program stream behind a media header.
Bytes MakersPsAlaw(const std::string& clip);
Bytes WithHeader(uint16_t system, uint16_t video, uint16_t audio, const Bytes& body);

// Runs a command under timeout(1): its output and exit status.
std::string RunCommand(const std::string& cmd, int* status = nullptr, int seconds = 60);
// A tool's output without FFmpeg's log lines ("[h264 @ 0x…] …"): a player
// that joins a running stream before its next key frame logs the pictures it
// cannot decode, which says nothing about what the stream is.
std::string WithoutLogLines(const std::string& out);

// framemd5 lines of a file's video: the hashes in order.
std::vector<std::string> FrameHashes(const std::string& path, const std::string& format = "");
// True when `got` is a run of `source` repeated (a looping file joined at
// any frame), and not empty.
bool IsRunOfLoop(const std::vector<std::string>& got, const std::vector<std::string>& source, std::string* why);

// A DESCRIBE on a raw socket: the SDP of a published URL.
std::string Describe(const std::string& url);

int FreeTcpPort();

// Publishers of the process publish as 127.0.0.1 on a free port; the server
// goes at the end.
class LoopbackServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

} // namespace pubtest
