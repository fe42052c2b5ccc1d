// Port table and port life: allocation order, the implicit claim, freed ports,
// the error map, the last error and the JPEG quality. Each test runs in a
// process of its own, so every one starts from a freshly loaded table.
#include <gtest/gtest.h>

#include "graph/ErrorCodes.h"
#include "port/PortTable.h"
#include "port/SpeedSteps.h"
#include "VcxApi.h"

namespace {

// A failed Vcx_GetPort leaves -1 here and the EXPECT does not stop the test, so a caller comparing
// the result with an expected number fails as well.
int TakePort() {
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    return port;
}

}  // namespace

// Freeing 0 makes it the lowest free number again. The call after that gives 3, because 1 and 2
// are still held.
TEST(PortTable, PortsAreHandedOutLowestFirstAndReused) {
    EXPECT_EQ(TakePort(), 0);
    EXPECT_EQ(TakePort(), 1);
    EXPECT_EQ(TakePort(), 2);
    EXPECT_EQ(Vcx_FreePort(0), 1);
    EXPECT_EQ(TakePort(), 0);
    EXPECT_EQ(TakePort(), 3);
    EXPECT_EQ(Vcx_GetPort(nullptr), 0);
}

TEST(PortTable, AnyPortCallClaimsAnUntouchedPort) {
    EXPECT_EQ(PortTable::GetState(7), PORT_STATE_INITIAL);
    // A mere query succeeds with mode 0 and, as a side effect, moves the port from initial to
    // claimed.
    EXPECT_EQ(Vcx_GetStreamOpenMode(7), 0);
    EXPECT_EQ(PortTable::GetState(7), PORT_STATE_CLAIMED);
    // The claim keeps 7 away from Vcx_GetPort, so the numbers go from 6 straight to 8.
    for (int expected : {0, 1, 2, 3, 4, 5, 6, 8}) EXPECT_EQ(TakePort(), expected);
    EXPECT_EQ(PortTable::GetState(8), PORT_STATE_TAKEN);
}

TEST(PortTable, FreedPortRefusesEveryCallUntilHandedOutAgain) {
    for (int i = 0; i < 4; ++i) TakePort();
    // Plants error 1 through a bad pause argument, so that the end of the test can tell a reset
    // port from one that kept its old error.
    EXPECT_EQ(Vcx_Pause(3, 2), 0);
    EXPECT_EQ(Vcx_GetLastError(3), 1);
    EXPECT_EQ(Vcx_FreePort(3), 1);
    EXPECT_EQ(PortTable::GetState(3), PORT_STATE_FREED);
    EXPECT_EQ(Vcx_SetStreamOpenMode(3, STREAME_FILE), 0);
    EXPECT_EQ(Vcx_GetStreamOpenMode(3), -1);
    EXPECT_EQ(Vcx_InputVideoData(3, nullptr, 0), 0);
    // While the port is freed this answers the no-port error, not the stored 1.
    EXPECT_EQ(Vcx_GetLastError(3), VCX_ERROR_NO_PORT);
    EXPECT_EQ(Vcx_FreePort(3), 0);
    EXPECT_EQ(PortTable::GetState(3), PORT_STATE_FREED);
    // Ports 0 to 2 are still held, which makes 3 the lowest free one.
    EXPECT_EQ(TakePort(), 3);
    // The free's full reset forgot the old error.
    EXPECT_EQ(Vcx_GetLastError(3), 0);
    EXPECT_EQ(Vcx_SetStreamOpenMode(3, STREAME_FILE), 1);
}

TEST(PortTable, PortsOutOfRangeFailAtOnce) {
    // 500 is the first number past the end; 499 is still a port.
    for (int port : {-1, 500, 1 << 30}) {
        EXPECT_EQ(Vcx_GetLastError(port), VCX_ERROR_NO_PORT);
        EXPECT_EQ(Vcx_Pause(port, 0), 0);
        EXPECT_EQ(Vcx_FreePort(port), 0);
        // These two calls fail with -1 because 0 is a valid open mode; the calls above fail with
        // 0.
        EXPECT_EQ(Vcx_GetStreamOpenMode(port), -1);
        EXPECT_EQ(Vcx_GetLastKeyDataSize(port), -1);
    }
    // None of the refused calls used up a port, so the first one handed out is still 0.
    EXPECT_EQ(TakePort(), 0);
}

