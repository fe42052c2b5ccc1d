// The soft player against the real libvidcore.so: a group-stream recording
// decoded as FFmpeg decodes it, the library's load and unload, the port limit,
// Vidcore's own answers, the sound modes, and players destroyed while its
// callbacks run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <mutex>
#include <nettle/md5.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "module/player/SoftDecodePlayer.h"
#include "module/player/SoftPlayerDLinker.h"

namespace {

// An unset variable becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Both paths are built during static initialization, so the variables must be in the environment
// when the process starts.
const std::string kVidcore = Env("SUITE_BIN_DIR") + "/libvidcore.so";
const std::string kFixture = Env("SUITE_FIXTURE_DIR") + "/farlink_player";

// A file that cannot be opened gives an empty vector. The tests therefore check the size, or the
// number of sums read, before they use the content.
std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool VidcoreMapped()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // Matches by file name in whatever directory, so another loaded copy of the library
            // would count as well.
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libvidcore.so") != nullptr) {
                *static_cast<bool*>(data) = true;
            }
            return 0;
        },
        &found);
    return found;
}

class SoftPlayerVidcoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LastErrorSlotCreate();
        ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(kVidcore.c_str()));
    }
};

// Shared by the test's thread and the threads that run the callbacks. The lock guards md5 and
// pairs with cv, while the counters are atomic so that callbacks can use them without it. The
// callbacks hold a plain pointer to this, so it must outlive the player it is registered with.
struct Decoded {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> md5;
    std::atomic<bool> alive{true};
    std::atomic<int> afterDeath{0};
    std::atomic<int> calls{0};
};

std::string Md5Hex(const uint8_t* data, size_t n)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, n, data);
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
        // Each write puts two digits and a terminator at 2 * i, and the next one overwrites that
        // terminator. The last, at 30, ends the string at index 32, which is why the array has 33
        // bytes.
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    }
    return hex;
}

// Vidcore hands YV12 (Y, V, U); FFmpeg's sums are over I420 (Y, U, V).
void OnDecode(char* data, int32_t size, VCX_FRAME_INFO* info, void* user)
{
    Decoded* d = static_cast<Decoded*>(user);
    // Takes only pictures of type 3 whose size fits 4:2:0: for the 96x64 clip 96 * 64 * 3 / 2 =
    // 9216 bytes. Anything else is skipped without a trace, so a wrong format shows up as missing
    // sums.
    if (info == nullptr || info->nType != 3 || size != info->nWidth * info->nHeight * 3 / 2) {
        return;
    }
    // For 96x64, y is 6144 and c is 1536. V lies at 6144 to 7679 and U at 7680 to 9215, so the two
    // inserts below append U first and then V.
    size_t y = size_t(info->nWidth) * info->nHeight, c = y / 4;
    std::vector<uint8_t> i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
    i420.insert(i420.end(), data + y + c, data + y + 2 * c);
    i420.insert(i420.end(), data + y, data + y + c);
    // Taken after the copy, so the lock covers only the hashing, the push and the wake-up.
    std::lock_guard<std::mutex> g(d->lock);
    d->md5.push_back(Md5Hex(i420.data(), i420.size()));
    d->cv.notify_all();
}

