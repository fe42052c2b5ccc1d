// A playback of the live-view recording fixture into a soft player on a window
// of the X server: the pictures Vidcore decodes equal FFmpeg's framemd5 of the
// source, and the data callbacks get the bytes the device served; converted
// save files play in Vidcore.
#include <dlfcn.h>
#include <nettle/md5.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "LinkTestSupport.h"
#include "Objects.h"
#include "Playback.h"
#include "UserTableTestSupport.h"
#include "module/vod/VodEngine.h"
#include "VcxApi.h"

using namespace linktest;
using simdev::Bytes;

// The thread checker's runtime looks this function up by its exact name at start, hence the C
// linkage and the default visibility: a mangled or hidden name would leave the list unread. Each
// line of the returned string is one rule, the kind of report, a colon, then a pattern matched
// against the frames of that report.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    // Mesa's software renderer behind the player's window synchronises its own
    // threads where the thread checker cannot see it; reports with a frame of
    // ours are kept.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// A file that cannot be opened gives an empty result and no error, so callers must check what they
// got; the tests do it by demanding 75 sums before they go on.
Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// SUITE_FIXTURE_DIR must be set in the environment, because a std::string cannot be built from the
// null that getenv returns for an unset name.
std::string Fixture(const char* name)
{
    return std::string(std::getenv("SUITE_FIXTURE_DIR")) + "/farlink_live/" + name;
}

// Returns one hash a picture, in the order of the lines, so that an index into the result is the
// picture's number. Lines that start with '#' are framemd5's own header and are skipped along with
// empty ones.
std::vector<std::string> FrameSums(const std::string& path)
{
    Bytes text = ReadAll(path);
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            // The hash is the last comma-separated field: "0, 7, 7, 1, 100, ab12" gives " ab12"
            // here and "ab12" once the padding is cut. A line without a comma is taken whole,
            // since npos + 1 wraps to 0.
            std::string s = line.substr(line.rfind(',') + 1);
            out.push_back(s.substr(s.find_first_not_of(' ')));
        }
    }
    return out;
}

// Gives the digest as 32 lower-case hex digits, the form framemd5 writes, so that sums can be
// compared as plain strings.
std::string Md5Hex(const uint8_t* data, size_t n)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, n, data);
    uint8_t d[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof d, d);
    char hex[2 * MD5_DIGEST_SIZE + 1];
    for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
        // Each call writes two digits and a terminator; the next call overwrites that terminator,
        // and the one after the sixteenth byte lands in hex[32], the last place of the array.
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    }
    return hex;
}

// Vcx_SetDecCallBack has no user value: the pictures go to one collector.
struct Pictures {
    // Guards md5, which the decode callback appends to while a test waits on cv. Take it for reads
    // as well.
    std::mutex lock;
    std::condition_variable cv;
    // Sums in the order the pictures were handed over. The collector outlives each test, so a test
    // empties it before it installs OnDecode.
    std::vector<std::string> md5;
} g_pictures;

// Vidcore hands YV12; FFmpeg's sums are over I420.
void OnDecode(int, char* data, int size, VCX_FRAME_INFO* info, void*, int)
{
    // Only type 3 pictures of exactly one and a half bytes a pixel are collected, for example 704
    // x 576 x 3 / 2 = 608256 bytes. Anything else is dropped without a sign here and shows up
    // later as too few sums.
    if (info == nullptr || info->nType != 3 || size != info->nWidth * info->nHeight * 3 / 2) {
        return;
    }
    // One full-size luma plane and two chroma planes of a quarter each. For 704 x 576 y is 405504
    // and c is 101376.
    size_t y = size_t(info->nWidth) * info->nHeight, c = y / 4;
    Bytes i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
    // YV12 stores V before U and I420 wants U first, so the plane at y + c is appended before the
    // one at y. With the two swapped every sum would differ from FFmpeg's unless both planes held
    // the same bytes.
    i420.insert(i420.end(), data + y + c, data + y + 2 * c);
    i420.insert(i420.end(), data + y, data + y + c);
    std::lock_guard<std::mutex> g(g_pictures.lock);
    g_pictures.md5.push_back(Md5Hex(i420.data(), i420.size()));
    // Waiters test their own condition on each wake-up, so one notification a picture is enough
    // whatever count they wait for.
    g_pictures.cv.notify_all();
}

// Collects the stream bytes of one playback. The callback is a plain function, so the object
// travels as the user value; it must live until the playback is stopped.
struct Sink {
    std::mutex lock;
    Bytes data;
    static void Plain(int32_t, uint32_t type, uint8_t* b, uint32_t n, uintptr_t user)
    {
        auto* s = reinterpret_cast<Sink*>(user);
        std::lock_guard<std::mutex> g(s->lock);
        // Type 2 blocks carry the stream. The header comes as another type and is left out,
        // because the result is compared with the recording without its first 40 bytes.
        if (type == 2) {
            s->data.insert(s->data.end(), b, b + n);
        }
    }
};

// The engine gets this path and the tests dlopen the same one. Loading a file that is already
// loaded yields the same instance, so a port number from the engine means the same player in calls
// made through dlsym.
std::string VidcorePath()
{
    return std::string(std::getenv("SUITE_BIN_DIR")) + "/libvidcore.so";
}

