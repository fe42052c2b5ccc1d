// Wave capture and playback on the null sound devices: capture reads a file
// source (SUITE_SOUND_SOURCE), playback is read back from the tee file
// (SUITE_SOUND_TEE) that the sound output appends every played byte to.
#include "base/wave/CWaveIn.h"
#include "base/wave/CWaveOut.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "base/globalcontrol/LastError.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The devices read these when they open, the tee once per process.
const std::string g_tee = "/tmp/flkwavetee." + std::to_string(getpid()) + ".pcm";
// The initializer runs before main, so the variables are set before a test opens a device. It has
// to stay below g_tee, whose value it uses. The first remove clears a leftover file of the same
// name, because played bytes are appended. The exit handler is registered after g_tee is
// constructed, so it runs before that string is destroyed.
const bool g_env = [] {
    setenv("SUITE_SOUND_DEVICE", "null", 1);
    setenv("SUITE_SOUND_TEE", g_tee.c_str(), 1);
    std::remove(g_tee.c_str());
    std::atexit([] { std::remove(g_tee.c_str()); });
    return true;
}();

// The byte rate is samples times block size: 8000 * 2 = 16000 here and 8000 * 4 = 32000 for
// stereo. A 640-byte buffer is thus 40 ms of mono or 20 ms of stereo.
const WAVE_FORMAT kMono8k{1, 1, 8000, 16000, 2, 16, 0};
const WAVE_FORMAT kStereo8k{1, 2, 8000, 32000, 4, 16, 0};

// Puts the bytes in a temporary file and names it as the capture source for the lifetime of the
// object. It must be created before the capture opens, as the variable is read at that point.
class ScopedSource {
public:
    explicit ScopedSource(const Bytes& bytes) {
        // mkstemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char path[] = "/tmp/flkwavesrcXXXXXX";
        int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        m_path = path;
        setenv("SUITE_SOUND_SOURCE", path, 1);
    }
    ~ScopedSource() {
        unsetenv("SUITE_SOUND_SOURCE");
        std::remove(m_path.c_str());
    }

private:
    std::string m_path;
};

// The same seed gives the same bytes on every run, so a mismatch can be reproduced. Each byte is
// the low 8 bits of one generator value.
Bytes Pattern(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(rng());
    return b;
}

// Opening at the end makes the read position equal to the size. A file that does not exist yet
// counts as 0, which is the case before anything was played.
size_t TeeSize() {
    std::ifstream in(g_tee, std::ios::binary | std::ios::ate);
    return in ? size_t(in.tellg()) : 0;
}

