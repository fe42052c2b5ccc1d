// The handle's rules: refusals at Create, states, the bounded queue, and
// Stop and Release from outside and from inside the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "GroupStreamWriter.h"
#include "PsRecordingWriter.h"
#include "RemuxTestHooks.h"
#include "RemuxTestSupport.h"

using namespace rmxt;

namespace {

// A small recording whose first 40 bytes are the media header; the tests cut that off to create
// the handle.
Bytes SmallPs(const char* clip = "v.264")
{
    gs::PsRecordingOptions o;
    o.width = 160;
    o.height = 120;
    return gs::BuildPsRecording(gs::SplitAccessUnits(ReadAll(FixturePath(clip))), nullptr, o);
}

// Gives back the result of Create. A handle that was made goes to out, and the caller must release
// it; without out it is released here. The length is separate from the header's real size, so that
// a short header can be claimed.
uint32_t CreateWith(const Bytes& header, uint32_t target, uint32_t length = 40, RMXL_HANDLE* out = nullptr)
{
    RMXL_HANDLE h = nullptr;
    RMXL_CREATE_PARAM p{header.data(), length, target, 0};
    uint32_t r = RMXL_Create(&h, &p);
    if (r == RMXL_OK) {
        if (out)
            *out = h;
        else
            RMXL_Release(h);
    }
    return r;
}

// Each row pairs a header and a target with the expected code. An input that is well formed but
// cannot be served gives UNSUPPORTED, while a wrong length or a null pointer gives ARGUMENT.
TEST(Refusals, HeadersAndTargetsThatCannotBeHandledAreRefusedAtCreate)
{
    Bytes bad = Header(2, 0x100, 0);
    bad[0] = 'X';
    struct Row {
        const char* what;
        Bytes header;
        uint32_t target, length, code;
    } rows[] = {
        {"bad magic", bad, 4, 40, RMXL_ERR_UNSUPPORTED},
        {"the maker's group stream", Header(1, 0x100, 0), 4, 40, RMXL_OK},
        {"system format 5", Header(5, 0x100, 0), 9, 40, RMXL_ERR_UNSUPPORTED},
        {"target 3: transport stream behind its header", Header(2, 0x100, 0), 3, 40, RMXL_OK},
        {"target 6", Header(2, 0x100, 0), 6, 40, RMXL_ERR_UNSUPPORTED},
        {"the maker's program stream of MPEG-4 video", Header(4, 3, 0), 2, 40, RMXL_ERR_UNSUPPORTED},
        {"record type 5 of MPEG-4 video", Header(4, 3, 0), 5, 40, RMXL_ERR_UNSUPPORTED},
        {"the maker's program stream of RTP", Header(4, 0x100, 0x7110), 2, 40, RMXL_OK},
        {"record type 8 of RTP", Header(4, 0x100, 0), 8, 40, RMXL_OK},
        {"motion JPEG video", Header(2, 4, 0), 4, 40, RMXL_ERR_UNSUPPORTED},
        {"short header", Header(2, 0x100, 0), 4, 39, RMXL_ERR_ARGUMENT},
        {"program stream", Header(2, 0x100, 0x7111), 4, 40, RMXL_OK},
        {"transport stream", Header(3, 0x100, 0x2001), 9, 40, RMXL_OK},
    };
    // EXPECT rather than ASSERT, so that one wrong row does not hide the others.
    for (const Row& r : rows)
        EXPECT_EQ(r.code, CreateWith(r.header, r.target, r.length)) << r.what;
    RMXL_HANDLE h = nullptr;
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_Create(&h, nullptr));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_Create(nullptr, nullptr));
}