TEST(VodPlayer, DecodesTheSourceFramesOnAWindow)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(VidcorePath().c_str()));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    // Stops the test early when the sums could not be read, and fixes the count that the later
    // indexes and comparisons rest on.
    ASSERT_EQ(75u, expected.size());
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error state has to be
    // asked for; a null check would tell nothing. The null display name makes it use DISPLAY.
    ASSERT_EQ(0, xcb_connection_has_error(conn));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 704, 576, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn, window);
    // XCB only queues requests. The flush sends the window's creation to the server before its id
    // is handed to the engine.
    xcb_flush(conn);

    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    simdev::Device dev(o);
    // The first 40 bytes of the recording are its header and go out in the answer to the open
    // request; only the rest is sent as stream data. The size in that answer is still that of the
    // whole recording.
    const Bytes header(rec.begin(), rec.begin() + 40);
    const Bytes body(rec.begin() + 40, rec.end());
    dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
    // About the stream's own pace, so that the player is never fed faster than it shows.
    dev.GetScript().Add(simdev::StreamOnStart(simdev::DataMessages(body, 8192, true), rec.size() / 2));
    dev.GetScript().Add(simdev::SilentCommand(0x30109));
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    {
        // Sums left by an earlier test in the same process would be counted as this one's, so they
        // go before the callback is set.
        std::lock_guard<std::mutex> g(g_pictures.lock);
        g_pictures.md5.clear();
    }
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto setDec = reinterpret_cast<int (*)(int, VCX_DecCallBack)>(dlsym(vidcore, "Vcx_SetDecCallBack"));
    ASSERT_NE(nullptr, setDec);

    CNetVODEngine* engine = GetNetVODEngineInstance();
    ASSERT_EQ(engine->Init(), 0);
    // The braces zero the whole request, so that fields not set below are zero and not stack
    // contents.
    VOD_REQUEST r{};
    r.dwType = 1;
    r.dwCommand = 0x30101;
    r.lUserID = user;
    std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", "ch01_0001.mp4");
    r.struWnd.hWnd = window;
    int32_t h = -1;
    ASSERT_EQ(engine->PlayBackStart(&r, &h), 0) << GetLastErrorNumber();
    // By name the player exists once the start returns: the decode callback is
    // in place before the first byte.
    int32_t port = -1;
    ASSERT_EQ(engine->GetPlayBackPlayerIndex(h, &port), 0);
    ASSERT_EQ(setDec(port, &OnDecode), 1);
    Sink sink;
    // Set before PlayStart, since a block delivered earlier would be absent from the sink and the
    // comparison with the whole body would fail.
    ASSERT_EQ(engine->SetPlayDataCallBack(h, &Sink::Plain, reinterpret_cast<uintptr_t>(&sink)), 0);
    ASSERT_EQ(engine->PlayStart(h, 0, nullptr), 0);
    {
        // The wait's result is left unchecked on purpose: with the last picture held back it runs
        // its full 30 seconds, and the range check further down decides.
        std::unique_lock<std::mutex> g(g_pictures.lock);
        // The last picture may wait for data that follows it.
        g_pictures.cv.wait_for(g, std::chrono::seconds(30), [&] { return g_pictures.md5.size() >= expected.size(); });
    }
    // p starts at 0 on each poll, so a call that fails or leaves it alone cannot pass for the
    // finished position, 100.
    EXPECT_TRUE(usertest::WaitUntil([&] { uint32_t p = 0; return engine->GetPlayPos(h, &p) == 0 && p == 100; }, 30000));
    // The stop comes before the results are read and before sink, a local whose address the engine
    // holds, goes out of scope.
    EXPECT_EQ(engine->StopPlayBack(h), 0);
    {
        std::lock_guard<std::mutex> g(sink.lock);
        // Compared inside EXPECT_TRUE so that a failure does not print both buffers byte by byte.
        EXPECT_TRUE(sink.data == body);
    }
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        // 74 or 75 pictures pass. The upper bound must be checked before std::equal, which walks
        // the expected list for as long as the collected one lasts and has no end of its own for
        // it.
        ASSERT_GE(g_pictures.md5.size(), expected.size() - 1);
        ASSERT_LE(g_pictures.md5.size(), expected.size());
        EXPECT_TRUE(std::equal(g_pictures.md5.begin(), g_pictures.md5.end(), expected.begin()));
    }
    // Gives up only the reference this test took with its own dlopen.
    dlclose(vidcore);
    GetUserCtrl()->DelUser(user);
    xcb_destroy_window(conn, window);
    xcb_disconnect(conn);
}

