// Settings of the global control and the helpers beside it: clamps, local
// configuration types, per-command time-outs, component paths, device type
// names, time checks, push heads, Base64 texts and the module registry.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "base/globalcontrol/Base64Text.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/globalcontrol/PushHead.h"
#include "base/globalcontrol/TimeCheck.h"

namespace {

// The settings live in one shared object and outlast a test, which is why the tests below put back
// what they change.
GlobalCtrl* G() { return GetGlobalCtrl(); }

// Starts from 0, so a call that writes nothing reads as no error.
uint32_t LastError()
{
    uint32_t e = 0;
    G()->GetLastError(&e);
    return e;
}

}  // namespace

// Each row sets a pair and reads it back. The setters return 0 even when they clamp, so a caller
// learns of the change only by reading.
TEST(GlobalSettings, ClampsOfConnectReceiveAndKeepAlive)
{
    struct Case {
        const char* op;
        uint32_t a, b;
        uint32_t wantA, wantB;
    };
    // Connect time is held to 300 through 75000 and its second value passes unchanged; receive
    // time has only a lower bound of 1000. The keep-alive period is held to 30000 through 120000,
    // but 0 means the default of 120000 rather than the lower bound, and a fail count of 0 becomes
    // 1.
    const Case cases[] = {
        {"connect", 100, 1, 300, 1},          {"connect", 299, 2, 300, 2},
        {"connect", 300, 3, 300, 3},          {"connect", 3000, 4, 3000, 4},
        {"connect", 75000, 5, 75000, 5},      {"connect", 75001, 6, 75000, 6},
        {"connect", 100000, 7, 75000, 7},     {"recv", 500, 0, 1000, 0},
        {"recv", 999, 0, 1000, 0},            {"recv", 1000, 0, 1000, 0},
        {"recv", 7000, 0, 7000, 0},           {"keepalive", 0, 0, 120000, 1},
        {"keepalive", 45000, 2, 45000, 2},    {"keepalive", 200000, 1, 120000, 1},
        {"keepalive", 10000, 3, 30000, 3},    {"keepalive", 30000, 1, 30000, 1},
        {"keepalive", 30001, 1, 30001, 1},    {"keepalive", 119999, 4, 119999, 4},
        {"keepalive", 120000, 0, 120000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.a) + "," + std::to_string(c.b));
        uint32_t a = 0, b = 0;
        if (std::strcmp(c.op, "connect") == 0) {
            EXPECT_EQ(0, G()->SetConnectTime(c.a, c.b));
            G()->GetConnectTime(&a, &b);
        } else if (std::strcmp(c.op, "recv") == 0) {
            // Receive has no second value: b stays 0, as the rows expect.
            EXPECT_EQ(0, G()->SetRecvTimeOut(c.a));
            a = G()->GetRecvTimeOut();
        } else {
            EXPECT_EQ(0, G()->SetKeepAlive(c.a, c.b));
            a = G()->GetKeepAlivePeriod();
            b = G()->GetKeepAliveFailCount();
        }
        EXPECT_EQ(c.wantA, a);
        EXPECT_EQ(c.wantB, b);
    }
    G()->ResetSettings();
    // ResetSettings does not touch keep-alive, so its defaults are restored separately by passing
    // zeros.
    G()->SetKeepAlive(0, 0);
}