// The tee collects the output of all tests in the process, so a test notes TeeSize first and reads
// from that offset. An offset at or past the end gives an empty result.
Bytes TeeFrom(size_t offset) {
    std::ifstream in(g_tee, std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return offset < all.size() ? Bytes(all.begin() + long(offset), all.end()) : Bytes();
}

// Bounded wait; a loaded machine only makes it slower.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The condition is tested before the deadline, so one that already holds returns at once
    // without a sleep.
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(WaveFormat, BufferCountHolds240Milliseconds) {
    struct Case {
        uint32_t avg, size, count;
    } cases[] = {{16000, 640, 6}, {32000, 640, 12}, {16000, 320, 12}, {8000, 640, 2}, {16000, 4000, 0}, {16000, 0, 0}};
    // The expected counts match dropping the fraction at each step: 16000 / 640 = 25 buffers a
    // second and 25 * 240 / 1000 = 6, while 8000 / 640 = 12 and 12 * 240 / 1000 = 2. A buffer too
    // long for the time gives 0, and so does a size of 0.
    for (const Case& c : cases) EXPECT_EQ(WaveBufferCount(c.avg, c.size), c.count) << c.avg << "/" << c.size;

    CWaveOut out;
    ASSERT_EQ(out.Open(&kMono8k, 640), 0);
    EXPECT_EQ(out.BufferCount(), 6u);
}

// Shared by the capture thread and the test, with the lock guarding what the callback changes. The
// caller id is taken at construction, so the object has to be made on the thread that opens the
// capture.
struct Captured {
    std::mutex lock;
    std::condition_variable wake;
    Bytes bytes;
    std::vector<uint32_t> lengths;
    bool wrongUser = false;
    bool onCallerThread = false;
    std::thread::id caller = std::this_thread::get_id();
};

void OnCapture(uint8_t* data, uint32_t length, uintptr_t user) {
    Captured* c = reinterpret_cast<Captured*>(user);
    std::lock_guard<std::mutex> l(c->lock);
    if (std::this_thread::get_id() == c->caller) c->onCallerThread = true;
    // The bytes are copied out, so nothing refers to the capture buffer after the callback
    // returns.
    c->bytes.insert(c->bytes.end(), data, data + length);
    c->lengths.push_back(length);
    c->wake.notify_all();
}

TEST(WaveIn, HandsOverTheSourceInOrderInWholeBuffersNeverEarly) {
    const Bytes file = Pattern(640 * 10, 1);  // 400 ms at 16000 bytes a second
    ScopedSource source(file);
    Captured got;
    // Taken before the capture opens, so the measured time can only be too long and the lower
    // bound below stays valid.
    const auto start = Clock::now();
    CWaveIn* wave = WaveIn_Create(&kMono8k, 640, OnCapture, reinterpret_cast<uintptr_t>(&got));
    ASSERT_TRUE(wave);
    Clock::duration elapsed{};
    {
        std::unique_lock<std::mutex> l(got.lock);
        // The wait gives up the lock while it sleeps, which lets the callback append. The
        // condition looks at the byte total, so buffers that arrived before the wait began are
        // counted too.
        ASSERT_TRUE(got.wake.wait_for(l, std::chrono::seconds(20), [&] { return got.bytes.size() >= file.size(); }));
        elapsed = Clock::now() - start;
    }
    // Destroying first ends the callbacks, so the results can be read below without the lock.
    EXPECT_EQ(WaveIn_Destroy(wave), 0);
    // Real time or slower: 10 buffers cannot come before their 400 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(400));
    ASSERT_GE(got.bytes.size(), file.size());
    // More buffers may arrive after the source is used up, so only the first 6400 bytes are
    // compared.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), got.bytes.begin()));
    for (uint32_t n : got.lengths) EXPECT_EQ(n, 640u);
    EXPECT_FALSE(got.onCallerThread);
}

TEST(WaveIn, OpenAndCloseFaults) {
    SetLastErrorNumber(0);
    EXPECT_EQ(WaveIn_Destroy(nullptr), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);

    // Never opened, so the destroy fails with 12 and not with the 17 that a null pointer gives.
    CWaveIn* closed = new CWaveIn;
    SetLastErrorNumber(0);
    EXPECT_EQ(WaveIn_Destroy(closed), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    delete closed;  // kept by the failed destroy

    Captured got;
    const uintptr_t user = reinterpret_cast<uintptr_t>(&got);
    SetLastErrorNumber(0);
    EXPECT_FALSE(WaveIn_Create(nullptr, 640, OnCapture, user));
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    SetLastErrorNumber(0);
    EXPECT_FALSE(WaveIn_Create(&kMono8k, 640, nullptr, user));
    EXPECT_EQ(GetLastErrorNumber(), 17u);

    // Formats the device cannot take: not PCM, no channels.
    WAVE_FORMAT notPcm = kMono8k;
    notPcm.wFormatTag = 2;
    WAVE_FORMAT noChannels = kMono8k;
    noChannels.nChannels = 0;
    for (const WAVE_FORMAT* f : {&notPcm, &noChannels}) {
        // A fresh capture per format, so the message found must come from this attempt.
        flktest::LogCapture log;
        SetLastErrorNumber(0);
        EXPECT_FALSE(WaveIn_Create(f, 640, OnCapture, user));
        EXPECT_EQ(GetLastErrorNumber(), 30u);
        EXPECT_NE(log.Finish().find("waveInOpen failed[syserr:"), std::string::npos);
    }

    CWaveIn open;
    ASSERT_EQ(open.Open(&kMono8k, 640, OnCapture, user), 0);
    SetLastErrorNumber(0);
    // The refused second open must leave the first one intact, which the successful close below
    // confirms.
    EXPECT_EQ(open.Open(&kMono8k, 640, OnCapture, user), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    EXPECT_EQ(open.Close(), 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(open.Close(), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
}

// The flag is raised only after the destroy has returned, so a callback that sees it set on entry
// has come too late and is counted.
struct Watched {
    std::atomic<bool> destroyed{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};
};

void OnWatched(uint8_t* data, uint32_t length, uintptr_t user) {
    Watched* w = reinterpret_cast<Watched*>(user);
    if (w->destroyed.load()) w->late.fetch_add(1);
    // Touch the buffer while a destroy may be freeing it.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum = uint8_t(sum + data[i]);
    // Stretches the callback to make it likely that a destroy arrives while one is running.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    w->calls.fetch_add(1);
}

TEST(WaveIn, DestroyWhileCapturingLeavesNoCallbackBehind) {
    // 32-byte buffers: one every 2 ms, so destroys meet running callbacks.
    std::mt19937 rng(7);
    // Atomics cannot be copied or moved, so the vector gets its full size at once. Its elements
    // also keep their addresses, which the callbacks hold.
    std::vector<Watched> watched(200);
    int withCalls = 0;
    for (Watched& w : watched) {
        CWaveIn* wave = WaveIn_Create(&kMono8k, 32, OnWatched, reinterpret_cast<uintptr_t>(&w));
        ASSERT_TRUE(wave);
        // 0 to 5999 microseconds covers a destroy before the first buffer as well as one after two
        // or so.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 6000));
        ASSERT_EQ(WaveIn_Destroy(wave), 0);
        w.destroyed.store(true);
        if (w.calls.load() > 0) ++withCalls;
    }
    // Gives stray callbacks time to run while the watched objects still exist.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const Watched& w : watched) EXPECT_EQ(w.late.load(), 0);
    // Guards against an empty success: if every destroy came before the first buffer, the test
    // would have proved nothing.
    EXPECT_GT(withCalls, 0);
}

// The result starts at 1, a value the destroy does not give in these tests (0 or -1), so 1 means
// that it has not returned yet.
struct SelfDestroy {
    CWaveIn* wave = nullptr;
    std::mutex lock;
    std::atomic<int> calls{0};
    std::atomic<int> result{1};
};

void OnSelfDestroy(uint8_t*, uint32_t, uintptr_t user) {
    SelfDestroy* s = reinterpret_cast<SelfDestroy*>(user);
    CWaveIn* wave;
    {
        // The test holds this lock across the creation, so a callback that comes before the
        // pointer is stored waits here instead of reading null.
        std::lock_guard<std::mutex> l(s->lock);
        wave = s->wave;
    }
    // Only the first call destroys. A second one would pass a pointer that has already been given
    // up.
    if (s->calls.fetch_add(1) == 0) s->result.store(WaveIn_Destroy(wave));
}

TEST(WaveIn, DestroyFromItsOwnCallbackDoesNotWaitForItself) {
    static SelfDestroy s;  // outlives the capture thread's last steps
    {
        std::lock_guard<std::mutex> l(s.lock);
        s.wave = WaveIn_Create(&kMono8k, 32, OnSelfDestroy, reinterpret_cast<uintptr_t>(&s));
        ASSERT_TRUE(s.wave);
    }
    ASSERT_TRUE(WaitFor([] { return s.result.load() != 1; }));
    EXPECT_EQ(s.result.load(), 0);
    // Buffers come every 2 ms: any after the destroy would show here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.calls.load(), 1);
}

TEST(WaveOut, PlaysTheBlocksPutInAndAShortInputAsAWholeBlock) {
    const size_t start = TeeSize();
    CWaveOut* wave = WaveOut_Create(&kMono8k, 640);
    ASSERT_TRUE(wave);
    std::vector<Bytes> blocks;
    for (uint32_t i = 0; i < 7; ++i) blocks.push_back(Pattern(640, 100 + i));
    // The eighth reuses block 1 of the ring with only 100 new bytes.
    Bytes shortInput = Pattern(100, 200);
    // Input n lands in ring block n % 6, counted from 0, so the eighth (n = 7) falls on block 1.
    // Its 100 new bytes are followed by the 540 bytes that the earlier input left there.
    Bytes expected;
    for (const Bytes& b : blocks) expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), shortInput.begin(), shortInput.end());
    expected.insert(expected.end(), blocks[1].begin() + 100, blocks[1].end());

    uint32_t written = 0;
    // Before input n the one at n - 6 must be finished, hence a done count of at least n - 5: the
    // seventh input (n = 6) waits for 1 and the eighth for 2. The first six find unused blocks,
    // and testing that first keeps the unsigned subtraction from wrapping.
    auto put = [&](const Bytes& b) {
        // Each block waits for its turn in the ring.
        ASSERT_TRUE(WaitFor([&] { return written < 6 || wave->DoneCount() >= written - 5; }));
        ASSERT_EQ(WaveOut_InputData(wave, b.data(), uint32_t(b.size())), 0);
        ++written;
    };
    for (const Bytes& b : blocks) put(b);
    put(shortInput);
    // Waiting for all 8 makes sure that the tee is complete before it is compared.
    ASSERT_TRUE(WaitFor([&] { return wave->DoneCount() == 8; }));
    EXPECT_EQ(TeeFrom(start), expected);
    EXPECT_EQ(WaveOut_Destroy(wave), 0);
}

TEST(WaveOut, SeventhBlockBeforeAnyFinishesFindsNoFreeBlock) {
    const Bytes block(640, 0x11);
    bool sawPremise = false;
    // The premise needs block 0 still playing at the seventh call (40 ms);
    // a stalled machine may miss it, so it is tried a few times.
    for (int attempt = 0; attempt < 5 && !sawPremise; ++attempt) {
        flktest::LogCapture log;
        CWaveOut* wave = WaveOut_Create(&kMono8k, 640);
        ASSERT_TRUE(wave);
        for (int i = 0; i < 6; ++i) ASSERT_EQ(WaveOut_InputData(wave, block.data(), 640), 0);
        const int seventh = WaveOut_InputData(wave, block.data(), 640);
        // The count is read after the seventh call. If it is still 0, no block had finished during
        // that call either, so the refusal is certain.
        if (wave->DoneCount() == 0) {
            sawPremise = true;
            EXPECT_EQ(seventh, -1);
            EXPECT_NE(log.Finish().find("no free block!"), std::string::npos);
        }
        EXPECT_EQ(WaveOut_Destroy(wave), 0);
    }
    EXPECT_TRUE(sawPremise);
}

TEST(WaveOut, HalfVolumeHalvesBothChannels) {
    std::vector<int16_t> samples;
    // 320 stereo frames make 1280 bytes, or 40 ms. The left ramp rises from -15000 to 15943 and
    // the right one falls from 32767 to -31990, so both cross zero and stay within 16 bits.
    for (int i = 0; i < 320; ++i) {
        samples.push_back(int16_t(i * 97 - 15000));   // left
        samples.push_back(int16_t(32767 - i * 203));  // right
    }
    // Puts both extremes of the range into the first frame.
    samples[0] = -32768;
    samples[1] = 32767;
    Bytes in(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Samples are stored low byte first; the cast to unsigned keeps the sign out of the shift.
        in[2 * i] = uint8_t(samples[i] & 0xFF);
        in[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    const size_t start = TeeSize();
    CWaveOut* wave = WaveOut_Create(&kStereo8k, uint32_t(in.size()));
    ASSERT_TRUE(wave);
    // Set before the block goes in, so the whole block is played at half volume. The one value
    // acts on both channels.
    ASSERT_EQ(WaveOut_SetVolume(wave, 0x8000), 0);
    ASSERT_EQ(WaveOut_InputData(wave, in.data(), uint32_t(in.size())), 0);
    ASSERT_TRUE(WaitFor([&] { return wave->DoneCount() == 1; }));
    EXPECT_EQ(WaveOut_Destroy(wave), 0);
    const Bytes played = TeeFrom(start);
    ASSERT_EQ(played.size(), in.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const int16_t s = int16_t(played[2 * i] | (played[2 * i + 1] << 8));
        // Integer division rounds toward zero, so the halving must too: -14903 gives -7451, where
        // an arithmetic shift would give -7452.
        ASSERT_EQ(s, samples[i] / 2) << (i % 2 ? "right " : "left ") << i / 2;
    }
}

TEST(WaveOut, Faults) {
    const Bytes block(640);
    SetLastErrorNumber(0);
    EXPECT_EQ(WaveOut_Destroy(nullptr), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    SetLastErrorNumber(0);
    EXPECT_EQ(WaveOut_InputData(nullptr, block.data(), 640), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    SetLastErrorNumber(0);
    EXPECT_EQ(WaveOut_SetVolume(nullptr, 0x8000), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);

    // On an object that was never opened all three calls fail, and the failed destroy leaves it to
    // the caller to delete.
    CWaveOut* closed = new CWaveOut;
    EXPECT_EQ(WaveOut_Destroy(closed), -1);  // kept
    EXPECT_EQ(WaveOut_InputData(closed, block.data(), 640), -1);
    EXPECT_EQ(WaveOut_SetVolume(closed, 0x8000), -1);
    delete closed;

    SetLastErrorNumber(0);
    EXPECT_FALSE(WaveOut_Create(nullptr, 640));
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    WAVE_FORMAT notPcm = kMono8k;
    notPcm.wFormatTag = 2;
    flktest::LogCapture log;
    SetLastErrorNumber(0);
    EXPECT_FALSE(WaveOut_Create(&notPcm, 640));
    EXPECT_EQ(GetLastErrorNumber(), 30u);
    EXPECT_NE(log.Finish().find("waveOutOpen failed! syserr:"), std::string::npos);

    CWaveOut* wave = WaveOut_Create(&kMono8k, 640);
    ASSERT_TRUE(wave);
    // The refused null input must not use up a ring block, or the six inputs below would not all
    // fit.
    EXPECT_EQ(WaveOut_InputData(wave, nullptr, 640), -1);
    SetLastErrorNumber(0);
    EXPECT_EQ(wave->Open(&kMono8k, 640), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    // Destroy while blocks are still queued stops them at once.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(WaveOut_InputData(wave, block.data(), 640), 0);
    EXPECT_EQ(WaveOut_Destroy(wave), 0);
}

}  // namespace