// After PlaySetPos(50) the device goes on from the first key group at or
// after half the recording's bytes; the player's next picture is that key
// picture, and the rest of its GOP follows.
TEST(VodPlayer, TheFirstPictureAfterAJumpToHalfIsTheKeyPictureThere)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(VidcorePath().c_str()));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    auto src = std::make_shared<simdev::PlaybackSource>();
    // The header is cut off here too, so group offsets and the half-way mark are counted in stream
    // bytes alone.
    src->data.assign(rec.begin() + 40, rec.end());
    src->groups = simdev::ScanGroups(src->data);
    // One picture a group, a key picture every 50: the one at half the bytes is picture 50.
    ASSERT_EQ(src->groups.size(), expected.size());
    size_t key = 0;
    // Finds the first group that is both at or past half the bytes and a key picture. Picture 0 is
    // a key but lies at the beginning, and the groups between half and picture 50 are passed over
    // because they are not keys.
    while (key < src->groups.size() && (src->groups[key].offset < src->data.size() / 2 || !src->groups[key].key)) {
        ++key;
    }
    // The literal 50s in the rest of this test stand for this group. A new fixture with other GOP
    // lengths has to stop here and not in a confusing comparison later.
    ASSERT_EQ(key, 50u);

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(0, xcb_connection_has_error(conn));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 704, 576, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn, window);
    xcb_flush(conn);

    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    simdev::Device dev(o);
    const Bytes header(rec.begin(), rec.begin() + 40);
    // This test sends more than a start and a stop, so the device also needs rules for pause,
    // restart and the other playback controls.
    dev.GetScript().Add(simdev::StreamPauseCommand(0x30107, true));
    dev.GetScript().Add(simdev::StreamPauseCommand(0x30108, false));
    for (const simdev::Rule& r : simdev::PlaybackControlCommands()) {
        dev.GetScript().Add(r);
    }
    dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
    // Slow, so that the pause comes within the first GOP.
    dev.GetScript().Add(simdev::PlaybackOnStart(src, rec.size() / 6));
    dev.GetScript().Add(simdev::SilentCommand(0x30109));
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    {
        std::lock_guard<std::mutex> g(g_pictures.lock);
        g_pictures.md5.clear();
    }
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto setDec = reinterpret_cast<int (*)(int, VCX_DecCallBack)>(dlsym(vidcore, "Vcx_SetDecCallBack"));
    ASSERT_NE(nullptr, setDec);

    CNetVODEngine* engine = GetNetVODEngineInstance();
    ASSERT_EQ(engine->Init(), 0);
    VOD_REQUEST r{};
    r.dwType = 1;
    r.dwCommand = 0x30101;
    r.lUserID = user;
    std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", "ch01_0001.mp4");
    r.struWnd.hWnd = window;
    int32_t h = -1;
    ASSERT_EQ(engine->PlayBackStart(&r, &h), 0) << GetLastErrorNumber();
    int32_t port = -1;
    ASSERT_EQ(engine->GetPlayBackPlayerIndex(h, &port), 0);
    ASSERT_EQ(setDec(port, &OnDecode), 1);
    ASSERT_EQ(engine->PlayStart(h, 0, nullptr), 0);
    {
        std::unique_lock<std::mutex> g(g_pictures.lock);
        // At least one picture has to be decoded before the pause; the later check that some
        // pictures came before the jump depends on it.
        ASSERT_TRUE(g_pictures.cv.wait_for(g, std::chrono::seconds(30), [&] { return !g_pictures.md5.empty(); }));
    }
    // The order is pause, jump, wait for the device to receive the jump, restart. Restarting
    // sooner could let the device carry on from the old place for a while.
    ASSERT_EQ(engine->PlayPause(h), 0);
    ASSERT_EQ(engine->PlaySetPos(h, 50), 0);
    // The jump is the command thread's; the restart waits until the device has it.
    ASSERT_TRUE(usertest::WaitUntil(
        [&] {
            // Looks through all requests recorded since the start on each poll, so it does not
            // matter whether the jump arrived before or after the wait began.
            for (const simdev::Request& q : dev.GetRecorder().RequestsFrom(0)) {
                if (q.head.command == 0x30105) {
                    return true;
                }
            }
            return false;
        },
        20000));
    ASSERT_EQ(engine->PlayRestart(h), 0);
    std::vector<std::string> got;
    size_t before = 0;
    // Splits the collected sums into those before and after the jump by counting how many match
    // the recording from its start. With pictures 0 to 11 and then 50 to 74, before is 12 and the
    // wait needs 12 + 25 - 1 = 36 sums, of which 37 are there. The cap of 50 keeps the count
    // inside the first GOP.
    auto jumped = [&] {
        before = 0;
        while (before < got.size() && before < 50 && got[before] == expected[before]) {
            ++before;
        }
        // The last picture may wait for data that follows it.
        return got.size() >= before + (expected.size() - 50) - 1;
    };
    {
        std::unique_lock<std::mutex> g(g_pictures.lock);
        // wait_for holds the lock while it runs the condition, so the collector can be copied
        // there. got and before are then worked out from one consistent state.
        g_pictures.cv.wait_for(g, std::chrono::seconds(30), [&] {
            got = g_pictures.md5;
            return jumped();
        });
        got = g_pictures.md5;
    }
    // Called for its effect on before, which must belong to the copy of got that the checks below
    // use; the returned value is not needed.
    jumped();
    EXPECT_EQ(engine->StopPlayBack(h), 0);
    ASSERT_GT(before, 0u);
    // Had all 50 pictures of the first GOP been shown, picture 50 would follow by ordinary
    // playback as well and prove nothing about the jump.
    EXPECT_LT(before, 50u) << "the jump came within the first GOP";
    // Guards the index got[before] in the next check.
    ASSERT_LT(before, got.size());
    EXPECT_EQ(got[before], expected[50]) << "the first picture after the jump is the key picture at half";
    const std::vector<std::string> rest(got.begin() + long(before), got.end());
    // At most the 25 pictures 50 to 74 may follow. The bound also keeps std::equal within the
    // expected list.
    ASSERT_LE(rest.size(), expected.size() - 50);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin() + 50));
    dlclose(vidcore);
    GetUserCtrl()->DelUser(user);
    xcb_destroy_window(conn, window);
    xcb_disconnect(conn);
}

