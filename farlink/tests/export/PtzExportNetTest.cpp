// The PTZ exports against the simulated device on 127.0.0.2: each body as the
// device receives it, the rules of old devices and of the extended capability,
// the forms that travel on a live view's own link, and the two read-outs.
#include <cstdlib>
#include <fstream>
#include <memory>

#include "ExportTestSupport.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// The rule matches its command in whatever session it arrives, because a test cannot know in
// advance which session the login will be given.
simdev::Rule Answer(uint32_t command, const simdev::ReplySpec& reply)
{
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = reply;
    return r;
}

// Builds a body of 32-bit words in network order, so Be({1, 21}) is 00 00 00 01 00 00 00 15.
// Negative fields have to be cast first: uint32_t(-30) goes out as FF FF FF E2.
Bytes Be(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words) {
        b.push_back(uint8_t(w >> 24));
        b.push_back(uint8_t(w >> 16));
        b.push_back(uint8_t(w >> 8));
        b.push_back(uint8_t(w));
    }
    return b;
}

// An old device (software version below the PTZ change) without the extended
// capability, and a newer one whose login information sets bit 0x10 of byte 73.
simdev::DeviceOptions OldDevice()
{
    simdev::DeviceOptions o = ProfileOptions("old");
    o.maxConnections = 1024;
    return o;
}

simdev::DeviceOptions ExtendedDevice()
{
    // The 16 of the last profile line is decimal for the bit 0x10. Without that line the device
    // would not report the capability, and the lifted limits could not be tested.
    simdev::DeviceOptions o = Options("base challenge\nbody-length 84\nbyte 78 16\n" + std::string(kAccount));
    o.maxConnections = 1024;
    return o;
}

// These commands need no reply body, so one status rule each is enough. The route read-out 0x30210
// and the protocol list 0x111080 return data, and their tests add their own rules.
const uint32_t kCommands[] = {0x30200, 0x30201, 0x30203, 0x30290, 0x30601};

void AnswerAll(simdev::Device& dev)
{
    for (uint32_t c : kCommands) {
        dev.GetScript().Add(Answer(c, simdev::ReplySpec::Status(1)));
    }
}

// The body of the latest request of a command, once there are n of them.
Bytes LastBody(simdev::Device& dev, uint32_t command, size_t n)
{
    std::vector<simdev::Request> got = WaitRequestsFor(dev, command, n);
    // Takes the n-th request and not simply the newest, so the body belongs to the call being
    // checked. If the wait ends with fewer than n, the empty result fails the comparison, since
    // each case that sends expects a non-empty body.
    return got.size() >= n ? got[n - 1].body : Bytes{};
}

// Counts what is recorded at this moment, without waiting. It gives the baseline before a call and
// shows afterwards that a refused call added nothing.
size_t Count(simdev::Device& dev, uint32_t command) { return RequestsFor(dev, command).size(); }

class PtzExport : public Started {
protected:
    int32_t Login(simdev::Device& dev) { return FLK_Login_V30("127.0.0.2", dev.TcpPort(), kUser, kPassword, nullptr); }
};

// One row of a table for RunCases. A refused row names its command too, because the request count
// of that command is what must stay the same.
struct Case {
    const char* name;
    std::function<int32_t(int32_t user)> call;
    uint32_t command;
    Bytes body;      // empty with error: nothing is sent
    uint32_t error;  // 0: sent
};

// Runs the rows in order on one login. Counts are taken per row and not from zero, since most rows
// share command 0x30200 and its requests pile up on the same device.
void RunCases(simdev::Device& dev, int32_t user, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Count(dev, c.command);
        const int32_t result = c.call(user);
        if (c.error != 0) {
            EXPECT_EQ(FALSE, result);
            EXPECT_EQ(c.error, FLK_GetLastError());
            EXPECT_EQ(before, Count(dev, c.command));
            continue;
        }
        EXPECT_EQ(TRUE, result) << FLK_GetLastError();
        // A success must also reset the error: the row after a refused one would otherwise still
        // read 17 here.
        EXPECT_EQ(0u, FLK_GetLastError());
        // With `before` requests already recorded, this call's own is number before + 1. The first
        // row finds 0 and reads the first request, the second finds 1 and reads the second.
        EXPECT_EQ(c.body, LastBody(dev, c.command, before + 1));
    }
}

