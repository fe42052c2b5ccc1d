// Functions with fixed results and the unsupported port functions.
#include <gtest/gtest.h>

#include "VcxApi.h"

TEST(PortFixed, ConstantsNeedNoPort) {
    EXPECT_EQ(Vcx_GetCaps(), 511);
    EXPECT_EQ(Vcx_GetCapsEx(3), 511);
    EXPECT_EQ(Vcx_GetFileHeadLength(), 40);
    EXPECT_EQ(Vcx_GetSparePortNum(), -1);
    EXPECT_EQ(Vcx_GetSdkVersion(), 0x0702001Eu);
    EXPECT_EQ(Vcx_InitDDraw(HWND(1)), 0);
    EXPECT_EQ(Vcx_RealeseDDraw(), 0);
    EXPECT_EQ(Vcx_InitDDrawDevice(), 0);
    Vcx_ReleaseDDrawDevice();
    EXPECT_EQ(Vcx_SetDDrawDevice(0, 1), 0);
    EXPECT_EQ(Vcx_SetDDrawDeviceEx(0, 1, 2), 0);
    EXPECT_EQ(Vcx_GetDDrawDeviceTotalNums(), 1);
    char text[4] = {'x', 'y', 'z', 0};
    EXPECT_EQ(Vcx_GetDDrawDeviceInfo(0, text, 4, text, 4, nullptr), 1);
    EXPECT_STREQ(text, "xyz");
    // None of them claimed a port.
    int port = -1;
    EXPECT_EQ(Vcx_GetPort(&port), 1);
    EXPECT_EQ(port, 0);
}

TEST(PortUnsupported, RecordNotSupportedAndReturnTheirFailureValue) {
    EXPECT_EQ(Vcx_GetLastKeyDataSize(600), -1);
    EXPECT_EQ(Vcx_GetLastKeyDataSize(0), -1);
    EXPECT_EQ(Vcx_GetLastError(0), 16);
    EXPECT_EQ(Vcx_LockLastKeyBuf(1, nullptr), -1);
    EXPECT_EQ(Vcx_UnlockLastKeyBuf(1), -1);
    EXPECT_EQ(Vcx_GetLastError(1), 16);
    // The two that take no port lock behave the same.
    EXPECT_EQ(Vcx_SyncToAudio(2, 1), 0);
    EXPECT_EQ(Vcx_GetLastError(2), 16);
    EXPECT_EQ(Vcx_GetSpecialDataEx(-5, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Vcx_OpenStreamEx(3, nullptr, 0, 0), 0);
    EXPECT_EQ(Vcx_SetDisplayBufAddtionalLen(3, 8), 0);
    EXPECT_EQ(Vcx_GetLastError(3), 16);
}

TEST(PortUnsupported, FreedPortRecordsNothing) {
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    ASSERT_EQ(Vcx_FreePort(port), 1);
    EXPECT_EQ(Vcx_InputVideoData(port, nullptr, 0), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 32);
}
