// Port picture and display functions: argument checks and the engine choice.
#include <gtest/gtest.h>

#include "VcxApi.h"

TEST(PortPicture, ArgumentChecks) {
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    unsigned size = 77;
    char buf[16];
    EXPECT_EQ(Vcx_GetBMP(port, nullptr, 16, &size), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_GetJPEG(port, buf, 16, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_SetVideoWindow(port, 1, HWND(5)), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_SetVideoWindow(port, 0, HWND(0)), 0);
    EXPECT_EQ(Vcx_SetDisplayEngine(port, 8), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(Vcx_SetDisplayEngine(port, 0), 0);
    EXPECT_EQ(Vcx_GetPictureQuality(port, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    // Back-ends are chosen before the display or sound output exists.
    EXPECT_EQ(Vcx_SetDisplayEngine(port, 2), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(Vcx_SetDisplayEngine(port, 4), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}