// Sends each record through the numbered set call, checks the result and last error, then reads
// the type back. A refused record must leave the earlier value in place, which the get column
// shows.
TEST(GlobalSettings, LocalConfigurationTypes)
{
    struct Case {
        uint32_t type;
        std::vector<uint8_t> set;
        int setResult;
        uint32_t setError;                // 0: the last error is left as it was
        std::vector<uint8_t> get;         // empty: no get form
        const char* what;
    };
    const std::vector<uint8_t> key0(128, 0);
    std::vector<uint8_t> key1(128, 0);
    key1[0] = 1;
    // Packs a low and a high port, low byte first: 2000 and 1000 become D0 07 E8 03.
    auto u16 = [](uint16_t a, uint16_t b) {
        return std::vector<uint8_t>{uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
    };
    // Packs 32-bit words low byte first, so 3000001 becomes C1 C6 2D 00.
    auto u32s = [](std::initializer_list<uint32_t> v) {
        std::vector<uint8_t> out;
        for (uint32_t w : v) {
            for (int i = 0; i < 4; ++i) {
                out.push_back(uint8_t(w >> (8 * i)));
            }
        }
        return out;
    };
    // The rows run in order on shared state, so their order matters. The four time-outs read back
    // as zeros after 3000001 is refused, and as the new values only after the next row, where
    // 3000000 is still allowed. The checks after the loop rely on the values left by the last
    // accepted rows.
    const Case cases[] = {
        {0, u16(2000, 1000), -1, 17, u16(0, 0), "TCP high below low"},
        {0, u16(0, 5), -1, 17, u16(0, 0), "TCP low 0 with high set"},
        {0, u16(0, 0), 0, 0, u16(0, 0), "TCP both 0: pool off"},
        {1, u16(7, 3), -1, 17, u16(0, 0), "UDP high below low"},
        {1, u16(0, 0), 0, 0, u16(0, 0), "UDP both 0"},
        {2, u32s({9, 60}), 0, 0, u32s({9, 60}), "value and release period"},
        {3, u32s({1, 2, 3000001, 4}), -1, 17, u32s({0, 0, 0, 0}), "a time-out above 3,000,000"},
        {3, u32s({10, 20, 30, 3000000}), 0, 0, u32s({10, 20, 30, 3000000}), "four time-outs"},
        {4, {2}, -1, 17, {0}, "ability switch 2"},
        {4, {1}, 0, 0, {1}, "ability switch 1"},
        {5, {1}, 0, 0, {1}, "talk switch"},
        {9, {3}, -1, 17, {0}, "ability version 3"},
        {9, {1}, 0, 0, {1}, "ability version 1"},
        {6, key0, -1, 0, key0, "key record with a zero first word"},
        {7, {20}, 0, 0, {}, "entry count 20 becomes 100"},
        {8, {1, 2, 3, 4, 5, 0, 0, 0}, 0, 0, {1, 2, 3, 4, 5, 0, 0, 0}, "RTSP record"},
        {10, u32s({0, 0}), 0, 0, u32s({120000, 1}), "keep-alive through its clamps"},
        {10, u32s({45000, 2}), 0, 0, u32s({45000, 2}), "keep-alive as given"},
        {11, {0, 0, 0, 0}, -1, 17, {}, "unknown type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker that no row expects as an error, so an untouched last error can be told from
        // one that was cleared.
        G()->SetLastError(1234);
        std::vector<uint8_t> rec(c.set);
        // The call takes no length, so the record is padded well past its own size before it is
        // handed over.
        rec.resize(512, 0);
        EXPECT_EQ(c.setResult, G()->SetSDKLocalCfg(c.type, rec.data()));
        EXPECT_EQ(c.setError == 0 ? 1234u : c.setError, LastError());
        // The filler shows where the get call stopped writing: the byte just after the record must
        // still be 0xEE.
        std::vector<uint8_t> back(512, 0xEE);
        if (c.get.empty()) {
            EXPECT_EQ(-1, G()->GetSDKLocalCfg(c.type, back.data()));
            EXPECT_EQ(17u, LastError());
        } else {
            EXPECT_EQ(0, G()->GetSDKLocalCfg(c.type, back.data()));
            EXPECT_EQ(c.get, std::vector<uint8_t>(back.begin(), back.begin() + c.get.size()));
            EXPECT_EQ(0xEE, back[c.get.size()]) << "nothing written past the record";
        }
    }
    // An entry count of 20 was accepted with result 0 but stored as 100. Type 7 has no get form,
    // so only this getter shows it.
    EXPECT_EQ(100u, G()->GetCfgEntryCount());
    EXPECT_EQ(9u, G()->GetLocalCfgValue());
    EXPECT_EQ(60u, G()->GetMemReleasePeriod());
    EXPECT_EQ(1, G()->GetTalkAudioTypeSwitch());
    SDK_LOCAL_CONFIG cfg;
    // The single types and the whole record share their storage: switches set one by one above
    // appear here as fields.
    G()->GetSDKLocalConfig(&cfg);
    EXPECT_EQ(1, cfg.byEnableAbilityParse);
    EXPECT_EQ(1, cfg.byVoiceComMode);
    EXPECT_EQ(1, cfg.byEnableAbilityVersion);
    EXPECT_EQ(0, G()->IsTcpPortPoolEnabled());

    EXPECT_EQ(-1, G()->SetSDKLocalCfg(0, nullptr));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, G()->GetSDKLocalCfg(0, nullptr));

    // The whole record: copied first; a key record that does not decode is refused
    // as a bad argument, and the copy stays.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.byVoiceComMode = 0;
    // The whole-record call reaches the same switch as type 5, so talk goes from 1 back to 0.
    EXPECT_EQ(0, G()->SetSDKLocalConfig(&cfg));
    EXPECT_EQ(0, G()->GetTalkAudioTypeSwitch());
    cfg.byEnableAbilityParse = 1;
    // A nonzero first byte makes the call try to decode the key record, which fails here.
    cfg.byLoginKeyRecord[0] = 1;
    G()->SetLastError(0);
    EXPECT_EQ(-1, G()->SetSDKLocalConfig(&cfg));
    EXPECT_EQ(17u, LastError());
    SDK_LOCAL_CONFIG got;
    G()->GetSDKLocalConfig(&got);
    // Even after the -1 the stored record equals the refused one byte for byte, so a caller can't
    // take a failure to mean that nothing changed.
    EXPECT_EQ(0, std::memcmp(&cfg, &got, sizeof cfg));
    EXPECT_EQ(-1, G()->SetSDKLocalConfig(nullptr));

    // Puts back what the rows changed: an empty record for the switches, zero time-outs, a release
    // period of 3600 and the default keep-alive.
    std::memset(&cfg, 0, sizeof cfg);
    G()->SetSDKLocalConfig(&cfg);
    std::vector<uint8_t> zeros(16, 0);
    G()->SetSDKLocalCfg(3, zeros.data());
    G()->SetSDKLocalCfg(2, u32s({0, 3600}).data());
    G()->SetKeepAlive(0, 0);
}

TEST(GlobalSettings, CommandTimeoutsAndNetworkWaits)
{
    // Four different values, so the number returned tells which of the four time-outs a command
    // was matched to.
    const uint32_t t[4] = {1100, 2200, 3300, 4400};
    ASSERT_EQ(0, G()->SetSDKLocalCfg(3, t));
    struct Case {
        uint32_t command;
        uint32_t want;
    };
    // Neighbouring commands can fall into different groups: 0x30003 takes the first time-out and
    // 0x30004 the fourth, while 0x30102 takes the third and 0x30103 the fourth. The fourth also
    // serves commands that match no group, such as 0.
    const Case cases[] = {
        {0x30000, 1100},  {0x30003, 1100},  {0x130000, 1100}, {0x130003, 1100}, {0x111273, 1100},
        {0x30004, 4400},  {0x130004, 4400}, {0x30400, 2200},  {0x111020, 2200}, {0x30101, 3300},
        {0x30102, 3300},  {0x30123, 3300},  {0x30124, 3300},  {0x11610A, 3300}, {0x30103, 4400},
        {0x10000, 4400},  {0, 4400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, G()->GetCommandTimeout(c.command)) << std::hex << c.command;
    }
    const uint32_t none[4] = {0, 0, 0, 0};
    G()->SetSDKLocalCfg(3, none);
    EXPECT_EQ(0u, G()->GetCommandTimeout(0x30000)) << "0: no time-out of its own";

    // The wait is the receive time-out times a factor chosen by the environment: 5000 x 6 = 30000
    // for environment 0, and 5000 x 18 = 90000 for environment 1.
    G()->SetRecvTimeOut(5000);
    G()->SetNetworkEnvironment(0);
    EXPECT_EQ(6u, G()->GetNetworkWaitFactor());
    EXPECT_EQ(30000u, G()->GetNetworkWaitTime());
    G()->SetNetworkEnvironment(1);
    EXPECT_EQ(18u, G()->GetNetworkWaitFactor());
    EXPECT_EQ(90000u, G()->GetNetworkWaitTime());
    G()->ResetSettings();
}

// Changes many settings first, then resets once and reads them back. The settings that survive are
// checked along with those that return to defaults, since callers may depend on either.
TEST(GlobalSettings, ResetRestoresSomeAndKeepsTheRest)
{
    G()->SetReconnect(0, 100);
    G()->SetConnectTime(9000, 9);
    G()->SetRecvTimeOut(9000);
    G()->SetCapturePictureMode(1);
    G()->SetNetworkEnvironment(1);
    G()->EnableRelogon(0);
    G()->SetShowMode(1, 0x123456);
    G()->SetAudioShareMode(1);
    G()->SetUdpPortRange(6000, 6010);
    G()->SetKeepAlive(60000, 4);
    ASSERT_EQ(0, G()->SetBoxlinkPath("/opt/x/libBoxlink.so"));

    G()->ResetSettings();
    // The outputs start at 9, which is no default here, so a getter that writes nothing is
    // noticed.
    uint32_t a = 9, b = 9;
    G()->GetReconnect(&a, &b);
    EXPECT_EQ(1u, a);
    EXPECT_EQ(5000u, b);
    G()->GetConnectTime(&a, &b);
    EXPECT_EQ(3000u, a);
    EXPECT_EQ(3u, b);
    EXPECT_EQ(5000u, G()->GetRecvTimeOut());
    G()->GetCapturePictureMode(&a);
    EXPECT_EQ(0u, a);
    G()->GetNetworkEnvironment(&a);
    EXPECT_EQ(0u, a);
    // Relogon was switched off above, and 0 here means it is on again: these query calls answer 0
    // for yes and -1 for no.
    EXPECT_EQ(0, G()->IsRelogonEnabled());
    G()->GetShowMode(&a, &b);
    EXPECT_EQ(0u, a);
    EXPECT_EQ(0x123456u, b) << "the colour key is kept";
    EXPECT_EQ(-1, G()->CheckAudioShareMode());
    EXPECT_EQ(-1, G()->IsBindLocalIP());
    uint16_t lo = 0, hi = 0;
    G()->GetUdpPortRange(&lo, &hi);
    // The port range, keep-alive and component path survive the reset.
    EXPECT_EQ(6000, lo);
    EXPECT_EQ(6010, hi);
    EXPECT_EQ(60000u, G()->GetKeepAlivePeriod());
    EXPECT_STREQ("/opt/x/libBoxlink.so", G()->GetBoxlinkPath());

    // What the reset keeps has to be put back by hand before the last reset restores the rest.
    G()->SetUdpPortRange(0, 0);
    G()->SetKeepAlive(0, 0);
    G()->SetShowMode(0, 0);
    G()->ResetSettings();
}

TEST(GlobalSettings, SwitchesAndSmallOperations)
{
    EXPECT_EQ(0, G()->EnableRelogon(1));
    EXPECT_EQ(0, G()->IsRelogonEnabled());
    G()->EnableRelogon(0);
    EXPECT_EQ(-1, G()->IsRelogonEnabled());
    G()->SetAudioShareMode(1);
    EXPECT_EQ(0, G()->CheckAudioShareMode());
    for (uint32_t t : {0u, 1u, 2u}) {
        EXPECT_EQ(0, G()->SetUpgradeType(t));
        EXPECT_EQ(t, G()->GetUpgradeType());
    }
    // Types 0 to 2 are accepted. A refused 3 leaves the last good value, 2, in place.
    EXPECT_EQ(-1, G()->SetUpgradeType(3));
    EXPECT_EQ(2u, G()->GetUpgradeType());
    G()->SetUpgradeType(0);

    PUSH_MODE_PARAM p;
    // Filled with 0xAB so that bytes the getter leaves alone would stand out from the defaults.
    std::memset(&p, 0xAB, sizeof p);
    G()->GetPushModeParam(&p);
    EXPECT_EQ(2, p.byRecordMode);
    PUSH_MODE_PARAM set;
    std::memset(&set, 0x55, sizeof set);
    G()->SetPushModeParam(set);
    G()->GetPushModeParam(&p);
    EXPECT_EQ(0x55, p.byRecordMode);
    EXPECT_EQ(0x55, p.byAlarmMode);
    // Neither the 0x55 passed in nor the earlier 0xAB filler remains: the setter ignores this byte
    // and the getter writes 0 over it.
    EXPECT_EQ(0, p.byRes[0]) << "only the first two bytes are set";
    set.byRecordMode = 2;
    set.byAlarmMode = 0;
    G()->SetPushModeParam(set);

    EXPECT_EQ(0x04030006u, G()->GetSDKVersion());
    EXPECT_EQ(0x200000u, G()->GetMemPoolUnitSize());
    EXPECT_EQ(32u, G()->GetMemPoolGrowth());
    EXPECT_EQ(0, G()->ReservedSlot7());

    // The unnamed XOR: its own inverse; byte i uses key byte ((i % 16) + (i / 16)) % 16.
    std::vector<uint8_t> in(64, 0), out(64), again(64);
    // A zero input makes the output the bare key stream, and its first 16 bytes are the key bytes
    // in order.
    EXPECT_EQ(0, G()->XorWithRuntimeKey(in.data(), out.data(), 64));
    for (uint32_t i = 0; i < 64; ++i) {
        // Each further block of 16 starts one key byte later: byte 17 uses key byte (1 + 1) % 16 =
        // 2, and byte 31 wraps round to key byte 0.
        EXPECT_EQ(out[((i % 16) + (i / 16)) % 16], out[i]) << i;
    }
    for (uint32_t i = 0; i < 64; ++i) {
        in[i] = uint8_t(i * 7);
    }
    G()->XorWithRuntimeKey(in.data(), out.data(), 64);
    // Applying the same XOR twice must give back the input. The varied bytes also show that the
    // key stream doesn't depend on the data.
    G()->XorWithRuntimeKey(out.data(), again.data(), 64);
    EXPECT_EQ(in, again);
    EXPECT_EQ(-1, G()->XorWithRuntimeKey(nullptr, out.data(), 1));
    EXPECT_EQ(-1, G()->XorWithRuntimeKey(in.data(), nullptr, 1));
    G()->ResetSettings();
}

// Five components have their own setter and getter. Each row stores a path through one pair and
// reads it back through the same pair.
TEST(GlobalSettings, ComponentPathsTurnBackslashesIntoSlashes)
{
    struct Case {
        int component;
        std::string path;
        int result;
        std::string stored;
    };
    // One slash and 255 letters make 256 characters, the longest path accepted. One more is
    // refused, and the path stored by the row before must remain.
    const std::string p256 = "/" + std::string(255, 'p');
    const Case cases[] = {
        {0, "C:\\Program Files\\x\\libvidcore.so", 0, "C:/Program Files/x/libvidcore.so"},
        {1, "\\opt\\boxlink\\libBoxlink.so", 0, "/opt/boxlink/libBoxlink.so"},
        {2, "libRemuxlib.so", 0, "libRemuxlib.so"},
        {3, "a\\b/c\\", 0, "a/b/c/"},
        {4, p256, 0, p256},
        {4, p256 + "q", -1, p256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        // Starts at -2, which no row expects as a result.
        int r = -2;
        const char* stored = nullptr;
        switch (c.component) {
        case 0: r = G()->SetVidcorePath(c.path.c_str()); stored = G()->GetVidcorePath(); break;
        case 1: r = G()->SetBoxlinkPath(c.path.c_str()); stored = G()->GetBoxlinkPath(); break;
        case 2: r = G()->SetRemuxlibPath(c.path.c_str()); stored = G()->GetRemuxlibPath(); break;
        case 3: r = G()->SetRelaytapPath(c.path.c_str()); stored = G()->GetRelaytapPath(); break;
        default: r = G()->SetFlowguardPath(c.path.c_str()); stored = G()->GetFlowguardPath(); break;
        }
        EXPECT_EQ(c.result, r);
        if (r != 0) {
            EXPECT_EQ(17u, LastError());
        }
        // One side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(c.stored, stored);
    }
    EXPECT_EQ(-1, G()->SetRemuxlibPath(nullptr));
    EXPECT_EQ(17u, LastError());
    // A number outside the known components yields null instead of a load attempt.
    EXPECT_EQ(nullptr, G()->LoadComponentLib(6));
}

// Which addresses exist depends on the machine, so only choices that are out of range everywhere
// are tried.
TEST(GlobalSettings, AddressChoicesRefuseWhatTheTablesDoNotHold)
{
    EXPECT_EQ(-1, G()->SetValidIP(16, 1));
    EXPECT_EQ(17u, LastError());
    EXPECT_EQ(-1, G()->SetValidIPv6(16, 1));
    EXPECT_EQ(17u, LastError());
    // The tables hold at most 16 entries, so at least one is never valid here.
    char list[16][16];
    // Starts at 99, more than the table can hold, so a count that was never written would skip the
    // check below and be easy to tell apart.
    uint32_t count = 99;
    ASSERT_EQ(0, G()->GetLocalIPList(list, &count, nullptr));
    if (count < 16) {
        // Entries are numbered from 0, so with 2 addresses the valid numbers are 0 and 1, and 2 is
        // the first one past the end. A full table is covered by the 16 tried above.
        EXPECT_EQ(-1, G()->SetValidIP(count, 1));
        EXPECT_EQ(17u, LastError());
    }
    EXPECT_EQ(-1, G()->GetLocalIPList(nullptr, &count, nullptr));
    EXPECT_EQ(17u, LastError());
    // The refused choices must not have bound an address: -1 means none is bound.
    EXPECT_EQ(-1, G()->IsBindLocalIP());
}

TEST(DeviceTypeNames, OurRowsAndUnknownNumbers)
{
    struct Case {
        uint32_t type;
        const char* name;
    };
    // Known numbers are mixed with numbers just outside them, such as 99 beside 100, and with both
    // ends of the 32-bit range.
    const Case cases[] = {
        {1, "GENERIC DEVICE"}, {100, "DVR"}, {205, "NVR HD"}, {1808, "FISHEYE CAMERA WIRELESS"},
        {0, "UNKNOWN TYPE"},   {99, "UNKNOWN TYPE"}, {109, "UNKNOWN TYPE"}, {0xFFFFFFFF, "UNKNOWN TYPE"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, G()->GetDeviceTypeName(c.type)) << c.type;
    }
    std::set<std::string> names;
    int rows = 0;
    // Scans 5000 numbers and counts those with a name. The set drops repeats, so equal totals at
    // the end prove that no two types share a name. Adding a device type below 5000 means raising
    // both totals.
    for (uint32_t t = 0; t < 5000; ++t) {
        const char* n = G()->GetDeviceTypeName(t);
        if (std::strcmp(n, "UNKNOWN TYPE") != 0) {
            ++rows;
            names.insert(n);
            // At most 23 characters, which leaves room for the terminator in a 24-byte field.
            EXPECT_LT(std::strlen(n), 24u) << t;
        }
    }
    EXPECT_EQ(163, rows);
    EXPECT_EQ(163u, names.size());
}

TEST(TimeChecks, SingleTimesAndRanges)
{
    struct Case {
        FLK_DATETIME t;
        int want;
    };
    // February 29 follows the century rule: 1900 is divisible by 100 but not by 400 and is
    // refused, while 2000 and 2400 pass. Hour 24 is accepted only as 24:00:00, the end of the day;
    // one second or one minute more is refused.
    const Case cases[] = {
        {{2000, 2, 29, 0, 0, 0}, 0},    {{1900, 2, 29, 0, 0, 0}, -1},  {{2004, 2, 29, 12, 0, 0}, 0},
        {{2023, 2, 29, 0, 0, 0}, -1},   {{2023, 2, 28, 0, 0, 0}, 0},   {{2400, 2, 29, 0, 0, 0}, 0},
        {{2021, 4, 31, 0, 0, 0}, -1},   {{2021, 4, 30, 0, 0, 0}, 0},   {{2021, 12, 31, 0, 0, 0}, 0},
        {{2021, 0, 1, 0, 0, 0}, -1},    {{2021, 13, 1, 0, 0, 0}, -1},  {{2021, 1, 0, 0, 0, 0}, -1},
        {{2021, 1, 32, 0, 0, 0}, -1},   {{2021, 1, 1, 24, 0, 0}, 0},   {{2021, 1, 1, 24, 0, 1}, -1},
        {{2021, 1, 1, 24, 1, 0}, -1},   {{2021, 1, 1, 25, 0, 0}, -1},  {{2021, 1, 1, 23, 59, 59}, 0},
        {{2021, 1, 1, 23, 60, 0}, -1},  {{2021, 1, 1, 23, 0, 60}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, CheckTimeValid(&c.t))
            << c.t.dwYear << "-" << c.t.dwMonth << "-" << c.t.dwDay << " " << c.t.dwHour << ":" << c.t.dwMinute
            << ":" << c.t.dwSecond;
    }
    EXPECT_EQ(-1, CheckTimeValid(nullptr));

    struct Range {
        FLK_DATETIME a, b;
        int want;
    };
    // Equal times form a valid range. The comparison must go from the year downwards: January 31
    // to February 1 is in order although the day number falls. Both ends must also be real dates,
    // so February 30 fails even when it comes first.
    const Range ranges[] = {
        {{2021, 5, 5, 1, 2, 3}, {2021, 5, 5, 1, 2, 3}, 0},
        {{2021, 5, 5, 1, 2, 4}, {2021, 5, 5, 1, 2, 3}, -1},
        {{2020, 12, 31, 23, 59, 59}, {2021, 1, 1, 0, 0, 0}, 0},
        {{2021, 1, 31, 0, 0, 0}, {2021, 2, 1, 0, 0, 0}, 0},
        {{2021, 2, 1, 0, 0, 0}, {2021, 1, 31, 23, 0, 0}, -1},
        {{2021, 1, 1, 0, 0, 0}, {2021, 1, 1, 24, 0, 0}, 0},
        {{2021, 2, 30, 0, 0, 0}, {2021, 3, 1, 0, 0, 0}, -1},
    };
    for (const Range& r : ranges) {
        EXPECT_EQ(r.want, CheckTimeRange(&r.a, &r.b)) << r.a.dwMonth << "/" << r.a.dwDay << " " << r.a.dwSecond;
    }
    EXPECT_EQ(-1, CheckTimeRange(nullptr, &ranges[0].b));

    const uint8_t flags[] = {0, 1, 1, 0};
    const uint8_t notFlags[] = {0, 1, 2};
    EXPECT_EQ(1, IsFlagArray(flags, sizeof flags));
    // With length 0 there is nothing to contradict the rule, so the answer is 1.
    EXPECT_EQ(1, IsFlagArray(flags, 0));
    EXPECT_EQ(0, IsFlagArray(notFlags, sizeof notFlags));
    EXPECT_EQ(0, IsFlagArray(nullptr, 3));
}

TEST(PushHeads, EveryFormBecomesTheCurrentOne)
{
    // Version 1 (20 bytes): magic, version, head length, bytes 6 and 7, command, a word, content length.
    const std::vector<uint8_t> v1 = {0xD7, 0xC9, 0xCE, 0xC4, 1, 20, 7, 0x80, 0, 1, 0, 2,
                                     9,    9,    9,    9,    0, 0, 0x12, 0x34};
    // The first 16 bytes are copied as they stand, version and head length included. Byte 6, here
    // 7, is repeated as a big-endian word at offset 16, the next eight bytes are zero, and the
    // content length 0x1234 moves from offset 16 to 28.
    const std::vector<uint8_t> v1Out = {0xD7, 0xC9, 0xCE, 0xC4, 1, 20, 7, 0x80, 0, 1, 0, 2, 9, 9, 9, 9,
                                        0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
    // Rising bytes, so that a byte copied to the wrong place shows up in the comparison.
    std::vector<uint8_t> v3(32);
    for (int i = 0; i < 32; ++i) {
        v3[i] = uint8_t(i + 1);
    }
    v3[4] = 3;
    v3[5] = 32;
    std::vector<uint8_t> v5(40);
    for (int i = 0; i < 40; ++i) {
        v5[i] = uint8_t(100 + i);
    }
    v5[4] = 5;
    v5[5] = 40;
    std::vector<uint8_t> v5Out(v5.begin(), v5.begin() + 32);
    // The words at 28 and 32 are lost: bytes 36 to 39, values 136 to 139, land at offset 28, where
    // the current form keeps its content length.
    std::memcpy(v5Out.data() + 28, v5.data() + 36, 4);

    struct Case {
        std::vector<uint8_t> in;
        int want;
        std::vector<uint8_t> out;
        const char* what;
    };
    // Takes the head by value, so changing the version and length leaves the shared sample as it
    // was.
    auto with = [](std::vector<uint8_t> h, uint8_t version, uint8_t length) {
        h[4] = version;
        h[5] = length;
        return h;
    };
    // A head is refused when its version and length don't fit together, or when fewer bytes arrive
    // than the length byte claims: the cut version 5 head says 40 but holds 32.
    const Case cases[] = {
        {v1, 0, v1Out, "version 1, 20 bytes"},
        {v3, 0, v3, "version 3, 32 bytes"},
        {v5, 0, v5Out, "version 5, 40 bytes: its last word is the length"},
        {with(v3, 2, 32), -1, {}, "version 2 with 32"},
        {with(v3, 1, 32), -1, {}, "version 1 with 32"},
        {with(v3, 0, 32), -1, {}, "version 0"},
        {with(v3, 3, 20), -1, {}, "version 3 with 20"},
        {with(v3, 5, 24), -1, {}, "version 5 with a head below 32"},
        {std::vector<uint8_t>(v5.begin(), v5.begin() + 32), -1, {}, "version 5 head cut short"},
        {std::vector<uint8_t>(v3.begin(), v3.begin() + 19), -1, {}, "fewer than 20 bytes"},
        {std::vector<uint8_t>(v3.begin(), v3.begin() + 31), -1, {}, "version 3 cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the 6 expected on refusal must come from this call.
        G()->SetLastError(0);
        uint8_t out[32];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(c.want, ConvertPushHead(c.in.data(), static_cast<uint32_t>(c.in.size()), out));
        if (c.want == 0) {
            EXPECT_EQ(c.out, std::vector<uint8_t>(out, out + 32));
        } else {
            EXPECT_EQ(6u, LastError());
        }
    }
}

TEST(Base64Texts, StandardVectorsAndSkippedCharacters)
{
    // The test vectors of RFC 4648.
    const std::pair<const char*, const char*> vectors[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        // A length of 0 means the text is measured up to its terminator. The result is allocated,
        // and the caller releases it with free.
        char* text = Base64EncodeText(0, v.first);
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ(v.second, text);
        free(text);
        uint8_t out[16] = {};
        // The decoder returns the number of bytes, and the comparison relies on that count rather
        // than on a terminator.
        EXPECT_EQ(std::strlen(v.first), Base64DecodeText(out, v.second));
        EXPECT_EQ(0, std::memcmp(out, v.first, std::strlen(v.first)));
    }
    // An explicit length takes bytes past a zero.
    const char withZero[] = {'a', 0, 'b'};
    char* text = Base64EncodeText(3, withZero);
    // The bytes 61 00 62 split into the six-bit values 24, 16, 1 and 34, which are Y, Q, B and i.
    EXPECT_STREQ("YQBi", text);
    free(text);
    EXPECT_EQ(nullptr, Base64EncodeText(3, nullptr));

    uint8_t out[16] = {};
    // The line break, the blank and the asterisk are passed over, leaving eight Base64 characters
    // that give six bytes.
    EXPECT_EQ(6u, Base64DecodeText(out, "Zm9v\r\n Ym*Fy"));
    EXPECT_EQ(0, std::memcmp(out, "foobar", 6));
    EXPECT_EQ(0u, Base64DecodeText(out, ""));
    EXPECT_EQ(0u, Base64DecodeText(out, nullptr));
}

namespace {

// The callbacks append their name and argument here, so one string comparison checks which ran, in
// what order and with which user.
std::string g_calls;
int CloseModule3(int32_t user) { g_calls += "m3(" + std::to_string(user) + ")"; return 0; }
int CloseModule28(int32_t user) { g_calls += "m28(" + std::to_string(user) + ")"; return 0; }
int ExtraFini() { g_calls += "extra "; return 0; }
int UserCtrlFini() { g_calls += "users "; return 0; }

}  // namespace

TEST(ModuleRegistry, CleanUpsRunInOrderForModulesInUse)
{
    RegisterFuncCloseUIDLink(3, &CloseModule3);
    RegisterFuncCloseUIDLink(28, &CloseModule28);
    // 28 is still accepted and 29 is refused, so module numbers end at 28.
    EXPECT_EQ(-1, RegisterFuncCloseUIDLink(29, &CloseModule3));
    RegisterExtraFiniFunc(0, &ExtraFini);
    RegisterUserCtrlFini(&UserCtrlFini);

    g_calls.clear();
    CallAllRegisteredFini();
    // Registering alone is not enough for a module: its use count must be above zero. The user
    // clean-up has no count and runs regardless.
    EXPECT_EQ("users ", g_calls) << "modules and the extra module without users are skipped";

    EXPECT_EQ(1, IncModuleRef(3));
    EXPECT_EQ(1, IncModuleRef(28));
    EXPECT_EQ(1, IncExtraModuleRef());
    g_calls.clear();
    CallAllRegisteredFini();
    // The extra module goes first, then the users, then the modules by rising number. Modules
    // receive -1 here in place of a single user.
    EXPECT_EQ("extra users m3(-1)m28(-1)", g_calls);

    EXPECT_EQ(0, DecModuleRef(28));
    g_calls.clear();
    // Closing one user reaches only the modules in use: 28 has just dropped to 0 and is skipped,
    // and neither the extra nor the user clean-up runs.
    CallRigisteredFuncCloseUIDLink(17);
    EXPECT_EQ("m3(17)", g_calls);
    EXPECT_EQ(1, GetModuleRef(3));
    EXPECT_EQ(-1, GetModuleRef(29));

    // The counts are shared by the whole process, so they are brought back to 0 for whatever runs
    // next.
    DecModuleRef(3);
    DecExtraModuleRef();
    EXPECT_EQ(0, GetExtraModuleRef());
}
