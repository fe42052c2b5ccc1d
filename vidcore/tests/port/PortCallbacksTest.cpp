// Port callbacks: the adapters' public records (frame rate, the audio rule,
// the copy buffer, watermark and index filters, draw regions), and the
// registration rules (exclusions, stream selection, decode-only mode, what a
// close forgets) over a real engine handle.
#include <gtest/gtest.h>

#include <vector>

#include "port/PortCallbackAdapters.h"
#include "port/PortTable.h"
#include "VcxApi.h"

namespace {

struct Seen {
    int calls = 0;
    int port = -1;
    char* data = nullptr;
    int length = 0;
    VCX_FRAME_INFO frame{};
    void* user = nullptr;
    VCX_WATERMARK_INFO mark{};
    VCX_DRAW_EXTRA extra{};
    HDC dc = nullptr;
};
Seen g_seen;

void OnDecode(int port, char* data, int length, VCX_FRAME_INFO* f, void* user, int) {
    ++g_seen.calls;
    g_seen.port = port;
    g_seen.data = data;
    g_seen.length = length;
    g_seen.frame = *f;
    g_seen.user = user;
}
void OnPort(int port, void* user) {
    ++g_seen.calls;
    g_seen.port = port;
    g_seen.user = user;
}
void OnMark(int port, VCX_WATERMARK_INFO* w, void* user) {
    ++g_seen.calls;
    g_seen.port = port;
    g_seen.mark = *w;
    g_seen.user = user;
}
void OnDraw(int port, HDC dc, void* user) {
    ++g_seen.calls;
    g_seen.port = port;
    g_seen.dc = dc;
    g_seen.user = user;
}
void OnIVS(int port, HDC dc, VCX_FRAME_INFO* f, VCX_DRAW_EXTRA* e, void* user) {
    ++g_seen.calls;
    g_seen.port = port;
    g_seen.dc = dc;
    g_seen.frame = *f;
    g_seen.extra = *e;
    g_seen.user = user;
}
void OnDisplay(int, char*, int, int, int, int, int, int) { ++g_seen.calls; }
void OnDisplayEx(VCX_DISPLAY_INFO*) { ++g_seen.calls; }
void OnEncrypt(int, VCX_ENCRYPT_INFO*, void*, int) { ++g_seen.calls; }

class PortCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen();
        info.m_nPort = 7;
    }
    CPortInfo info;
};

}  // namespace

TEST_F(PortCallbacks, FrameRateAndTheAudioRule) {
    const struct {
        int32_t period, rate;
    } rates[] = {{40, 25}, {0, 25}, {33, 30}, {1000, 1}, {20, 50}};
    for (const auto& r : rates) {
        QD_FRAME_INFO f{};
        f.nType = 3;
        f.nFramePeriod = r.period;
        EXPECT_EQ(PortPublicFrame(f, true).nFrameRate, r.rate) << r.period;
    }
    QD_FRAME_INFO a{};
    a.nType = 101;
    a.nWidth = 2;
    a.nHeight = 8000;
    a.nBits = 16;
    a.nFrameNum = -1;
    VCX_FRAME_INFO v = PortPublicFrame(a, true);
    EXPECT_EQ(v.nWidth, 2);
    EXPECT_EQ(v.nHeight, 16);
    EXPECT_EQ(v.nFrameRate, 8000);
    EXPECT_EQ(v.nType, 101);
    // The analysis draw keeps the record as it is.
    EXPECT_EQ(PortPublicFrame(a, false).nHeight, 8000);
}