// Walks one handle through its life. A handle that exists but is not running answers STATE, a
// released one ARGUMENT; the tests of Stop below tell the two cases apart by these codes.
TEST(States, InputBeforeStartOrAfterStopIsRefusedAndAReleasedHandleIsUnknown)
{
    RMXL_HANDLE h = nullptr;
    Bytes header = Header(2, 0x100, 0);
    ASSERT_EQ(RMXL_OK, CreateWith(header, 4, 40, &h));
    EXPECT_EQ(RMXL_ERR_STATE, RMXL_InputData(h, 0, header.data(), 40));
    EXPECT_EQ(RMXL_OK, RMXL_Start(h, 0, 0));
    // A second Start is refused and leaves the handle running, as the next input shows.
    EXPECT_EQ(RMXL_ERR_STATE, RMXL_Start(h, 0, 0));
    EXPECT_EQ(RMXL_OK, RMXL_InputData(h, 0, header.data(), 40));
    EXPECT_EQ(RMXL_OK, RMXL_Stop(h));
    EXPECT_EQ(RMXL_ERR_STATE, RMXL_InputData(h, 0, header.data(), 40));
    EXPECT_EQ(RMXL_OK, RMXL_Release(h));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_Release(h));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_InputData(h, 0, header.data(), 40));
    EXPECT_EQ(RMXL_ERR_ARGUMENT, RMXL_Stop(nullptr));
}

// A publisher's callback: it sleeps by the type 2 time stamps (Castdesk's
// rule, here at a twentieth of real time).
struct Pacer {
    std::atomic<uint32_t> ref{0};
    std::atomic<int> packets{0};
    static int32_t Callback(RMXL_DETAIL_DATA* r, void* user)
    {
        auto* p = static_cast<Pacer*>(user);
        if (r->wDataType == 2) {
            // Unsigned on purpose: a step back in time wraps to a huge value, fails the test for
            // under 1000 and causes no sleep. A step of 40 ms sleeps 40 * 50 = 2000 microseconds.
            uint32_t d = r->nTimeStamp - p->ref.load();
            if (d > 0 && d < 1000)
                std::this_thread::sleep_for(std::chrono::microseconds(d * 50));
            p->ref = r->nTimeStamp;
        }
        ++p->packets;
        return 0;
    }
};

// Feeds the clip 100 times over to a slow callback. Input must be held back, not refused, so every
// call has to return OK while the queue stays within its limit.
TEST(BackPressure, AFastFeederIsHeldAtTheQueueBound)
{
    Bytes ps = SmallPs("big.264");
    ASSERT_GT(ps.size(), 40u);
    Bytes header(ps.begin(), ps.begin() + 40);
    RMXL_HANDLE h = nullptr;
    ASSERT_EQ(RMXL_OK, CreateWith(header, 4, 40, &h));
    Pacer pacer;
    RMXL_RegisterDetailDataCallBack(h, &Pacer::Callback, &pacer);
    RMXL_Start(h, 0, 0);
    RMXL_InputData(h, 0, header.data(), 40);
    size_t fed = 0;
    for (int pass = 0; pass < 100; ++pass)
        for (size_t at = 0; at < ps.size(); at += 16384) {
            size_t n = std::min<size_t>(16384, ps.size() - at);
            ASSERT_EQ(RMXL_OK, RMXL_InputData(h, 0, ps.data() + at, (uint32_t)n));
            fed += n;
        }
    // Read before Stop and Release, while the handle is still known.
    size_t peak = RemuxTest_QueuedPeak(h);
    EXPECT_LE(peak, RemuxTest_QueueLimit());
    // The feeder outran the callback by more than the bound, so it was held.
    ASSERT_GT(fed, 2 * RemuxTest_QueueLimit());
    // A feeder is held only when its next piece does not fit, so the peak must have come within
    // one piece of 16384 bytes of the limit. A lower peak would mean that the bound was not what
    // held it.
    EXPECT_GT(peak, RemuxTest_QueueLimit() - 16384);
    EXPECT_GT(pacer.packets.load(), 0);
    RMXL_Stop(h);
    RMXL_Release(h);
}

