// Positions, times and options at the port: argument checks, the packed time,
// the picture-size fallback, buffer types and the sync start time.
#include <gtest/gtest.h>

#include "port/PortCallbackAdapters.h"
#include "port/PortTable.h"
#include "port/PortTime.h"
#include "VcxApi.h"

TEST(PortPosition, PackedTimeAndTheTwoTimeRecords) {
    QD_SYSTEM_TIME t{2014, 6, 4, 5, 13, 45, 30, 999};
    // The year counts from 2000 in the top six bits, so 2014 is stored as 14; month, day, hour,
    // minute and second follow below it. The weekday 4 and the 999 milliseconds leave no trace in
    // the result.
    EXPECT_EQ(PackAbsoluteTime(t), (14u << 26) | (6u << 22) | (5u << 17) | (13u << 12) | (45u << 6) | 30u);
    // Years outside 2000..2063 wrap within six bits.
    QD_SYSTEM_TIME late{2064, 1, 0, 1, 0, 0, 0, 0};
    // 2064 gives 64, which needs a seventh bit; shifted by 26 it falls off the 32-bit value and
    // leaves 0.
    EXPECT_EQ(PackAbsoluteTime(late) >> 26, 0u);
    VCX_SYSTEM_TIME v = PublicTime(t);
    EXPECT_EQ(v.dwYear, 2014);
    EXPECT_EQ(v.dwDay, 5);
    EXPECT_EQ(v.dwMilliSec, 999);
    QD_SYSTEM_TIME back = EngineTime(v);
    // The weekday does not survive the round trip: 4 went in through t, 0 comes back.
    EXPECT_EQ(back.wDayOfWeek, 0);
    EXPECT_EQ(back.wHour, 13);
}

TEST(PortPosition, ArgumentChecksRecordBadArgument) {
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    VCX_FRAME_POS pos{};
    // The output pointer is valid here, so the type 3 alone causes the refusal; the next call has
    // a null pointer instead.
    EXPECT_EQ(Vcx_GetKeyFramePos(port, 100, 3, &pos), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_GetNextKeyFramePos(port, 100, 1, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_ResetBuffer(port, 5), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_GetBufferValue(port, 7), -1);
    EXPECT_EQ(Vcx_GetTimerType(port, nullptr, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_SetTimerType(port, 3, 0), 0);
    EXPECT_EQ(Vcx_SetDecodeFrameType(port, 3), 0);
    EXPECT_EQ(Vcx_ThrowBFrameNum(port, 3), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    // Starts at 9 so that the later check for 0 proves the failing call still wrote its output.
    float rate = 9;
    EXPECT_EQ(Vcx_GetCurrentFrameRateEx(port, nullptr), 0);
    EXPECT_EQ(Vcx_GetCurrentFrameRateEx(port, &rate), 0);  // nothing shown yet
    EXPECT_EQ(rate, 0.0f);
    unsigned a = 0, b = 0;
    EXPECT_EQ(Vcx_GetFileTimeEx(port, nullptr, &b, 0), -1);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_GetFileTimeEx(port, &a, &b, 0), -1);
    // Timer types are accepted while nothing is open.
    EXPECT_EQ(Vcx_SetTimerType(port, 2, 0), 1) << Vcx_GetLastError(port);
    unsigned timer = 0;
    // One null output is accepted as long as the other is given; both null failed above.
    EXPECT_EQ(Vcx_GetTimerType(port, &timer, nullptr), 1);
    EXPECT_EQ(timer, 2u);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

TEST(PortPosition, PictureSizeFallsBackToTheReportedSizeThenCif) {
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    int w = 0, h = 0;
    EXPECT_EQ(Vcx_GetPictureSize(port, nullptr, &h), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_GetPictureSize(port, &w, &h), 1);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    // Calls the adapter directly with the port's table entry as its user pointer, so a size gets
    // reported without any stream being decoded.
    PortDimensionAdapter(nullptr, &PortTable::Info(port), 1280, 720, 0);
    EXPECT_EQ(Vcx_GetPictureSize(port, &w, &h), 1);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}

TEST(PortPosition, SyncStartTimeNeverSucceeds) {
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    VCX_SYSTEM_TIME t{2026, 12, 15, 8, 0, 0, 0};
    EXPECT_EQ(Vcx_SetSycStartTime(port, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    // A valid time passes the argument check and is still refused, with error 16 instead of 1.
    EXPECT_EQ(Vcx_SetSycStartTime(port, &t), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 16);
    EXPECT_EQ(Vcx_SetDisplayMode(port, 1), 1) << Vcx_GetLastError(port);
    // Mode 1 was just accepted, so the port number causes this failure.
    EXPECT_EQ(Vcx_SetDisplayMode(600, 1), 0);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}
