// The open answer and the stream messages, with the bad forms a device may
// send: header lengths 0, 41 and 200, answers and messages cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/vod/VodRecords.h"
#include "module/vod/VodReply.h"

namespace {

// Builds four big-endian words (size, two information words, announced header length), then the
// header bytes and one capability byte. The announced length and the bytes really stored are
// separate arguments; a 40-byte header gives 16 + 40 + 1 = 57 bytes.
std::vector<uint8_t> NameAnswer(uint32_t size, uint32_t headerLength, size_t headerBytes, uint8_t drawByte)
{
    std::vector<uint8_t> r(16 + headerBytes + 1);
    wire::PutBe32(&r[0], size);
    wire::PutBe32(&r[4], 0xA);
    wire::PutBe32(&r[8], 0xB);
    wire::PutBe32(&r[12], headerLength);
    // Counting up from 0x40 makes each header byte differ from its neighbours, so a copy shifted
    // by one fails the memcmp.
    for (size_t i = 0; i < headerBytes; ++i) r[16 + i] = uint8_t(0x40 + i);
    r[16 + headerBytes] = drawByte;
    return r;
}

TEST(VodReply, OpenAnswerByName)
{
    struct {
        const char* what;
        uint32_t headerLength;
        size_t headerBytes;
        // With a 40-byte header, which ends at byte 56, a cut at 30 falls inside the header and is
        // refused. A cut at 56 loses only the capability byte, which is accepted and reads as 0.
        size_t cut;  // bytes received, 0 = all
        int result;
        uint32_t drawFrame;
    } cases[] = {
        {"header of 40", 40, 40, 0, 0, 1},
        {"no header", 0, 0, 0, 0, 1},
        {"header of 41", 41, 41, 0, 0, 1},
        {"header of 100, the field's room", 100, 100, 0, 0, 1},
        {"header of 200", 200, 200, 0, -1, 0},
        {"header runs past the answer", 40, 40, 30, -1, 0},
        {"answer ends with the header: no capability byte", 40, 40, 56, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> r = NameAnswer(1000000, c.headerLength, c.headerBytes, 3);
        // Only the length passed is shortened; the vector keeps its bytes. A parser reading past
        // the cut at 56 would find the capability byte 3 and report 1 instead of the expected 0.
        const uint32_t length = c.cut ? uint32_t(c.cut) : uint32_t(r.size());
        VOD_OPEN_ANSWER a;
        SetLastErrorNumber(0);
        ASSERT_EQ(ParsePlayBackReply(VOD_PLAY_BY_NAME, r.data(), length, &a), c.result);
        if (c.result != 0) {
            EXPECT_EQ(GetLastErrorNumber(), 11u);
            // After a refusal only the error number is checked, as the answer's fields have no
            // expected values then.
            continue;
        }
        EXPECT_EQ(a.dwSizeLow, 1000000u);
        EXPECT_EQ(a.dwInfoA, 0xAu);
        EXPECT_EQ(a.dwInfoB, 0xBu);
        EXPECT_EQ(a.dwHeaderLen, c.headerLength);
        EXPECT_EQ(std::memcmp(a.byHeader, &r[16], c.headerLength), 0);
        EXPECT_EQ(a.dwDrawFrame, c.drawFrame);
    }
}

TEST(VodReply, OpenAnswerByTime)
{
    // The by-time answer has its header length at byte 24 and its capability byte at 28. It
    // announces 40 header bytes but ends without them, which must still parse.
    std::vector<uint8_t> r(29, 0);
    wire::PutBe32(&r[0], 0x89ABCDEF);
    // The top bit becomes dwSizeFlag and the rest the high word, so 0x80000002 over 0x89ABCDEF
    // gives a total of 0x289ABCDEF with flag 1.
    wire::PutBe32(&r[4], 0x80000002);  // flag and high word 2
    wire::PutBe32(&r[24], 40);
    r[28] = 1;
    VOD_OPEN_ANSWER a;
    for (uint32_t type : {2u, 4u, 5u, 6u}) {
        ASSERT_EQ(ParsePlayBackReply(type, r.data(), uint32_t(r.size()), &a), 0);
        EXPECT_EQ(a.qwTotalLen, 0x289ABCDEFull);
        EXPECT_EQ(a.dwSizeLow, 0x89ABCDEFu);
        EXPECT_EQ(a.dwSizeHigh, 2u);
        EXPECT_EQ(a.dwSizeFlag, 1u);
        EXPECT_EQ(a.dwDrawFrame, 1u);
        EXPECT_EQ(a.dwHeaderLen, 0u) << "the header of a by-time stream comes as message 19";
    }
    // The announced length is checked even though no header is taken from this answer: 40 passes,
    // 200 is refused.
    wire::PutBe32(&r[24], 200);
    SetLastErrorNumber(0);
    EXPECT_EQ(ParsePlayBackReply(2, r.data(), uint32_t(r.size()), &a), -1);
    EXPECT_EQ(GetLastErrorNumber(), 11u);
    // An answer of 8 bytes: sizes only, no capability, no crash.
    wire::PutBe32(&r[24], 40);
    // Byte 28 of the buffer still holds 1, so a result of 0 shows that the parser stops at the 8
    // bytes it was given.
    ASSERT_EQ(ParsePlayBackReply(2, r.data(), 8, &a), 0);
    EXPECT_EQ(a.dwDrawFrame, 0u);
}

TEST(VodReply, StreamHeaderMessage)
{
    // Two information words at 4 and 8, the header length at 12 and the 40 header bytes from 16
    // make 56 bytes.
    std::vector<uint8_t> p(56, 0);
    wire::PutBe32(&p[4], 7);
    wire::PutBe32(&p[8], 8);
    wire::PutBe32(&p[12], 40);
    for (int i = 0; i < 40; ++i) p[16 + i] = uint8_t(i);
    uint32_t a = 0, b = 0, announced = 0;
    uint8_t header[40];
    ASSERT_EQ(ParseVodStreamHeader(p.data(), 56, &a, &b, header, &announced), 0);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 8u);
    EXPECT_EQ(header[39], 39);
    // This message takes a 40-byte header and refuses 0 and 41, both of which the by-name answer
    // accepts. The announced length is handed back even on refusal.
    for (uint32_t bad : {0u, 41u, 200u}) {
        wire::PutBe32(&p[12], bad);
        SetLastErrorNumber(0);
        EXPECT_EQ(ParseVodStreamHeader(p.data(), 56, &a, &b, header, &announced), -1) << bad;
        EXPECT_EQ(GetLastErrorNumber(), 11u);
        EXPECT_EQ(announced, bad);
    }
    // A valid length is put back so that the short message is the only reason left for a refusal.
    wire::PutBe32(&p[12], 40);
    // 12 ends before the length word, 16 ends right after it with no header, and 55 is one byte
    // short of the full message.
    for (uint32_t cut : {0u, 12u, 16u, 55u}) {
        SetLastErrorNumber(0);
        EXPECT_EQ(ParseVodStreamHeader(p.data(), cut, &a, &b, header, &announced), -1) << cut;
        EXPECT_EQ(GetLastErrorNumber(), 11u);
    }
}

TEST(VodReply, WordMessagesCutShortAreRefused)
{
    uint8_t p[8];
    wire::PutBe32(p, 0x01020304);
    wire::PutBe32(p + 4, 0x80000005);
    uint64_t pos = 0;
    // The flag selects the width: false needs 4 bytes, true needs 8 with the low word first.
    EXPECT_EQ(ParseVodPosition(p, 4, false, &pos), 0);
    EXPECT_EQ(pos, 0x01020304u);
    EXPECT_EQ(ParseVodPosition(p, 3, false, &pos), -1);
    EXPECT_EQ(ParseVodPosition(p, 7, true, &pos), -1);
    ASSERT_EQ(ParseVodPosition(p, 8, true, &pos), 0);
    // A position keeps the whole high word, top bit included. The total length below splits the
    // same word instead: 0x80000005 gives high word 5 and flag 1.
    EXPECT_EQ(pos, 0x8000000501020304ull);
    uint32_t low = 0, high = 0, flag = 0, status = 0;
    uint64_t total = 0;
    EXPECT_EQ(ParseVodTotalLength(p, 7, &low, &high, &flag, &total), -1);
    ASSERT_EQ(ParseVodTotalLength(p, 8, &low, &high, &flag, &total), 0);
    EXPECT_EQ(total, 0x501020304ull);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(ParseVodConvertAnswer(p, 3, &status), -1);
    ASSERT_EQ(ParseVodConvertAnswer(p, 4, &status), 0);
    EXPECT_EQ(status, 0x01020304u);
}

} // namespace