TEST_F(PtzExport, TheUserAndChannelFormsOnAnOldDeviceWithoutTheExtendedCapability)
{
    simdev::Device dev(OldDevice());
    AnswerAll(dev);
    // The step of 3 gives 128 different byte values (entry 85 is 256, stored as 0), so a shifted,
    // swapped or missing byte in the route read-out shows up.
    Bytes cruise(128);
    for (size_t i = 0; i < cruise.size(); ++i) {
        cruise[i] = uint8_t(3 * i + 1);
    }
    simdev::Rule route = Answer(0x30210, simdev::ReplySpec::Status(1, cruise));
    dev.GetScript().Add(route);
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    // Static, so that the lambdas of the table can use it without a capture. The literal ends in a
    // zero byte that is not part of the code, which is why the calls pass length 3.
    static char code[] = "\x01\x02\xA0";
    // The negative third field checks that a sign survives the conversion to a 32-bit word on the
    // wire.
    static FLK_POINT_FRAME frame = {10, 20, -30, 40, 1};
    // A stop sends the complement of the command: ~21 is 0xFFFFFFEA. A cruise body is two words,
    // channel and command, then a byte each for route and point and a 16-bit value. For command 30
    // the three are lowered by 1, so 1, 1, 257 become 0, 0, 256, and 256 goes out as 0; 258 is
    // still 257 after that and is refused. Command 31 keeps 300 as 01 2C. A transparent body
    // starts with the word 2 and the channel, then the raw bytes without their count; with this
    // head of 8 bytes, 0xFFFFFFF8 would wrap to 0.
    RunCases(dev, user, {
        {"direction stop: the complement", [](int32_t u) { return FLK_PTZControl_Other(u, 1, 21, 1); }, 0x30200,
         Be({1, 0xFFFFFFEA}), 0},
        {"direction start", [](int32_t u) { return FLK_PTZControl_Other(u, 1, 21, 0); }, 0x30200, Be({1, 21}), 0},
        {"with speed, stop", [](int32_t u) { return FLK_PTZControlWithSpeed_Other(u, 2, 11, 1, 5); }, 0x30203,
         Be({2, ~11u, 5}), 0},
        {"track", [](int32_t u) { return FLK_PTZTrack_Other(u, 1, 36); }, 0x30200, Be({1, 36}), 0},
        {"preset", [](int32_t u) { return FLK_PTZPreset_Other(u, 1, 8, 5); }, 0x30200, Be({1, 8, 5}), 0},
        {"preset command above 255 without the capability",
         [](int32_t u) { return FLK_PTZPreset_Other(u, 1, 300, 5); }, 0x30200, {}, 17},
        {"cruise 30, 257: route, point and value minus 1, 256 sent as 0",
         [](int32_t u) { return FLK_PTZCruise_Other(u, 1, 30, 1, 1, 257); }, 0x30200,
         Bytes{0, 0, 0, 1, 0, 0, 0, 30, 0, 0, 0, 0}, 0},
        {"cruise 30, 258", [](int32_t u) { return FLK_PTZCruise_Other(u, 1, 30, 1, 1, 258); }, 0x30200, {}, 17},
        {"cruise 33, 257: not lowered, above 256", [](int32_t u) { return FLK_PTZCruise_Other(u, 1, 33, 1, 1, 257); },
         0x30200, {}, 17},
        {"cruise 31, 300 unchanged", [](int32_t u) { return FLK_PTZCruise_Other(u, 1, 31, 2, 3, 300); }, 0x30200,
         Bytes{0, 0, 0, 1, 0, 0, 0, 31, 1, 2, 0x01, 0x2C}, 0},
        {"cruise on channel -1", [](int32_t u) { return FLK_PTZCruise_Other(u, -1, 31, 2, 3, 1); }, 0x30200, {}, 17},
        {"transparent", [](int32_t u) { return FLK_TransPTZ_Other(u, 1, code, 3); }, 0x30601,
         Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0x01, 0x02, 0xA0}, 0},
        {"transparent, null buffer", [](int32_t u) { return FLK_TransPTZ_Other(u, 1, nullptr, 3); }, 0x30601, {}, 17},
        {"transparent, channel -1", [](int32_t u) { return FLK_TransPTZ_Other(u, -1, code, 3); }, 0x30601, {}, 17},
        // The length with its head would not fit 32 bits: refused before anything is read.
        {"transparent, length 0xFFFFFFF8", [](int32_t u) { return FLK_TransPTZ_Other(u, 1, code, 0xFFFFFFF8u); },
         0x30601, {}, 17},
        {"zoom into a rectangle", [](int32_t u) { return FLK_PTZSelZoomIn_EX(u, 1, &frame); }, 0x30290,
         Be({1, 10, 20, uint32_t(-30), 40, 1}), 0},
        {"zoom, null rectangle", [](int32_t u) { return FLK_PTZSelZoomIn_EX(u, 1, nullptr); }, 0x30290, {}, 17},
        {"get control", [](int32_t u) { return FLK_GetPTZCtrl_Other(u, 3); }, 0x30201, Be({3}), 0},
    });
    // The route read-out: channel and route, the reply straight into the output.
    uint8_t out[128];
    // A negative route, a negative channel and a null output are each refused with 17.
    EXPECT_EQ(FALSE, FLK_GetPTZCruise(user, 1, -1, out));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetPTZCruise(user, -1, 1, out));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_GetPTZCruise(user, 1, 1, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
    // None of the three refusals reached the device, so the request read below as number 1 is that
    // of the valid call.
    EXPECT_EQ(0u, Count(dev, 0x30210));
    std::memset(out, 0, sizeof out);
    // Channel 4 and route 2 are sent as they are; the route is not lowered by 1 here, as it is for
    // cruise command 30.
    EXPECT_EQ(TRUE, FLK_GetPTZCruise(user, 4, 2, out)) << FLK_GetLastError();
    EXPECT_EQ(Be({4, 2}), LastBody(dev, 0x30210, 1));
    EXPECT_EQ(cruise, Bytes(out, out + sizeof out));
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    // The user index is dead after the logout. The test asks for a failure with some error and
    // leaves the exact code open.
    EXPECT_EQ(FALSE, FLK_PTZControl_Other(user, 1, 21, 0));
    EXPECT_NE(0u, FLK_GetLastError());
}

