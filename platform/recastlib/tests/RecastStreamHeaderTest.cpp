// A pushed stream's header: the five tags read into the stream's description,
// and every other header refused so that the caller tries the next one. The
// headers are written here byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RecastlibApi.h"

namespace {

// Builds 40-byte headers in memory, passes them through Handle::Give to RCL_SetSourceSessionInfo
// and compares what RCL_GetSourceMediaInfo then reports. Current and Older lay out the two header
// forms with Put16 and Put32, which store the low byte first and check no bounds, so the vector
// must already have its full size. The first test covers accepted headers; the second spoils one
// property at a time and checks that the handle's earlier state survives each refusal.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

// Low byte first: 0x01200160 is stored as 60 01 20 01.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// Current form: tag, system format at 8, codecs at 10 and 12, channels 14,
// bits 15, rate 16, bit rate 20.
std::vector<uint8_t> Current(uint16_t system, uint16_t video, uint16_t audio)
{
    // Bytes not set below stay zero. The length matters too: the second test expects 39 and 41
    // bytes to be refused.
    std::vector<uint8_t> b(40, 0);
    std::memcpy(b.data(), "ZQWB", 4);
    Put16(b, 8, system);
    Put16(b, 10, video);
    Put16(b, 12, audio);
    b[14] = 1;
    b[15] = 16;
    Put32(b, 16, 8000);
    Put32(b, 20, 64000);
    return b;
}

// Older form: channel code at 20, bits 22, rate 24, size word 28, audio code 32.
std::vector<uint8_t> Older(const char* tag, uint32_t sizeWord)
{
    std::vector<uint8_t> b(40, 0);
    std::memcpy(b.data(), tag, 4);
    Put32(b, 8, 0x20040309);
    Put16(b, 18, 0x1001);
    Put16(b, 20, 0x1002);
    Put16(b, 22, 16);
    Put32(b, 24, 16000);
    // Width in the low half, height in the high half, or a small size code instead.
    Put32(b, 28, sizeWord);
    Put32(b, 32, 0x7111);
    return b;
}

// Owns one library handle for a scope, so it is destroyed even when a failed ASSERT returns early
// from the test.
struct Handle {
    RCL_HANDLE h = RCL_CreateHandle();
    ~Handle() { RCL_DestroyHandle(h); }
    // A negative length means the vector's real size; another value is passed as claimed, whatever
    // the buffer holds. The bytes are a by-value copy, so the pointer in the session info is good
    // only during the call.
    int32_t Give(std::vector<uint8_t> bytes, int32_t type = 1, int32_t length = -1)
    {
        RCL_SESSION_INFO s{1, bytes.data(), length < 0 ? (int32_t)bytes.size() : length};
        return RCL_SetSourceSessionInfo(h, type, &s);
    }
};

TEST(RecastStreamHeader, TheFiveTagsGiveTheStreamsDescription)
{
    for (uint16_t system : {1, 2, 3, 4}) {
        Handle x;
        ASSERT_EQ(x.Give(Current(system, 0x100, 0x7110)), 0) << system;
        RCL_MEDIA_INFO m;
        // The non-zero fill shows up any byte the getter leaves unwritten, since the whole struct
        // is compared below.
        std::memset(&m, 0xEE, sizeof m);
        ASSERT_EQ(RCL_GetSourceMediaInfo(x.h, &m), 0);
        RCL_MEDIA_INFO want{};
        want.nSystemFormat = system;
        want.bHasVideo = 1;
        want.nVideoFormat = 0x100;
        want.bHasAudio = 1;
        want.nAudioFormat = 0x7110;
        want.wChannels = 1;
        want.wBitsPerSample = 16;
        want.nSampleRate = 8000;
        want.nAudioBitrate = 64000;
        EXPECT_EQ(std::memcmp(&m, &want, sizeof m), 0) << "system format " << system;
    }
    {
        // Current still writes a rate of 8000, yet with audio code 0 the reported rate must be 0.
        Handle x;  // video only
        ASSERT_EQ(x.Give(Current(2, 0x100, 0)), 0);
        RCL_MEDIA_INFO m{};
        ASSERT_EQ(RCL_GetSourceMediaInfo(x.h, &m), 0);
        EXPECT_EQ(m.nVideoFormat, 0x100);
        EXPECT_EQ(m.nAudioFormat, 0);
        EXPECT_EQ(m.bHasAudio, 0);
        EXPECT_EQ(m.nSampleRate, 0);
    }
    // Older writes the same fields for each tag, so the expected video code follows from the tag
    // alone.
    const struct {
        const char* tag;
        int32_t video;
    } older[] = {{"4ZQB", 1}, {"4WQB", 3}, {"4WVB", 3}, {"2WVB", 2}};
    for (const auto& o : older) {
        Handle x;
        // The shift binds before the OR: 288 * 65536 + 352 = 18874720, read back as 352 x 288.
        ASSERT_EQ(x.Give(Older(o.tag, 352 | 288u << 16)), 0) << o.tag;
        RCL_MEDIA_INFO m{};
        ASSERT_EQ(RCL_GetSourceMediaInfo(x.h, &m), 0);
        EXPECT_EQ(m.nSystemFormat, 1) << o.tag;
        EXPECT_EQ(m.nVideoFormat, o.video) << o.tag;
        EXPECT_EQ(m.nAudioFormat, 0x7111);
        EXPECT_EQ(m.wChannels, 2);
        EXPECT_EQ(m.nSampleRate, 16000);
        EXPECT_EQ(m.wWidth, 352);
        EXPECT_EQ(m.wHeight, 288);
        EXPECT_EQ(m.nAudioBitrate, 0);
    }
    Handle x;  // a size code tells no size: the stream page asks the device
    // Split into halves, 3 would give width 3 and height 0; both must be 0.
    ASSERT_EQ(x.Give(Older("4ZQB", 3)), 0);
    RCL_MEDIA_INFO m{};
    ASSERT_EQ(RCL_GetSourceMediaInfo(x.h, &m), 0);
    EXPECT_EQ(m.wWidth, 0);
    EXPECT_EQ(m.wHeight, 0);
}

TEST(RecastStreamHeader, OtherHeadersAreRefusedAndChangeNothing)
{
    Handle x;
    RCL_MEDIA_INFO m;
    EXPECT_NE(RCL_GetSourceMediaInfo(x.h, &m), 0) << "no header yet";
    std::vector<uint8_t> bad = Current(2, 0x100, 0x7110);
    // Only the last letter differs from an accepted tag, so comparing a prefix would not be
    // enough.
    std::memcpy(bad.data(), "ZQWC", 4);
    std::vector<uint8_t> longer = Current(2, 0x100, 0x7110);
    longer.push_back(0);
    std::vector<uint8_t> shorter = Current(2, 0x100, 0x7110);
    shorter.resize(39);
    // System formats 0 and 5 lie just outside the accepted 1 to 4.
    const std::vector<uint8_t> refused[] = {
        bad, longer, shorter, Current(0, 0x100, 0), Current(5, 0x100, 0), std::vector<uint8_t>(40, 0),
    };
    for (const auto& r : refused)
        EXPECT_NE(x.Give(r), 0) << r.size();
    EXPECT_NE(x.Give(Current(2, 0x100, 0), 2), 0) << "type 2";
    EXPECT_NE(x.Give(Current(2, 0x100, 0), 1, 39), 0) << "a length of 39";
    EXPECT_NE(x.Give(Current(2, 0x100, 0), 1, 4096), 0) << "a length of 4096";
    EXPECT_NE(RCL_SetSourceSessionInfo(x.h, 1, nullptr), 0);
    RCL_SESSION_INFO empty{1, nullptr, 40};
    EXPECT_NE(RCL_SetSourceSessionInfo(x.h, 1, &empty), 0);
    std::vector<uint8_t> good = Current(3, 0x100, 0x2001);
    // Only the first field differs from what Give sends; the same bytes are accepted below.
    RCL_SESSION_INFO zeroType{0, good.data(), 40};
    EXPECT_NE(RCL_SetSourceSessionInfo(x.h, 1, &zeroType), 0);
    EXPECT_NE(RCL_GetSourceMediaInfo(x.h, &m), 0) << "still no header";

    ASSERT_EQ(x.Give(good), 0);
    // The bad header carries system format 2 and the good one 3, so the check below can tell which
    // was kept.
    EXPECT_NE(x.Give(bad), 0);
    ASSERT_EQ(RCL_GetSourceMediaInfo(x.h, &m), 0);
    EXPECT_EQ(m.nSystemFormat, 3) << "a refused header leaves the last good one";
    EXPECT_NE(RCL_GetSourceMediaInfo(x.h, nullptr), 0);
    EXPECT_NE(RCL_SetSourceSessionInfo(nullptr, 1, &zeroType), 0);
    EXPECT_NE(RCL_GetSourceMediaInfo(nullptr, &m), 0);
}

}  // namespace