TEST_F(PortCallbacks, ExtendedDecodeCopiesOnlyFramesThatFitTheCallersBuffer) {
    std::vector<char> mine(1000000);
    info.m_fnDecode = OnDecode;
    info.m_pDecodeUser = &mine;
    info.m_pDecodeCopyBuf = mine.data();
    info.m_nDecodeCopyLen = int32_t(mine.size());
    for (auto size : {std::pair<int, int>{704, 576}, {1920, 1080}}) {
        std::vector<uint8_t> pic(size_t(size.first) * size.second * 3 / 2, 0x5A);
        QD_FRAME_INFO f{};
        f.nType = 3;
        f.nWidth = size.first;
        f.nHeight = size.second;
        f.nLength = int32_t(pic.size());
        f.pData = pic.data();
        PortDecodeExAdapter(nullptr, &f, &info, 0);
        EXPECT_EQ(g_seen.port, 7);
        EXPECT_EQ(g_seen.length, int(pic.size()));
        EXPECT_EQ(g_seen.user, &mine);
        if (pic.size() <= mine.size()) {
            EXPECT_EQ(g_seen.data, mine.data());
            EXPECT_EQ(mine[pic.size() - 1], 0x5A);
        } else {
            EXPECT_EQ(g_seen.data, reinterpret_cast<char*>(pic.data()));
        }
    }
    // The plain form always passes the engine's data.
    uint8_t tiny[8] = {};
    QD_FRAME_INFO f{};
    f.nLength = 8;
    f.pData = tiny;
    PortDecodeAdapter(nullptr, &f, &info, 0);
    EXPECT_EQ(g_seen.data, reinterpret_cast<char*>(tiny));
}

TEST_F(PortCallbacks, FiltersOfTheWatermarkAndIndexAdapters) {
    info.m_fnWatermark = OnMark;
    uint8_t block[20] = {1};
    QD_FRAME_INFO f{};
    f.nFrameNum = 42;
    f.nExtraFlag = 1;
    PortWatermarkAdapter(nullptr, &f, &info, 0);  // no block
    f.pExtraData = block;
    PortWatermarkAdapter(nullptr, &f, &info, 0);  // length 0
    EXPECT_EQ(g_seen.calls, 0);
    f.nExtraLen = 20;
    PortWatermarkAdapter(nullptr, &f, &info, 0);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.mark.pData, reinterpret_cast<char*>(block));
    EXPECT_EQ(g_seen.mark.nLength, 20);
    EXPECT_EQ(g_seen.mark.nFrameNum, 42);
    EXPECT_EQ(g_seen.mark.nFlag, 1);

    info.m_fnFileRef = OnPort;
    PortFileIndexAdapter(nullptr, 0x80000002u, &info);
    EXPECT_EQ(g_seen.calls, 1);
    PortFileIndexAdapter(nullptr, 0, &info);
    EXPECT_EQ(g_seen.calls, 2);
    PortFileIndexAdapter(nullptr, 0, nullptr);
    EXPECT_EQ(g_seen.calls, 2);
}

TEST_F(PortCallbacks, PictureSizeIsKeptAndDrawRegionsKeepTheirOwnFunctions) {
    info.m_fnDimension = OnPort;
    PortDimensionAdapter(nullptr, &info, 704, 576, 0);
    EXPECT_EQ(info.m_nPicWidth, 704);
    EXPECT_EQ(info.m_nPicHeight, 576);
    EXPECT_EQ(g_seen.calls, 1);

    int u0 = 0, u1 = 0;
    info.m_stDraw[0].fn = OnDraw;
    info.m_stDraw[0].pUser = &u0;
    info.m_stDraw[1].fn = OnDraw;
    info.m_stDraw[1].pUser = &u1;
    int surface = 0;
    PortDrawAdapter(&info.m_stDraw[1], &surface, nullptr, 0, 0);
    EXPECT_EQ(g_seen.user, &u1);
    EXPECT_EQ(g_seen.dc, &surface);
    PortDrawAdapter(&info.m_stDraw[0], &surface, nullptr, 0, 0);
    EXPECT_EQ(g_seen.user, &u0);
    PortDrawAdapter(&info.m_stDraw[2], &surface, nullptr, 0, 0);  // none there
    EXPECT_EQ(g_seen.calls, 3);

    info.m_fnIVSDraw = OnIVS;
    QD_FRAME_INFO f{};
    f.nExtraLen = 3;
    f.nExtraFlag = 4;
    f.nExtraValue = 5;
    PortIVSDrawAdapter(&info, &surface, &f, nullptr, 0, 0);
    EXPECT_EQ(g_seen.extra.nExtraLen, 3);
    EXPECT_EQ(g_seen.extra.nExtraFlag, 4);
    EXPECT_EQ(g_seen.extra.nExtraValue, 5);
}