// What the display shows, as FFmpeg's sums; the display callback takes the
// place of the session's own, which only serves captures.
std::vector<std::string> g_shown;
// Guards g_shown, which has no condition variable: tests poll it and take this lock for each look.
std::mutex g_shownLock;

// Does for displayed pictures what OnDecode does for decoded ones, with the same plane swap, so
// the sums compare with the same list. Display order is what matters in reverse, where a GOP has
// to be decoded forwards before it can be shown backwards.
void OnDisplay(int, char* data, int size, int width, int height, int, int type, int)
{
    if (type != 3 || size != width * height * 3 / 2) {
        return;
    }
    size_t y = size_t(width) * height, c = y / 4;
    Bytes i420(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + y);
    i420.insert(i420.end(), data + y + c, data + y + 2 * c);
    i420.insert(i420.end(), data + y, data + y + c);
    std::lock_guard<std::mutex> g(g_shownLock);
    g_shown.push_back(Md5Hex(i420.data(), i420.size()));
}

// A reverse playback by name on a window: the device sends the recording's
// GOPs the last first, and the player shows each GOP's pictures from its
// last to its first, FFmpeg's pictures all of them.
TEST(VodPlayer, AReversePlaybackShowsEachGopLastToFirst)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(VidcorePath().c_str()));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    auto src = std::make_shared<simdev::PlaybackSource>();
    src->data.assign(rec.begin() + 40, rec.end());
    src->groups = simdev::ScanGroups(src->data);
    ASSERT_EQ(src->groups.size(), expected.size());
    // Key pictures at 0 and 50: pictures 74 down to 50, then 49 down to 0.
    std::vector<std::string> want(expected.rbegin(), expected.rbegin() + 25);
    // The 25 pictures of the last GOP and the 50 of the first make 75, so the whole is the
    // recording's list reversed; it is built in two parts to follow the GOPs as the device sends
    // them.
    want.insert(want.end(), expected.rbegin() + 25, expected.rend());

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(0, xcb_connection_has_error(conn));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 704, 576, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn, window);
    xcb_flush(conn);

    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    simdev::Device dev(o);
    const Bytes header(rec.begin(), rec.begin() + 40);
    // Reverse playback is opened with 0x30123 where the forward tests use 0x30101, and the rule
    // has to carry the same command as the request below.
    dev.GetScript().Add(simdev::PlaybackRule(0x30123, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
    // The last argument makes the source run backwards, GOP by GOP. The pictures inside a GOP
    // still arrive in decoding order, and turning them round is the player's work.
    dev.GetScript().Add(simdev::PlaybackOnStart(src, rec.size() / 2, true));
    dev.GetScript().Add(simdev::SilentCommand(0x30109));
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    {
        std::lock_guard<std::mutex> g(g_shownLock);
        g_shown.clear();
    }
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto setDisplay = reinterpret_cast<int (*)(int, VCX_DisplayCallBack)>(dlsym(vidcore, "Vcx_SetDisplayCallBack"));
    ASSERT_NE(nullptr, setDisplay);

    CNetVODEngine* engine = GetNetVODEngineInstance();
    ASSERT_EQ(engine->Init(), 0);
    VOD_REQUEST r{};
    r.dwType = 1;
    r.dwCommand = 0x30123;
    r.lUserID = user;
    std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", "ch01_0001.mp4");
    r.struWnd.hWnd = window;
    int32_t h = -1;
    ASSERT_EQ(engine->PlayBackStart(&r, &h), 0) << GetLastErrorNumber();
    int32_t port = -1;
    ASSERT_EQ(engine->GetPlayBackPlayerIndex(h, &port), 0);
    // In place before PlayStart, because the final check wants the complete list and one unseen
    // picture at the beginning would fail it.
    ASSERT_EQ(setDisplay(port, &OnDisplay), 1);
    ASSERT_EQ(engine->PlayStart(h, 0, nullptr), 0);
    EXPECT_TRUE(usertest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> g(g_shownLock);
            return g_shown.size() >= want.size();
        },
        30000));
    // p starts at 1 here, the opposite of the forward tests, because 0 is the awaited value and an
    // untouched variable must not look like success.
    EXPECT_TRUE(usertest::WaitUntil([&] { uint32_t p = 1; return engine->GetPlayPos(h, &p) == 0 && p == 0; }, 30000))
        << "a finished reverse playback reads 0";
    EXPECT_EQ(engine->StopPlayBack(h), 0);
    {
        std::lock_guard<std::mutex> g(g_shownLock);
        // Whole lists are compared, with no allowance for a held-back picture: one that is
        // repeated, skipped or out of place fails the test.
        EXPECT_TRUE(g_shown == want) << g_shown.size() << " pictures shown";
    }
    dlclose(vidcore);
    GetUserCtrl()->DelUser(user);
    xcb_destroy_window(conn, window);
    xcb_disconnect(conn);
}