// The feeder is stuck on a full queue and the worker in a closed gate. Stop must free the feeder
// at once, without waiting for the callback, and itself return once the gate opens.
TEST(Stop, StopWakesABlockedFeederPromptly)
{
    Bytes ps = SmallPs();
    Bytes header(ps.begin(), ps.begin() + 40);
    RMXL_HANDLE h = nullptr;
    ASSERT_EQ(RMXL_OK, CreateWith(header, 4, 40, &h));
    // A callback that holds the thread until the test lets it go.
    struct Gate {
        std::mutex mx;
        std::condition_variable cv;
        bool open = false;
        std::atomic<int> calls{0};
        static int32_t Callback(RMXL_DETAIL_DATA*, void* user)
        {
            auto* g = static_cast<Gate*>(user);
            // Counted before the wait, so the call held at the gate is included.
            ++g->calls;
            std::unique_lock<std::mutex> lock(g->mx);
            // The condition covers false wake-ups and also calls that come after the gate was
            // opened, which pass straight through.
            g->cv.wait(lock, [&] { return g->open; });
            return 0;
        }
    } gate;
    RMXL_RegisterDetailDataCallBack(h, &Gate::Callback, &gate);
    RMXL_Start(h, 0, 0);
    std::atomic<bool> refused{false};
    auto feeder = std::async(std::launch::async, [&] {
        RMXL_InputData(h, 0, header.data(), 40);
        // Has no end of its own; only a refused input lets the feeder return.
        for (;;)
            for (size_t at = 0; at < ps.size(); at += 16384) {
                uint32_t r = RMXL_InputData(h, 0, ps.data() + at, (uint32_t)std::min<size_t>(16384, ps.size() - at));
                if (r != RMXL_OK) {
                    // Only the wrong-state code counts as the expected refusal; any other code
                    // leaves the flag false and fails the check below.
                    refused = r == RMXL_ERR_STATE;
                    return;
                }
            }
    });
    // The feeder fills the queue and blocks; the worker sits in the callback.
    while (RemuxTest_QueuedPeak(h) + 65536 <= RemuxTest_QueueLimit())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // On a thread of its own, because Stop may wait for the callback, and the callback waits for
    // this thread to open the gate.
    auto stopper = std::async(std::launch::async, [&] { return RMXL_Stop(h); });
    // The feeder returns while the callback still runs.
    ASSERT_EQ(std::future_status::ready, feeder.wait_for(std::chrono::seconds(30)));
    EXPECT_TRUE(refused.load());
    {
        // Changed under the lock, so that a callback between its test of the flag and its wait
        // cannot miss the notification.
        std::lock_guard<std::mutex> lock(gate.mx);
        gate.open = true;
    }
    gate.cv.notify_all();
    ASSERT_EQ(std::future_status::ready, stopper.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(RMXL_OK, stopper.get());
    // The count is taken once Stop has returned; the short sleep gives a stray callback time to
    // show itself.
    int calls = gate.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, gate.calls.load()) << "a callback after Stop returned";
    RMXL_Release(h);
}

// A stop from outside the callback still hands out what was given before it:
// the same output as when the stop waits until the handle is idle.
TEST(Stop, AStopFromOutsideStillDeliversWhatWasGiven)
{
    Bytes ps = SmallPs();
    Bytes header(ps.begin(), ps.begin() + 40);
    struct Count {
        std::atomic<size_t> bytes{0};
        static int32_t Callback(RMXL_DETAIL_DATA* r, void* user)
        {
            // Only media records are added up, so the sum can be compared between the two runs.
            if (r->wDataType == 2)
                static_cast<Count*>(user)->bytes += r->nLength;
            return 0;
        }
    };
    // One full life of a handle. The counter is local, so the handle must be released before the
    // lambda returns, as the callback writes to it.
    auto run = [&](bool waitIdle) {
        Count c;
        RMXL_HANDLE h = nullptr;
        EXPECT_EQ(RMXL_OK, CreateWith(header, 9, 40, &h));
        RMXL_RegisterDetailDataCallBack(h, &Count::Callback, &c);
        RMXL_Start(h, 0, 0);
        EXPECT_EQ(RMXL_OK, RMXL_InputData(h, 0, header.data(), 40));
        // Starts at 40 because the header has already been given on its own.
        for (size_t at = 40; at < ps.size(); at += 16384)
            EXPECT_EQ(RMXL_OK, RMXL_InputData(h, 0, ps.data() + at, (uint32_t)std::min<size_t>(16384, ps.size() - at)));
        if (waitIdle)
            EXPECT_TRUE(RemuxTest_WaitIdle(h, 30000));
        EXPECT_EQ(RMXL_OK, RMXL_Stop(h));
        // Read after Stop, when all that was queued has to have been handed out.
        size_t n = c.bytes.load();
        EXPECT_EQ(RMXL_OK, RMXL_Release(h));
        return n;
    };
    const size_t whole = run(true);
    // Without this, two runs that both gave nothing would count as equal.
    ASSERT_GT(whole, 0u);
    EXPECT_EQ(whole, run(false));
}