TEST(PortCallbackRules, ExclusionsStreamSelectionAndDecodeOnlyMode) {
    int port = -1;
    ASSERT_EQ(Vcx_GetPort(&port), 1);
    EXPECT_EQ(Vcx_SetDisplayCallBack(port, OnDisplay), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplayEx, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 2);
    EXPECT_EQ(Vcx_SetEncryptTypeCallBack(port, 0, OnEncrypt, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 2);
    EXPECT_EQ(Vcx_SetDisplayCallBack(port, nullptr), 1);
    EXPECT_EQ(Vcx_SetDisplayCallBackEx(port, OnDisplayEx, nullptr), 1);
    EXPECT_EQ(Vcx_SetEncryptTypeCallBack(port, 0, OnEncrypt, nullptr), 1) << Vcx_GetLastError(port);
    // Clearing the plain form is refused while the extended one is there.
    EXPECT_EQ(Vcx_SetDisplayCallBack(port, nullptr), 0);

    EXPECT_EQ(Vcx_RegisterDrawFunEx(port, 1, OnDraw, nullptr), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(Vcx_RegisterIVSDrawFunCB(port, OnIVS, nullptr), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 2);

    EXPECT_EQ(Vcx_SetDecCBStream(port, 4), 0);
    EXPECT_EQ(Vcx_GetLastError(port), 1);
    EXPECT_EQ(PortTable::Info(port).m_nDecodeStreams, 3);
    EXPECT_EQ(Vcx_SetDecCBStream(port, 2), 1);

    EXPECT_EQ(Vcx_SetDecCallBack(port, OnDecode), 1) << Vcx_GetLastError(port);
    EXPECT_EQ(PortTable::Info(port).m_bDecodeOnly, 1);
    EXPECT_EQ(Vcx_SetDecCallBack(port, nullptr), 1);
    EXPECT_EQ(PortTable::Info(port).m_bDecodeOnly, 0);
    // The extended form leaves display and sound alone.
    EXPECT_EQ(Vcx_SetDecCallBackExMend(port, OnDecode, nullptr, 0, nullptr), 1);
    EXPECT_EQ(PortTable::Info(port).m_bDecodeOnly, 0);
    EXPECT_EQ(Vcx_SetFileEndCallback(port, OnPort, nullptr), 1);
    EXPECT_EQ(Vcx_SetCheckWatermarkCallBack(port, OnMark, nullptr), 1) << Vcx_GetLastError(port);

    // A close forgets every callback, the stream selection and the window
    // (the record is marked as holding a file, which the engine does not need
    // for its close).
    PortTable::Info(port).SetOpenMode(PORT_OPEN_FILE);
    EXPECT_EQ(Vcx_CloseFile(port), 1) << Vcx_GetLastError(port);
    const CPortInfo& r = PortTable::Info(port);
    EXPECT_EQ(r.m_fnDisplayEx, nullptr);
    EXPECT_EQ(r.m_fnDecode, nullptr);
    EXPECT_EQ(r.m_fnFileEnd, nullptr);
    EXPECT_EQ(r.m_fnWatermark, nullptr);
    EXPECT_EQ(r.m_stDraw[1].fn, nullptr);
    EXPECT_EQ(r.m_nDecodeStreams, 3);
    EXPECT_EQ(Vcx_SetDisplayCallBack(port, OnDisplay), 1);
    EXPECT_EQ(Vcx_FreePort(port), 1);
}
