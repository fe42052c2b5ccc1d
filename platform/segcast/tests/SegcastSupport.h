// What the Segcast tests share: RTP packets made by Remuxlib of a recording,
// a feeder that hands them to a publish at the pace of their time stamps,
// and plain HTTP over loopback.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpFixture.h"
#include "RemuxlibApi.h"
#include "SegcastApi.h"

namespace segtest {

using Bytes = std::vector<uint8_t>;
using httptest::Reply;

struct Packet {
    Bytes data;
    uint32_t ms = 0;
    uint16_t type = 0;
};

// The RTP packets Remuxlib makes of a recording (its first 40 bytes the
// header), and the header it reports.
std::vector<Packet> MakeRtp(const Bytes& recording, Bytes* header);

// Feeds packets to a publish on a thread of its own: the first `burstMs` of
// media at once, the rest when their time comes; stops at the end.
class PacedFeeder {
public:
    PacedFeeder(int32_t id, const std::vector<Packet>& packets, uint32_t burstMs = 0)
        : id_(id), packets_(packets), burst_(burstMs)
    {
    }
    ~PacedFeeder() { Stop(); }
    void Start();
    void Stop();
    bool Done() const { return done_.load(); }
    int Failures() const { return failures_.load(); }

private:
    int32_t id_;
    const std::vector<Packet>& packets_;
    uint32_t burst_;
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<int> failures_{0};
    std::thread thread_;
};

// One publish of a media header under a name, started.
int32_t MakePublish(const std::string& name, const Bytes& header);

// The server of the test program on a free loopback port (idle time-out
// scaled down), destroyed at the end.
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static int Port();
};

Reply Get(int port, const std::string& path, const std::string& method = "GET");

// The playlist's lines parsed.
struct Playlist {
    bool ok = false;
    long target = -1, sequence = -1, version = -1;
    std::vector<std::pair<double, std::string>> segments; // EXTINF, name
};
Playlist ParsePlaylist(const std::string& text);

// Runs a command bounded in time: standard output and, apart, standard error.
std::string Run(const std::string& cmd, std::string* errors, int seconds);

} // namespace segtest
