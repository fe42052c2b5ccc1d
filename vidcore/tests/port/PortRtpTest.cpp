// RTP from ffmpeg, opened at a port by the session description ffmpeg wrote
// and pushed one bare packet per Vcx_InputData: the decode callback of the
// audio stream receives FFmpeg's own decode of the G.711 sound, and the sound
// output plays exactly those samples in order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "RtpTestPackets.h"
#include "VcxApi.h"

using rtpt::Bytes;

namespace {

// Chosen before the first sound output opens: the tee file is read once.
const std::string g_tee = [] {
    std::string path = std::string(SUITE_TEST_BIN_DIR) + "/port-rtp-tee-" + std::to_string(getpid()) + ".pcm";
    std::remove(path.c_str());
    setenv("SUITE_SOUND_TEE", path.c_str(), 1);
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    return path;
}();

Bytes ReadTee() { return rtpt::ReadFile(g_tee); }

std::string Fixture(const std::string& name) { return std::string(SUITE_FIXTURE_DIR) + "/rtp/" + name; }

struct Collected {
    std::mutex mx;
    std::condition_variable cv;
    Bytes pcm;
    VCX_FRAME_INFO last{};
    bool ended = false;
};

void OnDecode(int, char* data, int length, VCX_FRAME_INFO* info, void* user, int) {
    Collected* c = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(c->mx);
    if (info->nType == 101) {
        c->pcm.insert(c->pcm.end(), data, data + length);
        c->last = *info;
    }
}

void OnEnd(int, void* user) {
    Collected* c = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(c->mx);
    c->ended = true;
    c->cv.notify_all();
}

}  // namespace

TEST(PortRtp, G711StreamOpenedByItsDescriptionDecodesToFfmpegsPcm) {
    for (const char* name : {"u", "al"}) {
        SCOPED_TRACE(name);
        Bytes sdp = rtpt::ReadFile(Fixture(std::string(name) + ".sdp"));
        Bytes ref = rtpt::ReadFile(Fixture(std::string(name) + ".pcm"));
        ASSERT_FALSE(sdp.empty());
        int port = -1;
        ASSERT_EQ(Vcx_GetPort(&port), 1);
        Collected got;
        ASSERT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
        ASSERT_EQ(Vcx_SetDecCBStream(port, 2), 1);
        ASSERT_EQ(Vcx_SetDecCallBackExMend(port, OnDecode, nullptr, 0, &got), 1) << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_SetFileEndCallback(port, OnEnd, &got), 1);
        _VCX_SESSION_INFO_ session{1, int32_t(sdp.size()), sdp.data()};
        ASSERT_EQ(Vcx_OpenStreamAdvanced(port, 1, &session, 1 << 20), 1) << Vcx_GetLastError(port);
        // Sound is skipped unless switched on; switched on before play, it stays on.
        ASSERT_EQ(Vcx_PlaySoundShare(port), 1) << Vcx_GetLastError(port);
        ASSERT_EQ(Vcx_SetVolume(port, 0xFFFF), 1) << Vcx_GetLastError(port);
        const size_t teeBefore = ReadTee().size();
        ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
        for (Bytes& p : rtpt::ReadRecords(Fixture(std::string(name) + ".rtp"))) {
            int tries = 0;
            while (!Vcx_InputData(port, reinterpret_cast<const char*>(p.data()), unsigned(p.size()))) {
                ASSERT_EQ(Vcx_GetLastError(port), 11);
                ASSERT_LT(++tries, 3000);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        ASSERT_EQ(Vcx_InputData(port, nullptr, 0xFFFFFFFFu), 1);
        {
            std::unique_lock<std::mutex> lock(got.mx);
            ASSERT_TRUE(got.cv.wait_for(lock, std::chrono::seconds(30), [&] { return got.ended; }));
            // All but the last packet, which waits for a next time stamp.
            ASSERT_GT(got.pcm.size(), ref.size() / 2);
            ASSERT_LE(got.pcm.size(), ref.size());
            EXPECT_TRUE(std::equal(got.pcm.begin(), got.pcm.end(), ref.begin()));
            EXPECT_EQ(got.last.nWidth, 1);       // channels
            EXPECT_EQ(got.last.nHeight, 16);     // bits
            EXPECT_EQ(got.last.nFrameRate, 8000);
        }
        // What reached the sound device, at full volume, is what was decoded.
        Bytes played;
        for (int i = 0; i < 500; ++i) {
            Bytes tee = ReadTee();
            played.assign(tee.begin() + std::min(teeBefore, tee.size()), tee.end());
            std::lock_guard<std::mutex> lock(got.mx);
            if (played.size() >= got.pcm.size()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        {
            std::lock_guard<std::mutex> lock(got.mx);
            EXPECT_EQ(played.size(), got.pcm.size());
            EXPECT_TRUE(played == got.pcm);
        }
        EXPECT_EQ(Vcx_Stop(port), 1);
        EXPECT_EQ(Vcx_CloseStream(port), 1);
        EXPECT_EQ(Vcx_FreePort(port), 1);
    }
}