// Stop and Release from inside the callback, in a loop.
struct Inside {
    RMXL_HANDLE h = nullptr;
    bool release = false;
    std::atomic<bool> stopped{false};
    // Counts calls that arrive after the callback asked for the stop; the test expects 0.
    std::atomic<int> after{0};
    static int32_t Callback(RMXL_DETAIL_DATA* r, void* user)
    {
        auto* s = static_cast<Inside*>(user);
        if (s->stopped) {
            ++s->after;
            return 0;
        }
        if (r->wDataType == 2) {
            // Set before Stop is called, so that any later call is counted in after and the
            // feeding loop sees the flag as well.
            s->stopped = true;
            RMXL_Stop(s->h);
            if (s->release)
                RMXL_Release(s->h);
        }
        return 0;
    }
};

// The two remainders give four cases of 50 loops each: stop alone or stop with release, for target
// 4 and for target 9. Loop 0 releases on target 4, loop 3 only stops on target 9.
TEST(Stop, StopAndReleaseFromInsideTheCallback200Times)
{
    Bytes ps = SmallPs();
    Bytes header(ps.begin(), ps.begin() + 40);
    for (int i = 0; i < 200; ++i) {
        Inside s;
        s.release = i % 2 == 0;
        ASSERT_EQ(RMXL_OK, CreateWith(header, i % 4 < 2 ? 4 : 9, 40, &s.h));
        RMXL_RegisterDetailDataCallBack(s.h, &Inside::Callback, &s);
        RMXL_Start(s.h, 0, 0);
        uint32_t r = RMXL_InputData(s.h, 0, header.data(), 40);
        // Ends at the first refusal, which is the expected way out once the callback has stopped
        // the handle.
        for (int pass = 0; pass < 3 && r == RMXL_OK; ++pass)
            for (size_t at = 0; at < ps.size() && r == RMXL_OK; at += 16384)
                r = RMXL_InputData(s.h, 0, ps.data() + at, (uint32_t)std::min<size_t>(16384, ps.size() - at));
        // Until the callback stops it, the handle takes input; then it is refused
        // (wrong state) or unknown (released).
        while (r == RMXL_OK && !s.stopped)
            r = RMXL_InputData(s.h, 0, header.data(), 40);
        if (s.release) {
            // All three codes are possible, depending on whether the last input came before the
            // stop, between stop and release, or after the release.
            EXPECT_TRUE(r == RMXL_OK || r == RMXL_ERR_STATE || r == RMXL_ERR_ARGUMENT);
            // Released from the callback: unknown now, freed by its own thread.
            while (RMXL_Stop(s.h) != RMXL_ERR_ARGUMENT)
                std::this_thread::yield();
        } else {
            // The callback has already called Stop, yet a second one from outside must still give
            // OK, and the handle stays valid until it is released here.
            EXPECT_EQ(RMXL_OK, RMXL_Stop(s.h));
            EXPECT_EQ(RMXL_OK, RMXL_Release(s.h));
        }
        EXPECT_EQ(0, s.after.load()) << "loop " << i;
        if (s.release) {
            // The thread may still be leaving the callback; it touches only
            // the session, which it owns, not this record.
        }
    }
}

} // namespace