// Feeds the body in pieces, retrying while the source buffer is full.
bool Feed(IPlayerInterface* p, const std::vector<char>& rec, size_t piece)
{
    // Starts at 40 because the media header was already given to OpenStream.
    for (size_t off = 40; off < rec.size(); off += piece) {
        // The last piece is shorter when the body is not a multiple of the piece size.
        uint32_t n = static_cast<uint32_t>(std::min(piece, rec.size() - off));
        int tries = 0;
        // A refused piece is offered again unchanged, up to 3000 times 2 ms apart, about 6
        // seconds. Any nonzero result is taken for a full buffer, so a lasting error ends here as
        // false too.
        while (p->InputData(rec.data() + off, n) != 0) {
            if (++tries > 3000) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Made once and without a retry, after every piece was accepted: a null pointer with the size
    // 0xFFFFFFFF carries no data.
    return p->InputData(nullptr, 0xFFFFFFFFu) == 0;
}

// Opened from its header and played without a window (decode only).
IPlayerInterface* StartDecoding(const std::vector<char>& rec, Decoded* d)
{
    IPlayerInterface* p = CreateSoftDecodePlayer();
    if (p == nullptr) {
        return nullptr;
    }
    // All zero, so the window value that Play reads first is null.
    uintptr_t noWindow[4] = {0, 0, 0, 0};
    // The order matters: the mode is set before the stream is opened, and the callback is
    // registered before Play so that the first picture is not missed. The first failure stops the
    // chain and the player is destroyed, so a caller that gets null has nothing to release.
    if (p->SetStreamOpenMode(1) != 0 || p->OpenStream(rec.data(), 40) != 0 || p->SetDecCallBack(&OnDecode, d) != 0 ||
        p->Play(noWindow) != 0) {
        DestroySoftDecodePlayer(p);
        return nullptr;
    }
    return p;
}

TEST_F(SoftPlayerVidcoreTest, GroupStreamDecodesAsFfmpegDoes)
{
    std::vector<char> rec = ReadAll(kFixture + "/clip.rec");
    ASSERT_GT(rec.size(), 40u);
    std::vector<std::string> expected;
    {
        std::vector<char> text = ReadAll(kFixture + "/clip.md5");
        std::istringstream in(std::string(text.begin(), text.end()));
        std::string line;
        while (std::getline(in, line)) {
            // In framemd5 output the lines that start with '#' are headers; each of the others
            // describes one frame.
            if (!line.empty() && line[0] != '#') {
                // The sum is the last field. From "0, 0, 0, 1, 9216, ab12" the text after the last
                // comma is " ab12", and the erase removes the leading space.
                expected.push_back(line.substr(line.rfind(',') + 1));
                expected.back().erase(0, expected.back().find_first_not_of(' '));
            }
        }
    }
    // The fixture encodes 26 frames. Checking it here keeps an empty or cut list from matching an
    // equally empty result.
    ASSERT_EQ(26u, expected.size());
    Decoded d;
    IPlayerInterface* p = StartDecoding(rec, &d);
    ASSERT_NE(nullptr, p) << GetLastErrorNumber();
    // Pieces of 1000 bytes are cut without regard to where groups begin, so Vidcore has to join
    // them.
    ASSERT_TRUE(Feed(p, rec, 1000));
    {
        std::unique_lock<std::mutex> g(d.lock);
        // Feed returns once the data is buffered, not once it is decoded. The wait releases the
        // lock while it sleeps, so OnDecode can add its sums.
        EXPECT_TRUE(d.cv.wait_for(g, std::chrono::seconds(60), [&] { return d.md5.size() >= expected.size(); }))
            << d.md5.size();
    }
    EXPECT_EQ(0, p->Stop());
    EXPECT_EQ(0, p->CloseStream());
    EXPECT_EQ(0, DestroySoftDecodePlayer(p));
    std::lock_guard<std::mutex> g(d.lock);
    // Compares the whole lists: a wrong picture, a wrong order and a surplus picture all fail.
    EXPECT_EQ(expected, d.md5);
}

// The library is unloaded with everything of it: nothing mapped, no thread
// of it left (its shared decoders for the steps back, its timers) and, under
// LeakSanitizer, nothing of it on the heap. Loaded again, it plays.
TEST_F(SoftPlayerVidcoreTest, TwoPlayersLoadOnceAndUnloadAtTheEnd)
{
    // Needs every earlier test in this process to have released the library.
    EXPECT_FALSE(VidcoreMapped());
    IPlayerInterface* a = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, a);
    void* getPort = GetSoftPlayerFuncs()->entries[SPF_Vcx_GetPort].load();
    IPlayerInterface* b = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(2, SoftPlayerRefCount());
    // The same address as before b was made: the second player only adds a reference.
    EXPECT_EQ(getPort, GetSoftPlayerFuncs()->entries[SPF_Vcx_GetPort].load());
    EXPECT_TRUE(VidcoreMapped());
    // Every one of the 71 names is there, spelled as Vidcore spells them.
    for (int i = 0; i < SOFT_PLAYER_FUNC_COUNT; ++i) {
        EXPECT_NE(nullptr, GetSoftPlayerFuncs()->entries[i].load()) << SoftPlayerFuncName(i);
    }
    // One plays the recording file and steps back from frame 20, past the
    // key frame at 12: the engine's timer runs, and its decoders shared by
    // the process decode the interval before. The file's index, which steps
    // need, is asked of Vidcore itself.
    {
        int32_t port = -1;
        ASSERT_EQ(0, a->GetPort(&port));
        // These four functions are called directly and not through the player. The handle can be
        // closed at once because a and b keep the library mapped, so the pointers stay valid.
        void* lib = dlopen(kVidcore.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, lib);
        // decltype only takes the type from the declaration, so the test needs no link to Vidcore
        // for it.
        auto setFileRef = reinterpret_cast<decltype(&Vcx_SetFileRefCallBack)>(dlsym(lib, "Vcx_SetFileRefCallBack"));
        auto keyFramePos = reinterpret_cast<decltype(&Vcx_GetKeyFramePos)>(dlsym(lib, "Vcx_GetKeyFramePos"));
        auto setFrame = reinterpret_cast<decltype(&Vcx_SetCurrentFrameNum)>(dlsym(lib, "Vcx_SetCurrentFrameNum"));
        auto getFrame = reinterpret_cast<decltype(&Vcx_GetCurrentFrameNum)>(dlsym(lib, "Vcx_GetCurrentFrameNum"));
        dlclose(lib);
        ASSERT_TRUE(setFileRef != nullptr && keyFramePos != nullptr && setFrame != nullptr && getFrame != nullptr);
        Decoded d;
        uintptr_t noWindow[4] = {0, 0, 0, 0};
        // Called directly, Vidcore answers 1 for success, where the player's methods answer 0. The
        // callback does nothing.
        ASSERT_EQ(1, setFileRef(port, [](int, void*) {}, nullptr));
        auto onShown = [](char*, int32_t, int32_t, int32_t, int32_t, int32_t, void* user) {
            Decoded* shown = static_cast<Decoded*>(user);
            // Counting under the lock keeps the wake-up from falling between the waiter's check
            // and its sleep.
            std::lock_guard<std::mutex> g(shown->lock);
            shown->calls.fetch_add(1);
            shown->cv.notify_all();
        };
        ASSERT_EQ(0, a->SetDisplayCallBack(onShown, &d));
        ASSERT_EQ(0, a->OpenFile((kFixture + "/clip.file").c_str())) << GetLastErrorNumber();
        VCX_FRAME_POS key{};
        // Polls up to 3000 times 10 ms apart, about 30 seconds, until Vidcore can answer for a key
        // frame. Running out is not checked here; the test then goes on without a known index.
        for (int i = 0; i < 3000 && keyFramePos(port, 0, 2, &key) != 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(0, a->Play(noWindow)) << GetLastErrorNumber();
        {
            std::unique_lock<std::mutex> g(d.lock);
            ASSERT_TRUE(d.cv.wait_for(g, std::chrono::seconds(60), [&] { return d.calls.load() > 0; }));
        }
        // Paused first, so that playback does not move the position between setting frame 20 and
        // reading it back.
        ASSERT_EQ(0, a->Pause());
        ASSERT_EQ(1, setFrame(port, 20));
        EXPECT_EQ(0, a->OneByOneBack()) << GetLastErrorNumber();
        // One step back from 20 must land on 19.
        EXPECT_EQ(19, getFrame(port));
        EXPECT_EQ(0, a->Stop());
        EXPECT_EQ(0, a->CloseFile());
    }
    EXPECT_EQ(0, DestroySoftDecodePlayer(a));
    // b still holds a reference, so destroying a must not unload the library.
    EXPECT_TRUE(VidcoreMapped());
    EXPECT_EQ(0, DestroySoftDecodePlayer(b));
    EXPECT_EQ(0, SoftPlayerRefCount());
    for (int i = 0; i < SOFT_PLAYER_FUNC_COUNT; ++i) {
        EXPECT_EQ(nullptr, GetSoftPlayerFuncs()->entries[i].load()) << SoftPlayerFuncName(i);
    }
    EXPECT_FALSE(VidcoreMapped());

    std::vector<char> rec = ReadAll(kFixture + "/clip.rec");
    ASSERT_GT(rec.size(), 40u);
    Decoded d;
    // A new load after a full unload: the entries were all null a moment ago and must be bound
    // again for this to decode.
    IPlayerInterface* again = StartDecoding(rec, &d);
    ASSERT_NE(nullptr, again) << GetLastErrorNumber();
    EXPECT_TRUE(VidcoreMapped());
    EXPECT_EQ(1, SoftPlayerRefCount());
    EXPECT_TRUE(Feed(again, rec, 1000));
    {
        std::unique_lock<std::mutex> g(d.lock);
        EXPECT_TRUE(d.cv.wait_for(g, std::chrono::seconds(60), [&] { return d.md5.size() >= 26; })) << d.md5.size();
    }
    EXPECT_EQ(0, again->Stop());
    EXPECT_EQ(0, again->CloseStream());
    EXPECT_EQ(0, DestroySoftDecodePlayer(again));
    EXPECT_FALSE(VidcoreMapped());
}

TEST_F(SoftPlayerVidcoreTest, NoFreePortGives51AndKeepsTheCount)
{
    // This handle of the test's own keeps the library loaded throughout. Since it is the same
    // file, the player created below shares its port table.
    void* lib = dlopen(kVidcore.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib);
    auto getPort = reinterpret_cast<int (*)(int*)>(dlsym(lib, "Vcx_GetPort"));
    auto freePort = reinterpret_cast<int (*)(int)>(dlsym(lib, "Vcx_FreePort"));
    std::vector<int> taken;
    int port = -1;
    // Vcx_GetPort answers 0 when no port is left, which ends the loop after 500.
    while (getPort(&port) != 0) {
        taken.push_back(port);
    }
    EXPECT_EQ(500u, taken.size());
    SetLastErrorNumber(0);
    // With all ports taken the creation fails late, after the library was loaded, and must undo
    // both its reference and its pool block.
    EXPECT_EQ(nullptr, CreateSoftDecodePlayer());
    EXPECT_EQ(51u, GetLastErrorNumber());
    EXPECT_EQ(0, SoftPlayerRefCount());
    EXPECT_EQ(0u, SoftPlayerPoolBlocksInUse());
    // The ports go back before the handle is closed, while freePort still points into a loaded
    // library.
    for (int p : taken) {
        freePort(p);
    }
    dlclose(lib);
}

TEST_F(SoftPlayerVidcoreTest, VidcoreAnswersAsItIs)
{
    int32_t caps = 0;
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, SoftPlayerIsSupport(&caps)) << "not loaded before any player";
    EXPECT_EQ(12u, GetLastErrorNumber());

    IPlayerInterface* a = CreateSoftDecodePlayer();
    IPlayerInterface* b = CreateSoftDecodePlayer();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, SoftPlayerIsSupport(&caps));
    // Static, so that the lambdas below can use it without a capture and still convert to plain
    // function pointers.
    static char header[40] = {};
    struct Case {
        const char* what;
        int (*call)(IPlayerInterface*);
    };
    const Case unsupported[] = {
        {"OpenStreamEx", [](IPlayerInterface* p) { return p->OpenStreamEx(header, 40); }},
        {"InputAudioData", [](IPlayerInterface* p) { return p->InputAudioData(header, 40); }},
        {"EnableOverlay", [](IPlayerInterface* p) { return p->EnableOverlay(0, 0x00ff00); }},
        {"DisableOverlay", [](IPlayerInterface* p) { return p->DisableOverlay(); }},
        {"CheckDiscontinuousFrameNum", [](IPlayerInterface* p) { return p->CheckDiscontinuousFrameNum(1); }},
    };
    for (const Case& c : unsupported) {
        SCOPED_TRACE(c.what);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, c.call(a));
        // The player reports a Vidcore failure as 500 plus Vidcore's own code, so 516 is code 16.
        // This differs from the 65 of a null entry: the functions exist here and refuse.
        EXPECT_EQ(516u, GetLastErrorNumber());
    }
    // A null pointer is answered with 0 and is no error, unlike the device count below, which
    // gives -1 and 17.
    EXPECT_EQ(0, a->GetDisplayBuf(nullptr));
    EXPECT_EQ(0, a->GetVolume(nullptr));

    // The DirectDraw device never opens: 51, and the reference stays taken.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, SoftPlayerInitDDrawDevice());
    EXPECT_EQ(51u, GetLastErrorNumber());
    // Two players and the failed opening make 3. The release gives back the one reference and
    // leaves 2, so the count reaches 0 once both players are gone.
    EXPECT_EQ(3, SoftPlayerRefCount());
    EXPECT_EQ(0, SoftPlayerReleaseDDrawDevice());
    EXPECT_EQ(2, SoftPlayerRefCount());
    int32_t devices = -5;
    EXPECT_EQ(0, SoftPlayerGetDDrawDeviceTotalNums(&devices));
    EXPECT_EQ(-1, SoftPlayerGetDDrawDeviceTotalNums(nullptr));
    EXPECT_EQ(17u, GetLastErrorNumber());

    EXPECT_EQ(0, DestroySoftDecodePlayer(a));
    EXPECT_EQ(0, DestroySoftDecodePlayer(b));
    EXPECT_EQ(0, SoftPlayerRefCount());
}