// A forward playback turned round in its first GOP: the device sends that GOP
// again from its key picture, and the player shows the pictures up to where
// it stood, from there back to the key picture.
TEST(VodPlayer, ADirectionChangeShowsTheGopBackFromWhereItStood)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(VidcorePath().c_str()));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    auto src = std::make_shared<simdev::PlaybackSource>();
    src->data.assign(rec.begin() + 40, rec.end());
    src->groups = simdev::ScanGroups(src->data);
    ASSERT_EQ(src->groups.size(), expected.size());

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(0, xcb_connection_has_error(conn));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t window = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 704, 576, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn, window);
    xcb_flush(conn);

    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    simdev::Device dev(o);
    const Bytes header(rec.begin(), rec.begin() + 40);
    dev.GetScript().Add(simdev::StreamPauseCommand(0x30107, true));
    dev.GetScript().Add(simdev::StreamPauseCommand(0x30108, false));
    for (const simdev::Rule& r : simdev::PlaybackControlCommands()) {
        dev.GetScript().Add(r);
    }
    dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
    // Slow enough that the first GOP, 50 pictures long, is still playing when ten pictures have
    // been shown and the direction is changed.
    dev.GetScript().Add(simdev::PlaybackOnStart(src, rec.size() / 6));
    dev.GetScript().Add(simdev::SilentCommand(0x30109));
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    {
        std::lock_guard<std::mutex> g(g_shownLock);
        g_shown.clear();
    }
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto setDisplay = reinterpret_cast<int (*)(int, VCX_DisplayCallBack)>(dlsym(vidcore, "Vcx_SetDisplayCallBack"));
    ASSERT_NE(nullptr, setDisplay);
    CNetVODEngine* engine = GetNetVODEngineInstance();
    ASSERT_EQ(engine->Init(), 0);
    VOD_REQUEST r{};
    r.dwType = 1;
    r.dwCommand = 0x30101;
    r.lUserID = user;
    std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", "ch01_0001.mp4");
    r.struWnd.hWnd = window;
    int32_t h = -1;
    ASSERT_EQ(engine->PlayBackStart(&r, &h), 0) << GetLastErrorNumber();
    int32_t port = -1;
    ASSERT_EQ(engine->GetPlayBackPlayerIndex(h, &port), 0);
    ASSERT_EQ(setDisplay(port, &OnDisplay), 1);
    ASSERT_EQ(engine->PlayStart(h, 0, nullptr), 0);
    auto count = [] {
        std::lock_guard<std::mutex> g(g_shownLock);
        return g_shown.size();
    };
    // Ten pictures give the forward run a length that can be told from chance, and the check on
    // turn below relies on it.
    ASSERT_TRUE(usertest::WaitUntil([&] { return count() >= 10; }, 30000));
    ASSERT_EQ(engine->PlayReverse(h, nullptr), 0) << GetLastErrorNumber();
    // The pictures shown, as their numbers in the recording (-1: none of FFmpeg's).
    auto numbers = [&] {
        std::lock_guard<std::mutex> g(g_shownLock);
        std::vector<int> out;
        for (const std::string& m : g_shown) {
            auto it = std::find(expected.begin(), expected.end(), m);
            out.push_back(it == expected.end() ? -1 : int(it - expected.begin()));
        }
        return out;
    };
    EXPECT_TRUE(usertest::WaitUntil(
        [&] {
            std::vector<int> n = numbers();
            // Picture 0 is also the very first one shown, so a last number of 0 alone would be
            // true at the start; the size shows that the forward part is over.
            return n.size() > 10 && n.back() == 0;
        },
        30000));
    EXPECT_EQ(engine->StopPlayBack(h), 0);
    const std::vector<int> n = numbers();
    std::string seen;
    for (int v : n) {
        seen += std::to_string(v) + " ";
    }
    // Finds the first place where the numbers stop rising by 1. For 0 to 11 followed by 11, 10 and
    // on down to 0, turn is 12 and stood is 11.
    size_t turn = 1;
    while (turn < n.size() && n[turn] == n[turn - 1] + 1) {
        ++turn;
    }
    // With nothing shown turn stays at 1 and the test ends here, before n[0] and n[turn] are read.
    ASSERT_GE(turn, 10u) << seen;
    ASSERT_LT(turn, n.size()) << seen;
    EXPECT_EQ(n[0], 0) << seen;
    const int stood = n[turn - 1];
    // The picture on screen at the change may be shown once more or not: after 11, both 11 and 10
    // are right.
    EXPECT_TRUE(n[turn] == stood || n[turn] == stood - 1) << "back from where it stood: " << seen;
    for (size_t i = turn + 1; i < n.size(); ++i) {
        EXPECT_EQ(n[i], n[i - 1] - 1) << i << ": " << seen;
    }
    // Needed besides the loop, which would accept -1, a picture unknown to FFmpeg, straight after
    // 0. Falling by 1 each time and ending at 0 rules that out.
    EXPECT_EQ(n.back(), 0) << seen;
    dlclose(vidcore);
    GetUserCtrl()->DelUser(user);
    xcb_destroy_window(conn, window);
    xcb_disconnect(conn);
}

