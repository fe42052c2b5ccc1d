// Ports over real players whose decoders and renderers are the test modules:
// a pushed stream opened, fed and played without a window runs to its end;
// many ports used from several threads at once; the exclusive sound taken
// back and forth; and a callback that calls its own port while that port is
// being freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "GroupStreamWriter.h"
#include "PlayerTestModules.h"
#include "QdApi.h"
#include "port/PortTable.h"
#include "VcxApi.h"

namespace {

struct Ends {
    std::mutex mx;
    std::condition_variable cv;
    int count = 0;
    static void OnEnd(void*, void* user, int32_t) {
        Ends* e = static_cast<Ends*>(user);
        std::lock_guard<std::mutex> lock(e->mx);
        ++e->count;
        e->cv.notify_all();
    }
    bool Wait(int n) {
        std::unique_lock<std::mutex> lock(mx);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return count >= n; });
    }
};

gs::BuiltStream Stream() {
    std::string clip = std::string(SUITE_FIXTURE_DIR) + "/groupstream/clip.264";
    gs::BuildOptions opt;
    return gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(clip)), opt);
}

// Feeds a stream's body, retrying while the source buffer is full.
bool Feed(int port, const gs::BuiltStream& s, IPlayerClock& clock) {
    const size_t chunk = 4096;
    for (size_t off = 40; off < s.stream.size(); off += chunk) {
        size_t n = std::min(chunk, s.stream.size() - off);
        int tries = 0;
        while (!Vcx_InputData(port, reinterpret_cast<const char*>(s.stream.data() + off), unsigned(n))) {
            if (Vcx_GetLastError(port) != 11 || ++tries > 5000) return false;
            clock.SleepMs(10);
        }
    }
    // The end of a pushed stream: no bytes, length -1.
    return Vcx_InputData(port, nullptr, 0xFFFFFFFFu) == 1;
}

class PortStream : public ::testing::Test {
protected:
    void SetUp() override { SetPlayerClock(&clock); }
    void TearDown() override { SetPlayerClock(nullptr); }
    FastClock clock{10};
    TestModuleFactory factory{&clock};
};

}  // namespace

TEST_F(PortStream, PushedStreamPlaysToItsEndWithoutAWindow) {
    gs::BuiltStream s = Stream();
    ASSERT_FALSE(s.stream.empty());
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
    // A buffer size the engine refuses leaves nothing open.
    EXPECT_EQ(Vcx_OpenStream(port, reinterpret_cast<const char*>(s.stream.data()), 40, 0xFFFFFFFFu), 0);
    EXPECT_EQ(PortTable::Info(port).GetOpenMode(), PORT_OPEN_NONE);
    ASSERT_EQ(Vcx_OpenStream(port, reinterpret_cast<const char*>(s.stream.data()), 40, 256 * 1024), 1)
        << Vcx_GetLastError(port);
    EXPECT_EQ(PortTable::Info(port).GetOpenMode(), PORT_OPEN_STREAM);
    Ends ends;
    ASSERT_EQ(QD_RegisterPlayEndCB(PortTable::GetHandle(port), &Ends::OnEnd, &ends), QD_OK);
    ASSERT_EQ(Vcx_Play(port, 0), 1) << Vcx_GetLastError(port);
    ASSERT_TRUE(Feed(port, s, clock));
    ASSERT_TRUE(ends.Wait(1));
    EXPECT_EQ(Vcx_Stop(port), 1);
    // A close of the wrong kind reports a wrong state and keeps the open mode.
    EXPECT_EQ(Vcx_CloseFile(port), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 2);
    EXPECT_EQ(PortTable::Info(port).GetOpenMode(), PORT_OPEN_STREAM);
    // The engine was closed all the same: the right close gets the answer of
    // a closed player and, when that is success, the mode goes back to none.
    int closed = Vcx_CloseStream(port);
    EXPECT_EQ(PortTable::Info(port).GetOpenMode(), closed ? PORT_OPEN_NONE : PORT_OPEN_STREAM);
    EXPECT_EQ(Vcx_FreePort(port), 1);
    std::lock_guard<std::mutex> lock(ends.mx);
    EXPECT_EQ(ends.count, 1);
}