// Repeats two inputs of the old device's table to show the difference. Preset command 300, refused
// there, is sent as a full word. Cruise 30 with 1, 1, 257 is no longer lowered: route and point
// stay 1 and the value goes out as 01 01, which is 257.
TEST_F(PtzExport, TheExtendedCapabilityLiftsThePresetAndCruiseLimits)
{
    simdev::Device dev(ExtendedDevice());
    AnswerAll(dev);
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    RunCases(dev, user, {
        {"preset command 300", [](int32_t u) { return FLK_PTZPreset_Other(u, 1, 300, 5); }, 0x30200,
         Be({1, 300, 5}), 0},
        {"cruise 30, 257 as it is", [](int32_t u) { return FLK_PTZCruise_Other(u, 1, 30, 1, 1, 257); }, 0x30200,
         Bytes{0, 0, 0, 1, 0, 0, 0, 30, 1, 1, 0x01, 0x01}, 0},
    });
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

// The protocol list: the device's reply converted, a wrong length refused, and
// the built-in list when the device cannot answer.
TEST_F(PtzExport, TheProtocolListFromTheDeviceOrBuiltIn)
{
    // The reply is a size word, 200 entries of 20 bytes (a type word and 16 bytes of name) and a
    // count word: 4 + 200 * 20 = 4004 is the offset of the count. Entry 0 starts at 4 and entry 1
    // at 24.
    Bytes reply(4008, 0);
    simdev::PutBe32(&reply[0], 4008);
    simdev::PutBe32(&reply[4], 7);
    std::memcpy(&reply[8], "PELCO_D", 7);
    simdev::PutBe32(&reply[24], 0x01020304);
    // This name fills all 16 bytes and leaves no room for a terminating zero, so it is compared
    // below with memcmp and not as a string.
    std::memcpy(&reply[28], "SIXTEEN_CHARS_XY", 16);
    simdev::PutBe32(&reply[4004], 2);
    // The short reply still claims 4008 in its size word but is cut to 4000 bytes, and gives error
    // 6. Status 13 is no failure for the caller: the call returns TRUE with error 0 and fills in
    // the built-in list.
    struct {
        const char* name;
        simdev::ReplySpec reply;
        int32_t result;
        uint32_t error;
    } cases[] = {
        {"the device's list", simdev::ReplySpec::Status(1, reply), TRUE, 0},
        {"a short reply", simdev::ReplySpec::Status(1, Bytes(reply.begin(), reply.begin() + 4000)), FALSE, 6},
        {"not supported", simdev::ReplySpec::Status(13), TRUE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a device of its own, so no rule of an earlier case can answer and the
        // request count starts from zero.
        simdev::Device dev(OldDevice());
        dev.GetScript().Add(Answer(0x111080, c.reply));
        const int32_t user = Login(dev);
        ASSERT_GE(user, 0) << FLK_GetLastError();
        auto list = std::make_unique<FLK_PTZ_PROTOCOL_LIST>();
        // The fill makes a field that the call leaves untouched differ from both a real value and
        // zero.
        std::memset(list.get(), 0xEE, sizeof *list);
        EXPECT_EQ(c.result, FLK_GetPTZProtocol(user, list.get()));
        EXPECT_EQ(c.error, FLK_GetLastError());
        ASSERT_EQ(1u, Count(dev, 0x111080));
        EXPECT_TRUE(RequestsFor(dev, 0x111080)[0].body.empty());
        if (c.result == TRUE) {
            // The application's record is 4016 bytes, not the 4008 of the wire, so the size word
            // has to be set by the conversion and cannot be copied from the reply.
            EXPECT_EQ(4016u, list->dwSize);
        }
        // The case is picked by name because the built-in list also returns TRUE with error 0, but
        // with other contents.
        if (c.result == TRUE && c.error == 0 && std::string(c.name) == "the device's list") {
            EXPECT_EQ(2u, list->dwPtzNum);
            EXPECT_EQ(7u, list->struPtz[0].dwType);
            EXPECT_EQ(std::string("PELCO_D"), std::string(reinterpret_cast<char*>(list->struPtz[0].byDescribe), 7));
            EXPECT_EQ(0x01020304u, list->struPtz[1].dwType);
            EXPECT_EQ(0, std::memcmp(list->struPtz[1].byDescribe, "SIXTEEN_CHARS_XY", 16));
        }
        if (std::string(c.name) == "not supported") {
            // The built-in entries are numbered by their index, 0 to 102. Entry 103, the first one
            // past them, must be zero although the record was filled with 0xEE, so the unused tail
            // is cleared.
            EXPECT_EQ(103u, list->dwPtzNum);
            for (uint32_t i = 0; i < 103; ++i) {
                EXPECT_EQ(i, list->struPtz[i].dwType);
            }
            EXPECT_STREQ("YOULI", reinterpret_cast<char*>(list->struPtz[0].byDescribe));
            EXPECT_STREQ("CORVANTIS", reinterpret_cast<char*>(list->struPtz[76].byDescribe));
            EXPECT_STREQ("I3_Z2200", reinterpret_cast<char*>(list->struPtz[102].byDescribe));
            EXPECT_EQ(0u, list->struPtz[103].dwType);
        }
        EXPECT_EQ(TRUE, FLK_Logout_V30(user));
    }
    // The users of the loop are logged out by now, and a null output still gives 17.
    EXPECT_EQ(FALSE, FLK_GetPTZProtocol(0, nullptr));
    EXPECT_EQ(17u, FLK_GetLastError());
}

// The by-handle forms take the view's user and channel and send a command of
// their own; the _EX forms send on the live view's link.
TEST_F(PtzExport, TheHandleFormsAndTheFormsOnTheLiveViewsLink)
{
    simdev::Device dev(OldDevice());
    AnswerAll(dev);
    simdev::ReplySpec none;
    none.none = true;
    dev.GetScript().Add(Answer(0x30006, none));
    Bytes header(40, 0x11);
    // The start reply is a length word of 40, the 40 header bytes and one more byte: 4 + 40 + 1 =
    // 45.
    Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    std::copy(header.begin(), header.end(), reply.begin() + 4);
    reply[44] = 1;
    dev.GetScript().Add(Answer(0x30000, simdev::ReplySpec::Status(1, reply)));
    const int32_t user = Login(dev);
    ASSERT_GE(user, 0) << FLK_GetLastError();
    FLK_LIVE_CLIENT client;
    std::memset(&client, 0, sizeof client);
    // The handle forms take no channel argument. The bodies below carry channel 2 because the view
    // was opened on it.
    client.lChannel = 2;
    const int32_t handle = FLK_RealPlay_V30(user, &client, nullptr, nullptr, 1);
    ASSERT_GE(handle, 0) << FLK_GetLastError();
    const std::vector<simdev::Request> start = RequestsFor(dev, 0x30000);
    ASSERT_EQ(1u, start.size());
    // The single start request tells which connection belongs to the view; the table compares the
    // link of each later command with it.
    const uint64_t viewLink = start[0].conn;

    static char code[] = "\x7E\x7F";
    // The numbers follow the user forms: stop sends ~21, and cruise 30 with 2, 2, 5 goes out as 1,
    // 1, 4. A preset index is cut to its low byte on the link, so 256 becomes 0. A stop value of 2
    // is refused with 17. A transparent length of 0xFFFFFFFF plus the 8-byte head would wrap to 7,
    // and is refused as well.
    struct LinkCase {
        const char* name;
        std::function<int32_t()> call;
        uint32_t command;
        Bytes body;
        // Checked for the rows that send; in a refused row it has no effect.
        bool onViewLink;
        uint32_t error;
    } cases[] = {
        {"direction by handle", [&] { return FLK_PTZControl(handle, 21, 1); }, 0x30200, Be({2, 0xFFFFFFEA}), false, 0},
        {"preset by handle", [&] { return FLK_PTZPreset(handle, 8, 9); }, 0x30200, Be({2, 8, 9}), false, 0},
        {"direction on the link", [&] { return FLK_PTZControl_EX(handle, 21, 0); }, 0x30200, Be({2, 21}), true, 0},
        {"stop 2 on the link", [&] { return FLK_PTZControl_EX(handle, 21, 2); }, 0x30200, {}, true, 17},
        {"preset index 256 on the link is 0", [&] { return FLK_PTZPreset_EX(handle, 8, 256); }, 0x30200,
         Be({2, 8, 0}), true, 0},
        {"cruise on the link, old device", [&] { return FLK_PTZCruise_EX(handle, 30, 2, 2, 5); }, 0x30200,
         Bytes{0, 0, 0, 2, 0, 0, 0, 30, 1, 1, 0, 4}, true, 0},
        {"track on the link", [&] { return FLK_PTZTrack_EX(handle, 37); }, 0x30200, Be({2, 37}), true, 0},
        {"speed on the link", [&] { return FLK_PTZControlWithSpeed_EX(handle, 11, 1, 7); }, 0x30203,
         Be({2, ~11u, 7}), true, 0},
        {"transparent on the link", [&] { return FLK_TransPTZ_EX(handle, code, 2); }, 0x30601,
         Bytes{0, 0, 0, 2, 0, 0, 0, 2, 0x7E, 0x7F}, true, 0},
        {"transparent on the link, too long", [&] { return FLK_TransPTZ_EX(handle, code, 0xFFFFFFFFu); }, 0x30601, {},
         true, 17},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Count(dev, c.command);
        const int32_t result = c.call();
        if (c.error != 0) {
            EXPECT_EQ(FALSE, result);
            EXPECT_EQ(c.error, FLK_GetLastError());
            EXPECT_EQ(before, Count(dev, c.command));
            continue;
        }
        EXPECT_EQ(TRUE, result) << FLK_GetLastError();
        std::vector<simdev::Request> got = WaitRequestsFor(dev, c.command, before + 1);
        // Exactly one new request, so back() is this call's own. The assertion also keeps back()
        // from being used on an empty list.
        ASSERT_EQ(before + 1, got.size());
        EXPECT_EQ(c.body, got.back().body);
        // Compares two truths, so it fails both when an _EX form leaves the view's link and when a
        // by-handle form uses it.
        EXPECT_EQ(c.onViewLink, got.back().conn == viewLink);
    }
    EXPECT_EQ(TRUE, FLK_StopRealPlay(handle));
    // A closed handle: the engine's error.
    EXPECT_EQ(FALSE, FLK_PTZControl(handle, 21, 0));
    EXPECT_NE(0u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_PTZPreset_EX(handle, 8, 1));
    EXPECT_NE(0u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_Logout_V30(user));
}

}  // namespace
