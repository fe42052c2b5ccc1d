// Every reply status from 0 to 1300 through ConvertCommandStatusToErrorCode,
// against the status table laid out here.
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "../base/LogCapture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/StatusToError.h"

namespace {

// Pins how a reply status turns into a return code and a last error number. kMapped holds the
// statuses with a listed error, and kUnknown those that return -1. A status in neither table keeps
// its own number as the error and returns 0. The first test walks the whole range against both
// tables, and the second checks which results reach the log.
const std::map<uint32_t, uint32_t> kMapped = {
    {1, 0},   {3, 1},   {4, 2},   {5, 13},  {6, 6},   {7, 4},   {8, 15},  {9, 16},  {10, 16}, {11, 20},
    {12, 19}, {13, 23}, {14, 11}, {15, 18}, {16, 22}, {17, 14}, {18, 5},  {22, 48}, {23, 49}, {30, 47},
    {31, 52}, {32, 28}, {33, 29}, {34, 55}, {35, 55}, {36, 56}, {37, 54}, {38, 57}, {39, 0},  {42, 90},
    {43, 59}, {44, 60}, {45, 61}, {46, 62}, {47, 63}, {48, 78}, {49, 79}, {50, 80}, {51, 81}, {52, 82},
    {53, 83}, {54, 86}, {57, 91}, {60, 92}, {61, 93}, {62, 94}, {63, 95}, {64, 87}, {67, 99}, {100, 0},
    {955, 0},
};
// These share no entry with kMapped, so each keeps its own number as the error: 2 gives error 2
// and -1, while 5 gives error 13 and 0.
const std::set<uint32_t> kUnknown = {2, 19, 20, 21, 24, 25, 26, 27, 28, 29, 40, 41, 55, 56, 58, 59};

TEST(StatusTable, EveryStatusUpTo1300)
{
    ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0);
    for (uint32_t status = 0; status <= 1300; ++status) {
        SCOPED_TRACE(status);
        // The marker lies outside the tested range, so a conversion that leaves the last error
        // untouched fails, even where 0 is expected.
        SetLastErrorNumber(0xDEAD);
        int rc = ConvertCommandStatusToErrorCode(status);
        auto it = kMapped.find(status);
        uint32_t want = it != kMapped.end() ? it->second : status;
        EXPECT_EQ(GetLastErrorNumber(), want);
        EXPECT_EQ(rc, kUnknown.count(status) != 0 ? -1 : 0);
    }
    EXPECT_EQ(ConvertCommandStatusToErrorCode(0xFFFFFFFFu), 0);
    EXPECT_EQ(GetLastErrorNumber(), 0xFFFFFFFFu);
    GetGlobalCtrl()->FiniSDK();
}

TEST(StatusTable, OnlyTheMinusOneRowsWriteTheDebugLine)
{
    flktest::LogCapture log;
    // One status of each sort: 2 is unknown, 405 passes through, 39 is mapped to 0.
    ConvertCommandStatusToErrorCode(2);
    ConvertCommandStatusToErrorCode(405);
    ConvertCommandStatusToErrorCode(39);
    std::string lines = log.Finish();
    EXPECT_NE(lines.find("ConvertCommandStatusToErrorCode: unknown status [2]"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("unknown status [405]"), std::string::npos);
    EXPECT_EQ(lines.find("unknown status [39]"), std::string::npos);
}

}  // namespace