// Vidcore's own sound calls: exclusive sound is one for the process, shared sound
// one per player.
TEST_F(SoftPlayerVidcoreTest, SoundModeAcrossTwoPlayers)
{
    std::vector<char> header = ReadAll(kFixture + "/sound.hdr");
    ASSERT_EQ(40u, header.size());
    // Destroyed on every path: a player left at exit has threads running into
    // Vidcore's statics.
    struct Players {
        // Made by the member initializer, so from here on the destructor covers every failed
        // ASSERT. One entry may be null if its creation failed, hence the check there.
        IPlayerInterface* p[2] = {CreateSoftDecodePlayer(), CreateSoftDecodePlayer()};
        ~Players()
        {
            for (IPlayerInterface* one : p) {
                if (one != nullptr) {
                    // The results are ignored, since the test may have stopped before the stream
                    // was opened or played.
                    one->Stop();
                    one->CloseStream();
                    DestroySoftDecodePlayer(one);
                }
            }
        }
    } players;
    IPlayerInterface** p = players.p;
    ASSERT_NE(nullptr, p[0]);
    ASSERT_NE(nullptr, p[1]);
    uintptr_t noWindow[4] = {0, 0, 0, 0};
    // Both streams are open and playing before the first sound call.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(0, p[i]->SetStreamOpenMode(1));
        ASSERT_EQ(0, p[i]->OpenStream(header.data(), 40));
        ASSERT_EQ(0, p[i]->Play(noWindow)) << GetLastErrorNumber();
    }
    // A call made on one player and the modes both must show afterwards: 0 none, 1 exclusive, 2
    // shared. A null call only checks the starting state.
    struct Step {
        const char* what;
        int player;
        int (*call)(IPlayerInterface*);
        int modeA, modeB;
    } steps[] = {
        {"nothing yet", 0, nullptr, 0, 0},
        {"A shares", 0, [](IPlayerInterface* x) { return x->PlaySoundShare(); }, 2, 0},
        {"B takes the sound", 1, [](IPlayerInterface* x) { return x->PlaySound(); }, 1, 1},
        {"A ends the exclusive sound", 0, [](IPlayerInterface* x) { return x->StopSound(); }, 2, 0},
        {"B shares", 1, [](IPlayerInterface* x) { return x->PlaySoundShare(); }, 2, 2},
        {"A stops sharing", 0, [](IPlayerInterface* x) { return x->StopSoundShare(); }, 0, 2},
        {"B stops sharing", 1, [](IPlayerInterface* x) { return x->StopSoundShare(); }, 0, 0},
    };
    // Each step builds on the one before, so a refused call ends the test. While B holds the
    // exclusive sound both show 1; when A ends it, A falls back to the sharing it began earlier
    // (2) and B to 0.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.call != nullptr) {
            ASSERT_EQ(0, s.call(p[s.player])) << GetLastErrorNumber();
        }
        EXPECT_EQ(s.modeA, p[0]->GetSoundMode());
        EXPECT_EQ(s.modeB, p[1]->GetSoundMode());
    }
}