// Counts what the data callback receives during a conversion, without keeping it; the content is
// checked through the save file. Type 1 blocks are headers, and the sizes of the others are added
// up.
struct Outputs {
    std::mutex lock;
    size_t headers = 0;
    size_t bytes = 0;
    static void Plain(int32_t, uint32_t type, uint8_t*, uint32_t n, uintptr_t user)
    {
        auto* o = reinterpret_cast<Outputs*>(user);
        std::lock_guard<std::mutex> g(o->lock);
        if (type == 1) {
            ++o->headers;
        } else {
            o->bytes += n;
        }
    }
};

// With a convert type the save file holds Remuxlib's output: its header, then
// the program or transport stream. Each header the converter makes starts the
// file again, so a stream that begins afresh leaves one whole recording, which
// Vidcore plays to FFmpeg's pictures.
TEST(VodPlayer, ConvertedSaveFilesStartAgainAtEachHeaderAndPlayInVidcore)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(VidcorePath().c_str()));
    ASSERT_EQ(0, GetGlobalCtrl()->SetRemuxlibPath((std::string(std::getenv("SUITE_BIN_DIR")) + "/libRemuxlib.so").c_str()));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    const Bytes header(rec.begin(), rec.begin() + 40);
    const Bytes body(rec.begin() + 40, rec.end());
    // The saved files are played by Vidcore directly, with no engine session in between, so the
    // test fetches the whole set of player calls itself.
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto sym = [&](const char* name) { return dlsym(vidcore, name); };
    auto getPort = reinterpret_cast<int (*)(int*)>(sym("Vcx_GetPort"));
    auto freePort = reinterpret_cast<int (*)(int)>(sym("Vcx_FreePort"));
    auto openFile = reinterpret_cast<int (*)(int, const char*)>(sym("Vcx_OpenFile"));
    auto closeFile = reinterpret_cast<int (*)(int)>(sym("Vcx_CloseFile"));
    auto play = reinterpret_cast<int (*)(int, HWND)>(sym("Vcx_Play"));
    auto stop = reinterpret_cast<int (*)(int)>(sym("Vcx_Stop"));
    auto setDec = reinterpret_cast<int (*)(int, VCX_DecCallBack)>(sym("Vcx_SetDecCallBack"));
    // dlsym gives null for a name the library does not export; one check covers all seven before
    // the first is called.
    ASSERT_TRUE(getPort && freePort && openFile && closeFile && play && stop && setDec);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/flk-vodconv-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    CNetVODEngine* engine = GetNetVODEngineInstance();
    // Each convert type with the value expected in byte 8 of the saved file's header: type 1 gives
    // 2 and type 2 gives 3.
    const struct {
        uint32_t type;
        uint8_t systemFormat;
    } cases[] = {{1, 2}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("convert type " + std::to_string(c.type));
        simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
        simdev::Device dev(o);
        // The recording, then the device starts it again behind a new header.
        Bytes messages = simdev::DataMessages(body, 8192, false);
        // A second header between two copies of the body. The first copy is built with false and
        // the second with true, as the single-copy tests do for their only one, so the stream ends
        // after the second copy.
        simdev::Append(messages, simdev::HeaderMessage(header, 1, 2));
        simdev::Append(messages, simdev::DataMessages(body, 8192, true));
        dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
        // No rate is passed, unlike in the window tests: the stream goes to a file, and no player
        // has to keep up with it.
        dev.GetScript().Add(simdev::StreamOnStart(messages));
        dev.GetScript().Add(simdev::SilentCommand(0x30109));
        const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
        ASSERT_GE(user, 0);
        VOD_REQUEST r{};
        r.dwType = 3;
        r.dwCommand = 0x30101;
        r.lUserID = user;
        std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", "ch01_0001.mp4");
        // Each start takes the engine and its stop gives it back.
        ASSERT_EQ(engine->Init(), 0);
        int32_t h = -1;
        ASSERT_EQ(engine->PlayBackStart(&r, &h), 0) << GetLastErrorNumber();
        const std::string path = std::string(dir) + "/conv" + std::to_string(c.type);
        ASSERT_EQ(engine->PlayBackSaveData(h, path.c_str()), 0);
        // An unknown type is refused with error 17, and the valid call after it shows that the
        // refusal leaves the session usable.
        EXPECT_EQ(engine->SetConvertType(h, 4), -1);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
        ASSERT_EQ(engine->SetConvertType(h, c.type), 0) << GetLastErrorNumber();
        Outputs outputs;
        ASSERT_EQ(engine->SetPlayDataCallBack(h, &Outputs::Plain, reinterpret_cast<uintptr_t>(&outputs)), 0);
        ASSERT_EQ(engine->PlayStart(h, 0, nullptr), 0);
        // Even the type already in force is refused once the stream runs, with error 12 and not
        // 17, so the two refusals can be told apart.
        EXPECT_EQ(engine->SetConvertType(h, c.type), -1) << "only before the start";
        EXPECT_EQ(GetLastErrorNumber(), 12u);
        EXPECT_TRUE(usertest::WaitUntil([&] { uint32_t p = 0; return engine->GetPlayPos(h, &p) == 0 && p == 100; },
                                        30000));
        EXPECT_EQ(engine->StopPlayBack(h), 0);
        GetUserCtrl()->DelUser(user);
        {
            std::lock_guard<std::mutex> g(outputs.lock);
            // Made at the start from the open answer's header and again at message 19.
            EXPECT_GE(outputs.headers, 2u);
            EXPECT_GT(outputs.bytes, 0u);
        }
        // Read only after the stop, when the session no longer writes to it.
        const Bytes file = ReadAll(path);
        // More than a bare 40-byte header is needed, and the fatal check also covers the fixed
        // offsets read below.
        ASSERT_GT(file.size(), 40u);
        EXPECT_EQ(0, std::memcmp(file.data(), "ZQWB", 4));
        EXPECT_EQ(file[8], c.systemFormat);
        size_t headers = 0;
        // Searches at every byte offset, since a second header could lie anywhere in an appended
        // file. Writing the bound as at + 4 <= size avoids an unsigned subtraction that would wrap
        // for a short file.
        for (size_t at = 0; at + 4 <= file.size(); ++at) {
            headers += std::memcmp(&file[at], "ZQWB", 4) == 0 ? 1 : 0;
        }
        EXPECT_EQ(headers, 1u) << "the second header started the file again";

        {
            // The collector still holds the sums of the previous convert type in the second round.
            std::lock_guard<std::mutex> g(g_pictures.lock);
            g_pictures.md5.clear();
        }
        int port = -1;
        ASSERT_EQ(getPort(&port), 1);
        ASSERT_EQ(setDec(port, &OnDecode), 1);
        ASSERT_EQ(openFile(port, path.c_str()), 1);
        // No window is given; the pictures are judged through the decode callback alone.
        ASSERT_EQ(play(port, 0), 1);
        {
            std::unique_lock<std::mutex> g(g_pictures.lock);
            g_pictures.cv.wait_for(g, std::chrono::seconds(30),
                                   [&] { return g_pictures.md5.size() >= expected.size(); });
        }
        // The player is taken down in the reverse order of its setup, and before the collector is
        // locked for the checks, so that a callback still under way can get the lock.
        stop(port);
        closeFile(port);
        freePort(port);
        std::lock_guard<std::mutex> g(g_pictures.lock);
        ASSERT_GE(g_pictures.md5.size(), expected.size() - 1);
        ASSERT_LE(g_pictures.md5.size(), expected.size());
        EXPECT_TRUE(std::equal(g_pictures.md5.begin(), g_pictures.md5.end(), expected.begin()));
    }
    // Pointers obtained through dlsym must not be called after this, so it stays behind the loop.
    dlclose(vidcore);
    std::string rm = "rm -rf '" + std::string(dir) + "'";
    EXPECT_EQ(std::system(rm.c_str()), 0);
}