TEST(PortTable, AllPortsInUseLeavesNoneToTake) {
    for (int i = 0; i < VCX_PORT_COUNT; ++i) ASSERT_EQ(TakePort(), i);
    // The odd start value shows that a refused call leaves the caller's variable untouched.
    int port = 12345;
    EXPECT_EQ(Vcx_GetPort(&port), 0);
    EXPECT_EQ(port, 12345);
    EXPECT_EQ(Vcx_FreePort(250), 1);
    EXPECT_EQ(TakePort(), 250);
}

// The 0x5xx codes keep their hex digits as decimal ones: 0x509 gives 109 and 0x510 gives 110.
// 0x50A and 0x50F, which lie between, get 16, as do unrelated codes such as 1 and 0x4FF.
TEST(PortTable, EngineCodesMapToPublicNumbers) {
    const struct {
        uint32_t code;
        int number;
    } cases[] = {
        {0, 0},           {0x8000000c, 0},  {0x80000001, 32}, {0x80000002, 7},  {0x80000003, 6},
        {0x80000004, 16}, {0x80000005, 2},  {0x8000000d, 2},  {0x80000006, 31}, {0x80000007, 11},
        {0x8000000e, 11}, {0x8000000f, 11}, {0x80000008, 1},  {0x80000009, 19}, {0x8000000a, 4},
        {0x8000000b, 22}, {0x80000013, 33}, {0x500, 100},     {0x501, 101},     {0x509, 109},
        {0x50A, 16},      {0x50F, 16},      {0x510, 110},     {0x515, 115},     {0x516, 16},
        {0x80000010, 16}, {0x80000011, 16}, {0x80000012, 16}, {0x4FF, 16},      {1, 16},
    };
    for (const auto& c : cases) EXPECT_EQ(MapEngineError(c.code), c.number) << std::hex << c.code;
}

TEST(PortTable, LastErrorStaysUntilTheNextFailure) {
    int port = TakePort();
    EXPECT_EQ(Vcx_Pause(port, 2), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_SetStreamOpenMode(port, STREAME_FILE), 1);
    // The successful call just before did not clear the error.
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_GetStreamOpenMode(port), STREAME_FILE);
    EXPECT_EQ(Vcx_SetStreamOpenMode(port, 2), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_GetStreamOpenMode(port), STREAME_FILE);
    EXPECT_EQ(Vcx_GetLastKeyDataSize(port), -1);
    // A failure with a different code replaces the 1.
    EXPECT_EQ(Vcx_GetLastError(port), 16);
}

TEST(PortTable, JpegQualityOutsideZeroToHundredIsEighty) {
    const struct {
        int given, stored;
    } cases[] = {{0, 0}, {55, 55}, {100, 100}, {101, 80}, {-1, 80}, {150, 80}};
    for (const auto& c : cases) {
        // A fresh object for each case, so a stored 80 cannot be left over from the case before.
        CPortInfo info;
        info.SetJpegQuality(c.given);
        EXPECT_EQ(info.m_nJpegQuality.load(), c.stored) << c.given;
    }
    EXPECT_EQ(Vcx_SetJpegQuality(30), 1);
    // The call names no port and reaches ports at both ends of the table, though none was taken.
    EXPECT_EQ(PortTable::Info(0).m_nJpegQuality.load(), 30);
    EXPECT_EQ(PortTable::Info(499).m_nJpegQuality.load(), 30);
    EXPECT_EQ(Vcx_SetJpegQuality(150), 1);
    EXPECT_EQ(PortTable::Info(17).m_nJpegQuality.load(), 80);
}

// The ladder runs 16, 8, 4, 2, 1, -2, -4, -8, -16. From 1 the slower step is -2, so 0 and -1 are
// not on it and are refused both ways, like 3 and 32.
TEST(PortSpeed, LaddersStepOneCodeAtATime) {
    const struct {
        int current, fast, slow;  // 0: refused
    } cases[] = {
        {16, 0, 8},   {8, 16, 4},   {4, 8, 2},    {2, 4, 1},  {1, 2, -2},
        {-2, 1, -4},  {-4, -2, -8}, {-8, -4, -16}, {-16, -8, 0}, {0, 0, 0},
        {3, 0, 0},    {-1, 0, 0},   {32, 0, 0},
    };
    for (const auto& c : cases) {
        int next = 0;
        EXPECT_EQ(FastSpeedStep(c.current, &next), c.fast != 0) << c.current;
        if (c.fast) {
            EXPECT_EQ(next, c.fast);
        }
        // Cleared so that the slow step cannot pass on the value the fast step left.
        next = 0;
        EXPECT_EQ(SlowSpeedStep(c.current, &next), c.slow != 0) << c.current;
        if (c.slow) {
            EXPECT_EQ(next, c.slow);
        }
    }
}