// Stop, close and destroy while Vidcore's decode and display callbacks run;
// no callback comes after the destruction returned.
void OnDecodeCount(char*, int32_t, VCX_FRAME_INFO*, void* user)
{
    Decoded* d = static_cast<Decoded*>(user);
    if (!d->alive.load()) {
        d->afterDeath.fetch_add(1);
    }
    // fetch_add returns the old value, so only the first call takes the lock and wakes the test;
    // later ones stay cheap. With the count raised before the lock is taken, the waiter either
    // sees it or is already asleep and gets the notification.
    if (d->calls.fetch_add(1) == 0) {
        std::lock_guard<std::mutex> g(d->lock);
        d->cv.notify_all();
    }
}
void OnDisplayCount(char*, int32_t, int32_t, int32_t, int32_t, int32_t, void* user)
{
    // Only looks for late calls. The test waits for the decode callback and does not require a
    // display one.
    Decoded* d = static_cast<Decoded*>(user);
    if (!d->alive.load()) {
        d->afterDeath.fetch_add(1);
    }
}

TEST_F(SoftPlayerVidcoreTest, DestroyWhileCallbacksRun)
{
    std::vector<char> rec = ReadAll(kFixture + "/clip.rec");
    ASSERT_GT(rec.size(), 40u);
    int afterDeath = 0;
    for (int round = 0; round < 100; ++round) {
        // New for each round and declared before the player, so the counters start at 0 and a late
        // call is charged to its own round.
        Decoded d;
        IPlayerInterface* p = CreateSoftDecodePlayer();
        ASSERT_NE(nullptr, p);
        uintptr_t noWindow[4] = {0, 0, 0, 0};
        // Registered before the stream is opened, so both callbacks are in place from the first
        // picture.
        ASSERT_EQ(0, p->SetDecCallBack(&OnDecodeCount, &d));
        ASSERT_EQ(0, p->SetDisplayCallBack(&OnDisplayCount, &d));
        ASSERT_EQ(0, p->SetStreamOpenMode(1));
        ASSERT_EQ(0, p->OpenStream(rec.data(), 40));
        ASSERT_EQ(0, p->Play(noWindow));
        ASSERT_TRUE(Feed(p, rec, 8192));
        {
            std::unique_lock<std::mutex> g(d.lock);
            // Waits for the first callback and not for all 26 pictures, so that Stop and the
            // destruction can meet callbacks that are still running.
            ASSERT_TRUE(d.cv.wait_for(g, std::chrono::seconds(30), [&] { return d.calls.load() > 0; }));
        }
        p->Stop();
        p->CloseStream();
        ASSERT_EQ(0, DestroySoftDecodePlayer(p));
        // Cleared only once the destruction has returned; calls made while it was still in
        // progress are allowed.
        d.alive.store(false);
        afterDeath += d.afterDeath.load();
    }
    EXPECT_EQ(0, afterDeath);
    // After 100 rounds no reference may be left over.
    EXPECT_EQ(0, SoftPlayerRefCount());
}

}  // namespace