// Convert type 3 hands the data callback Remuxlib's RTP: the header, its codec
// record, then one packet a block. The blocks carry no length, so neither a
// save file of them nor Vcx_OpenFile can tell one packet from the next; a
// client that takes them one by one plays them in Vidcore's RTP stream path
// (the header marked as RTP, one packet an input) to FFmpeg's pictures.
struct Packets {
    // Guards all the fields below, which the callback fills while the playback runs.
    std::mutex lock;
    Bytes header;
    std::vector<Bytes> rtp;
    // Blocks that are neither a header nor RTP. The codec record is expected to be the only one,
    // so a malformed packet raises this count and is not lost unnoticed.
    size_t other = 0;
    static void Plain(int32_t, uint32_t type, uint8_t* b, uint32_t n, uintptr_t user)
    {
        auto* p = reinterpret_cast<Packets*>(user);
        std::lock_guard<std::mutex> g(p->lock);
        if (type == 1) {
            p->header.assign(b, b + n);
        } else if (n >= 12 && (b[0] & 0xC0) == 0x80) {
            // One entry a block keeps the packet boundaries, which the bytes themselves do not
            // record.
            p->rtp.emplace_back(b, b + n);
        } else {
            ++p->other;
        }
    }
};

TEST(VodPlayer, ConvertTypeThreeGivesRtpThatPlaysInVidcoresRtpPath)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetVidcorePath(VidcorePath().c_str()));
    ASSERT_EQ(0, GetGlobalCtrl()->SetRemuxlibPath((std::string(std::getenv("SUITE_BIN_DIR")) + "/libRemuxlib.so").c_str()));
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    ASSERT_EQ(75u, expected.size());
    const Bytes header(rec.begin(), rec.begin() + 40);
    const Bytes body(rec.begin() + 40, rec.end());
    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    simdev::Device dev(o);
    dev.GetScript().Add(simdev::PlaybackRule(0x30101, {}, simdev::NameAnswer(uint32_t(rec.size()), header, 0)));
    dev.GetScript().Add(simdev::StreamOnStart(simdev::DataMessages(body, 8192, true)));
    dev.GetScript().Add(simdev::SilentCommand(0x30109));
    const int32_t user = usertest::LoginUser("127.0.0.2", dev.TcpPort());
    ASSERT_GE(user, 0);
    CNetVODEngine* engine = GetNetVODEngineInstance();
    ASSERT_EQ(engine->Init(), 0);
    VOD_REQUEST r{};
    r.dwType = 3;
    r.dwCommand = 0x30101;
    r.lUserID = user;
    std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", "ch01_0001.mp4");
    int32_t h = -1;
    ASSERT_EQ(engine->PlayBackStart(&r, &h), 0) << GetLastErrorNumber();
    // The type has to be set between the open and PlayStart, as a change after the start is
    // refused.
    ASSERT_EQ(engine->SetConvertType(h, 3), 0) << GetLastErrorNumber();
    Packets packets;
    ASSERT_EQ(engine->SetPlayDataCallBack(h, &Packets::Plain, reinterpret_cast<uintptr_t>(&packets)), 0);
    ASSERT_EQ(engine->PlayStart(h, 0, nullptr), 0);
    EXPECT_TRUE(usertest::WaitUntil([&] { uint32_t p = 0; return engine->GetPlayPos(h, &p) == 0 && p == 100; }, 30000));
    EXPECT_EQ(engine->StopPlayBack(h), 0);
    GetUserCtrl()->DelUser(user);

    // Held to the end of the test; the playback is stopped by now, so no callback competes for it.
    // The locks on the picture collector further down are separate and are named p to avoid hiding
    // this one.
    std::lock_guard<std::mutex> g(packets.lock);
    ASSERT_EQ(packets.header.size(), 40u);
    // A picture takes at least one packet and the larger ones several, so there must be more
    // packets than pictures.
    ASSERT_GT(packets.rtp.size(), expected.size());
    EXPECT_EQ(packets.other, 1u) << "the codec record, once";
    {
        std::lock_guard<std::mutex> p(g_pictures.lock);
        g_pictures.md5.clear();
    }
    // Changes a copy, so that the header as the converter gave it stays intact in packets.
    Bytes rtpHeader = packets.header;
    // Byte 8 is the same field the save file test reads as 2 or 3; 4 marks the stream as RTP for
    // the player.
    rtpHeader[8] = 4;
    rtpHeader[9] = 0;
    void* vidcore = dlopen(VidcorePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, vidcore) << dlerror();
    auto sym = [&](const char* name) { return dlsym(vidcore, name); };
    auto getPort = reinterpret_cast<int (*)(int*)>(sym("Vcx_GetPort"));
    auto freePort = reinterpret_cast<int (*)(int)>(sym("Vcx_FreePort"));
    auto openMode = reinterpret_cast<int (*)(int, int)>(sym("Vcx_SetStreamOpenMode"));
    auto openStream = reinterpret_cast<int (*)(int, const char*, unsigned, unsigned)>(sym("Vcx_OpenStream"));
    auto input = reinterpret_cast<int (*)(int, const char*, unsigned)>(sym("Vcx_InputData"));
    auto lastError = reinterpret_cast<int (*)(int)>(sym("Vcx_GetLastError"));
    auto closeStream = reinterpret_cast<int (*)(int)>(sym("Vcx_CloseStream"));
    auto play = reinterpret_cast<int (*)(int, HWND)>(sym("Vcx_Play"));
    auto stop = reinterpret_cast<int (*)(int)>(sym("Vcx_Stop"));
    auto setDec = reinterpret_cast<int (*)(int, VCX_DecCallBack)>(sym("Vcx_SetDecCallBack"));
    ASSERT_TRUE(getPort && freePort && openMode && openStream && input && lastError && closeStream && play && stop &&
                setDec);
    int port = -1;
    ASSERT_EQ(getPort(&port), 1);
    // The mode and the decode callback are set before the stream is opened and fed, so that they
    // apply from the first packet.
    ASSERT_EQ(openMode(port, 1), 1);
    ASSERT_EQ(setDec(port, &OnDecode), 1);
    ASSERT_EQ(openStream(port, reinterpret_cast<const char*>(rtpHeader.data()), 40, 1 << 20), 1) << lastError(port);
    ASSERT_EQ(play(port, 0), 1) << lastError(port);
    for (const Bytes& pkt : packets.rtp) {
        int tries = 0;
        // A refused packet is offered again, not skipped, because a gap would spoil the pictures
        // that depend on it. Only error 11 is worth a retry and anything else ends the test. With
        // 2 ms between tries, the limit of 3000 allows about 6 seconds a packet.
        while (input(port, reinterpret_cast<const char*>(pkt.data()), unsigned(pkt.size())) != 1) {
            ASSERT_EQ(lastError(port), 11);
            ASSERT_LT(++tries, 3000);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_EQ(input(port, nullptr, 0xFFFFFFFFu), 1);
    {
        // The inner scope releases the collector before stop is called, so that the player's
        // callbacks can finish.
        std::unique_lock<std::mutex> p(g_pictures.lock);
        g_pictures.cv.wait_for(p, std::chrono::seconds(30), [&] { return g_pictures.md5.size() >= expected.size(); });
    }
    stop(port);
    closeStream(port);
    freePort(port);
    dlclose(vidcore);
    std::lock_guard<std::mutex> p(g_pictures.lock);
    // The last picture may wait for a packet that follows it.
    ASSERT_GE(g_pictures.md5.size(), expected.size() - 1);
    ASSERT_LE(g_pictures.md5.size(), expected.size());
    EXPECT_TRUE(std::equal(g_pictures.md5.begin(), g_pictures.md5.end(), expected.begin()));
}

} // namespace