TEST_F(PortStream, SpeedLadderOnAPlayingPort) {
    gs::BuiltStream s = Stream();
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_OpenStream(port, reinterpret_cast<const char*>(s.stream.data()), 40, 256 * 1024), 1);
    ASSERT_EQ(Vcx_Play(port, 0), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Vcx_Fast(port), 1) << i;
    EXPECT_EQ(Vcx_Fast(port), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 2);
    EXPECT_EQ(Vcx_SpeedNormal(port), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Vcx_Slow(port), 1) << i;
    EXPECT_EQ(Vcx_Slow(port), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 2);
    EXPECT_EQ(Vcx_Fast(port), 1);
    EXPECT_EQ(Vcx_Pause(port, 1), 1);
    EXPECT_EQ(Vcx_Pause(port, 0), 1);
    EXPECT_EQ(Vcx_Pause(port, 2), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

TEST_F(PortStream, ManyPortsFromManyThreads) {
    gs::BuiltStream s = Stream();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 4; ++round) {
                int port = -1;
                if (!Vcx_GetPort(&port)) {
                    ++failures;
                    return;
                }
                bool ok = Vcx_SetStreamOpenMode(port, STREAME_FILE) &&
                          Vcx_OpenStream(port, reinterpret_cast<const char*>(s.stream.data()), 40, 256 * 1024) &&
                          Vcx_Play(port, 0);
                if (ok && round % 2 == 0) ok = Feed(port, s, clock);
                Vcx_PlaySoundShare(port);
                Vcx_GetLastError(port);
                if (!ok) ++failures;
                Vcx_Stop(port);
                Vcx_CloseStream(port);
                if (!Vcx_FreePort(port)) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(PortStream, ExclusiveSoundChangesHandsWithoutDeadlock) {
    gs::BuiltStream s = Stream();
    int a = -1, b = -1;
    ASSERT_EQ(Vcx_GetPort(&a), 1);
    ASSERT_EQ(Vcx_GetPort(&b), 1);
    for (int p : {a, b}) ASSERT_EQ(Vcx_OpenStream(p, reinterpret_cast<const char*>(s.stream.data()), 40, 65536), 1);
    // Taking the sound when another port holds it silences that port.
    Vcx_PlaySound(a);
    EXPECT_EQ(PortTable::ExclusiveSoundPort().load(), a);
    Vcx_PlaySound(b);
    EXPECT_EQ(PortTable::ExclusiveSoundPort().load(), b);
    EXPECT_EQ(PortTable::SoundFlag(a).load(), 0);
    // Two threads taking it from each other: each switches the other off
    // before it takes its own lock, so the two locks are never crossed.
    std::thread ta([&] {
        for (int i = 0; i < 200; ++i) Vcx_PlaySound(a);
    });
    std::thread tb([&] {
        for (int i = 0; i < 200; ++i) Vcx_PlaySound(b);
    });
    ta.join();
    tb.join();
    int holder = PortTable::ExclusiveSoundPort().load();
    EXPECT_TRUE(holder == a || holder == b);
    Vcx_StopSound();
    EXPECT_EQ(PortTable::ExclusiveSoundPort().load(), -1);
    EXPECT_EQ(Vcx_StopSound(), 0);
    EXPECT_EQ(Vcx_FreePort(a), 1);
    EXPECT_EQ(Vcx_FreePort(b), 1);
}

namespace {
struct Reentry {
    int port = -1;
    std::atomic<bool> entered{false};
    std::atomic<int> result{-2};
    static void OnEnd(void*, void* user, int32_t) {
        Reentry* r = static_cast<Reentry*>(user);
        r->entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The port is being freed on another thread, which waits for this one.
        r->result = Vcx_GetStreamOpenMode(r->port);
    }
};
}  // namespace

TEST_F(PortStream, CallbackCallingItsPortDuringFreeDoesNotDeadlock) {
    gs::BuiltStream s = Stream();
    Reentry r;
    ASSERT_EQ(Vcx_GetPort(&r.port), 1);
    ASSERT_EQ(Vcx_OpenStream(r.port, reinterpret_cast<const char*>(s.stream.data()), 40, 256 * 1024), 1);
    ASSERT_EQ(QD_RegisterPlayEndCB(PortTable::GetHandle(r.port), &Reentry::OnEnd, &r), QD_OK);
    ASSERT_EQ(Vcx_Play(r.port, 0), 1);
    ASSERT_TRUE(Feed(r.port, s, clock));
    for (int i = 0; i < 3000 && !r.entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(r.entered);
    EXPECT_EQ(Vcx_FreePort(r.port), 1);
    // The callback's call failed at once instead of waiting for the free.
    EXPECT_EQ(r.result.load(), -1);
}
