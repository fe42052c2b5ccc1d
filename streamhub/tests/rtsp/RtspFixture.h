#pragma once
// A Streamhub RTSP server on a loopback port with one or more publishes, fed
// at real pace from RTP that ffmpeg made of an x264 clip (the Vidcore RTP
// fixtures), and helpers to run real players against it.
#include "LogCapture.h"
#include "ShubApi.h"
#include "ShubBase64.h"
#include "ShubIocpServer.h"
#include "ShubServer.h"
#include "ShubStartOnFreePort.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rtsptest {

using Bytes = std::vector<uint8_t>;

inline std::string FixtureDir() { return std::string(SUITE_FIXTURE_DIR) + "/rtp/"; }

// Records of 4-byte little-endian length and bytes.
inline std::vector<Bytes> ReadRecords(const std::string& path)
{
    std::vector<Bytes> out;
    std::ifstream f(path, std::ios::binary);
    for (;;) {
        uint8_t h[4];
        if (!f.read(reinterpret_cast<char*>(h), 4))
            break;
        uint32_t n = h[0] | h[1] << 8 | h[2] << 16 | static_cast<uint32_t>(h[3]) << 24;
        Bytes b(n);
        if (!f.read(reinterpret_cast<char*>(b.data()), n))
            break;
        out.push_back(std::move(b));
    }
    return out;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline Bytes Base64Decode(const std::string& s)
{
    static const std::string kAlpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        size_t v = kAlpha.find(c);
        if (v == std::string::npos)
            continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

// A track of an ffmpeg SDP: its payload type and, for H.264, the parameter
// sets of its sprop-parameter-sets.
struct SdpTrack {
    int payloadType = -1;
    Bytes sps, pps;
};

inline SdpTrack ParseSdpTrack(const std::string& sdp, const std::string& media)
{
    SdpTrack t;
    size_t m = sdp.find("m=" + media + " ");
    if (m == std::string::npos)
        return t;
    size_t sp = sdp.rfind(' ', sdp.find('\n', m));
    t.payloadType = atoi(sdp.c_str() + sp + 1);
    size_t sprop = sdp.find("sprop-parameter-sets=", m);
    if (sprop != std::string::npos) {
        sprop += strlen("sprop-parameter-sets=");
        size_t comma = sdp.find(',', sprop);
        size_t end = sdp.find_first_of(";\r\n", comma);
        t.sps = Base64Decode(sdp.substr(sprop, comma - sprop));
        t.pps = Base64Decode(sdp.substr(comma + 1, end - comma - 1));
    }
    return t;
}

// The NAL units of an Annex B stream, without their start codes.
inline std::vector<Bytes> NalUnits(const Bytes& s)
{
    std::vector<Bytes> out;
    size_t i = 0, start = std::string::npos;
    auto flush = [&](size_t end) {
        if (start == std::string::npos)
            return;
        while (end > start && s[end - 1] == 0)
            --end;
        out.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(start), s.begin() + static_cast<std::ptrdiff_t>(end));
    };
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            flush(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos)
        flush(s.size());
    return out;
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

// Runs a command bounded by timeout(1); its output and exit status.
inline std::string RunCommand(const std::string& cmd, int* status = nullptr, int seconds = 60)
{
    std::string out;
    FILE* p = popen(("timeout -k 5 " + std::to_string(seconds) + " " + cmd + " 2>&1").c_str(), "r");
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

inline std::string Script(const char* name) { return std::string("/usr/bin/python3 ") + (std::string(RTSPTEST_SCRIPT_DIR) + "/") + name; }

// One publish with its parameter block and the packets it is fed.
struct Publish {
    std::string url;
    int32_t index = -1;
    SHUB_PUBLISH_PARAM param{};
    Bytes sps, pps;
    uint8_t header[40] = {};
    std::vector<Bytes> packets; // in sending order
    std::atomic<int> plays{0};
    std::mutex textsLock;
    std::vector<std::string> texts;
};

inline int32_t OnMessage(int32_t index, const char* text, void* user)
{
    Publish* p = static_cast<Publish*>(user);
    (void)index;
    std::lock_guard<std::mutex> g(p->textsLock);
    p->texts.emplace_back(text);
    if (strcmp(text, "PLAY") == 0)
        p->plays.fetch_add(1);
    return 0;
}

// Video packets of the va capture (H.264) and, optionally, the packets of a
// G.711 capture (u or al) with payload type audioPt.
inline void LoadStreams(Publish* p, const char* audio, int32_t audioCodec)
{
    std::string vsdp = ReadText(FixtureDir() + "va.sdp");
    SdpTrack v = ParseSdpTrack(vsdp, "video");
    p->sps = v.sps;
    p->pps = v.pps;
    p->param.videoCodec = 0x100;
    p->param.videoPayloadType = v.payloadType;
    p->param.sps = p->sps.data();
    p->param.spsLen = static_cast<int32_t>(p->sps.size());
    p->param.pps = p->pps.data();
    p->param.ppsLen = static_cast<int32_t>(p->pps.size());
    std::vector<Bytes> vp;
    for (Bytes& b : ReadRecords(FixtureDir() + "va.rtp"))
        if (b.size() >= 12 && (b[1] & 0x7F) == v.payloadType)
            vp.push_back(std::move(b));
    std::vector<Bytes> ap;
    if (audio) {
        SdpTrack a = ParseSdpTrack(ReadText(FixtureDir() + audio + ".sdp"), "audio");
        p->param.audioCodec = audioCodec;
        p->param.audioPayloadType = a.payloadType;
        ap = ReadRecords(FixtureDir() + audio + ".rtp");
    }
    // Interleave by time: video at 90 kHz, G.711 at 8 kHz, both from their
    // first packet.
    auto ts = [](const Bytes& b) { return static_cast<uint32_t>(b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]); };
    size_t i = 0, j = 0;
    while (i < vp.size() || j < ap.size()) {
        double tv = i < vp.size() ? (ts(vp[i]) - ts(vp[0])) / 90000.0 : 1e9;
        double ta = j < ap.size() ? (ts(ap[j]) - ts(ap[0])) / 8000.0 : 1e9;
        if (tv <= ta)
            p->packets.push_back(vp[i++]);
        else
            p->packets.push_back(ap[j++]);
    }
}

// The master key and salt of the SRTP tracks (no zero byte: the SDP takes
// the key up to its first NUL).
const uint8_t kMasterKey[30] = {0xE1, 0xF9, 0x7A, 0x0D, 0x3E, 0x01, 0x8B, 0xE0, 0xD6, 0x4F,
                                0xA3, 0x2C, 0x06, 0xDE, 0x41, 0x39, 0x0E, 0xC6, 0x75, 0xAD,
                                0x49, 0x8A, 0xFE, 0xEB, 0xB6, 0x96, 0x0B, 0x3A, 0xAB, 0xE6};
constexpr uint32_t kVideoSsrc = 0x11223344;
constexpr uint32_t kAudioSsrc = 0x55667788;

inline SHUB_SRTP_PARAM SrtpParam(uint32_t ssrc)
{
    SHUB_SRTP_PARAM p{};
    p.direction = 1;
    p.ssrc = ssrc;
    p.services = 3;
    p.cipherType = 1;
    p.cipherKeyLen = 30;
    p.authType = 3;
    p.authKeyLen = 20;
    p.authTagLen = 10;
    memcpy(p.masterKey, kMasterKey, sizeof kMasterKey);
    return p;
}

class RtspServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, ShubStartOnFreePort(SHUB_SERVER_RTSP, 4, &port_));
    }

    void TearDown() override
    {
        for (auto& p : publishes_)
            if (p->index >= 0)
                SHUB_DestoryPublish(p->index);
        SHUB_Stop();
        SHUB_Destory();
    }

    Publish* AddPublish(const std::string& name, const char* audio = nullptr, int32_t audioCodec = 0,
                        bool srtp = false)
    {
        publishes_.emplace_back(new Publish);
        Publish* p = publishes_.back().get();
        p->url = Url(name);
        LoadStreams(p, audio, audioCodec);
        if (srtp) {
            p->param.videoSrtp = SrtpParam(kVideoSsrc);
            p->param.audioSrtp = SrtpParam(kAudioSsrc);
        }
        SHUB_PUBLISH_INFO info{};
        info.headerLength = 40;
        info.header = p->header;
        info.url = p->url.c_str();
        info.urlLength = static_cast<int32_t>(p->url.size());
        p->index = SHUB_CreatePublish(&info);
        EXPECT_GE(p->index, 0);
        EXPECT_EQ(0, SHUB_SetMsgCallBack(p->index, OnMessage, p));
        EXPECT_EQ(0, SHUB_SetPublishParam(p->index, 2, &p->param, sizeof p->param));
        EXPECT_EQ(0, SHUB_StartPublish(p->index));
        return p;
    }

    std::string Url(const std::string& name) const
    {
        return "rtsp://127.0.0.1:" + std::to_string(port_) + "/live/" + name;
    }

    // Feeds every packet once at the pace of its time stamps.
    static void Feed(Publish* p)
    {
        auto start = std::chrono::steady_clock::now();
        auto ts = [](const Bytes& b) { return static_cast<uint32_t>(b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]); };
        uint32_t v0 = 0, a0 = 0;
        bool haveV = false, haveA = false;
        for (Bytes& b : p->packets) {
            bool audio = (b[1] & 0x7F) == p->param.audioPayloadType && p->param.audioCodec != 0;
            double at;
            if (audio) {
                if (!haveA) {
                    a0 = ts(b);
                    haveA = true;
                }
                at = (ts(b) - a0) / 8000.0;
            } else {
                if (!haveV) {
                    v0 = ts(b);
                    haveV = true;
                }
                at = (ts(b) - v0) / 90000.0;
            }
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(at * 1e6)));
            Bytes copy = b;
            ASSERT_EQ(0, SHUB_InputData(p->index, 0, copy.data(), static_cast<int32_t>(copy.size())));
            ASSERT_EQ(b, copy); // the publisher's packet is never changed
        }
    }

    // Waits (bounded) until the publish has answered n PLAYs.
    static bool WaitPlays(Publish* p, int n, int ms = 30000)
    {
        for (int i = 0; i < ms / 10; ++i) {
            if (p->plays.load() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    int port_ = 0;
    std::vector<std::unique_ptr<Publish>> publishes_;
};

inline Bytes FileBytes(const std::string& path)
{
    std::string t = ReadText(path);
    return Bytes(t.begin(), t.end());
}

// Drops what comes before the first SPS, and parameter sets repeated at a
// key frame in one stream but not in the other.
inline std::vector<Bytes> PictureNals(const std::vector<Bytes>& nals)
{
    std::vector<Bytes> out;
    bool started = false;
    for (const Bytes& n : nals) {
        if (n.empty())
            continue;
        int type = n[0] & 0x1F;
        if (type == 5 || type == 7)
            started = true;
        if (!started)
            continue;
        if (type == 7 || type == 8 || type == 9)
            continue;
        out.push_back(n);
    }
    return out;
}

} // namespace rtsptest
