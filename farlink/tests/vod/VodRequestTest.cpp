// The open body of every start form, byte for byte, as one table; the
// transcoding body, the stream information and the record label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/config/ConvertStreamInfo.h"
#include "module/vod/VodLabel.h"
#include "module/vod/VodRequest.h"

namespace {

// Two lowercase digits for each byte, high half first, so a mismatch prints as readable text and
// the expected bodies can be joined from strings.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

const FLK_TIME kStart{2026, 3, 14, 9, 26, 53};
const FLK_TIME kStop{2026, 3, 14, 10, 0, 0};
// kStart and kStop on the wire.
const std::string kStartHex = "000007ea000000030000000e000000090000001a00000035";
const std::string kStopHex = "000007ea000000030000000e0000000a0000000000000000";
// Counts bytes, not digits: Zeros(4) is eight characters.
const std::string Zeros(size_t n) { return std::string(2 * n, '0'); }

VOD_REQUEST ByName(uint32_t type, uint32_t command, const char* name)
{
    VOD_REQUEST r{};
    r.dwType = type;
    r.dwCommand = command;
    std::snprintf(r.struTarget.szFileName, sizeof r.struTarget.szFileName, "%s", name);
    return r;
}

// Fills every optional field with its own value, whatever the type, so that a body shows which
// ones its form sends: types 2 and 4 send the condition fields, type 5 sends the two words, and
// the PC-NVR form sends neither.
VOD_REQUEST ByTime(uint32_t type, uint32_t command, int32_t channel)
{
    VOD_REQUEST r{};
    r.dwType = type;
    r.dwCommand = command;
    VOD_TARGET_BY_TIME& t = r.struTarget.struTime;
    t.lChannel = channel;
    t.struStart = kStart;
    t.struStop = kStop;
    t.dwWordA = 0x01020304;
    t.dwWordB = 0xA0B0C0D0;
    t.byCond1 = 0x11;
    t.byCond2 = 0x22;
    t.byCond3 = 0x33;
    t.dwCondWord = 0x44556677;
    return r;
}

struct Case {
    const char* what;
    VOD_REQUEST request;
    std::string body;
};

std::vector<Case> Cases()
{
    std::vector<Case> c;
    // "ch01_0001.mp4" is 13 bytes: 6368 3031 5f30 3030 312e 6d70 34.
    const std::string name = "636830315f303030312e6d7034";
    // This command puts a 4-byte length before the name and one byte after it, 00 for playback and
    // 01 for download. The length counts the name alone, 13 = 0x0d.
    c.push_back({"by name, capability bit set", ByName(1, 0x11610A, "ch01_0001.mp4"), "0000000d" + name + "00"});
    c.push_back({"download by name, capability bit set", ByName(3, 0x11610A, "ch01_0001.mp4"), "0000000d" + name + "01"});
    // The older command sends the bare name with no length, terminator or download byte, so types
    // 1 and 3 give the same body.
    c.push_back({"by name, older device", ByName(1, 0x30101, "ch01_0001.mp4"), name});
    c.push_back({"download by name, older device", ByName(3, 0x30101, "ch01_0001.mp4"), name});
    c.push_back({"reverse by name", ByName(1, 0x30123, "ch01_0001.mp4"), name});
    // The 00 in second place comes from the type, not from a condition field: it sits between
    // byCond1 and byCond2 and turns to 01 for type 4.
    const std::string timeTail = "11" "00" "22" "33" "44556677";
    c.push_back({"by time", ByTime(2, 0x30102, 5), "00000005" + kStartHex + kStopHex + timeTail});
    c.push_back({"reverse by time", ByTime(2, 0x30124, 33), "00000021" + kStartHex + kStopHex + timeTail});
    c.push_back({"download by time", ByTime(4, 0x30102, 5),
                 "00000005" + kStartHex + kStopHex + "11" "01" "22" "33" "44556677"});
    c.push_back({"type 5", ByTime(5, 0x3010C, 2), "00000002" + kStartHex + kStopHex + "01020304" "a0b0c0d0"});
    {
        VOD_REQUEST r = ByTime(2, 0x116004, 7);
        // One field holds two strings, the IPv4 text at offset 0 and the IPv6 text at offset 16.
        // On the wire they become 4 and 16 binary bytes.
        std::snprintf(r.szPcNvrAddr, 16, "%s", "10.1.2.3");
        std::snprintf(r.szPcNvrAddr + 16, 128, "%s", "fe80::1");
        r.wPcNvrPort = 8000;
        // Both texts are filled without a terminator, so all 64 and 48 bytes must be sent; code
        // that stopped one short would show a zero at the end.
        std::memset(r.szPcNvrTextA, 'A', sizeof r.szPcNvrTextA);
        std::memset(r.szPcNvrTextB, 'B', sizeof r.szPcNvrTextB);
        std::string textA, textB;
        for (int i = 0; i < 64; ++i) textA += "41";
        for (int i = 0; i < 48; ++i) textB += "42";
        c.push_back({"PC-NVR", r,
                     "0a010203" "fe800000000000000000000000000001" + Zeros(4) + "1f40" + Zeros(2) + textA + textB +
                         "00000007" + kStartHex + kStopHex});
    }
    {
        VOD_REQUEST r{};
        r.dwType = 6;
        r.dwCommand = 0x11601A;
        VOD_TARGET_BY_STREAM& s = r.struTarget.struStream;
        // 72 covers the stream identifier block: 4 + 32 + 4 + 32. The body's first word, 0x9c =
        // 156, counts the whole body, itself included.
        s.struStream.dwSize = 72;
        std::memcpy(s.struStream.byID, "cam-7", 5);
        s.struStream.dwChannel = 9;
        std::memset(s.struStream.byRes, 0xEE, sizeof s.struStream.byRes);  // never sent
        s.struStart = kStart;
        s.struStop = kStop;
        s.dwCondWord = 0x0A0B0C0D;
        // The three values differ because the wire order does: byCond2, byCond3, byCond1, then a
        // zero byte, giving 02030100.
        s.byCond1 = 1;
        s.byCond2 = 2;
        s.byCond3 = 3;
        c.push_back({"by stream identifier", r,
                     "0000009c" "00000048" "63616d2d37" + Zeros(27) + "00000009" + Zeros(32) + kStartHex + kStopHex +
                         "02030100" "0a0b0c0d" + Zeros(24)});
    }
    return c;
}

TEST(VodRequest, OpenBodiesOfEveryStartForm)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Filled with 0xCC so that a byte the builder skips shows up as cc instead of passing for
        // a zero.
        std::vector<uint8_t> out(kVodRequestRoom, 0xCC);
        const int n = BuildPlayBackRequest(c.request, out.data(), out.size());
        // Must stop the test here: a result of -1 cast to size_t would send Hex far past the
        // buffer.
        ASSERT_GE(n, 0);
        EXPECT_EQ(Hex(out.data(), size_t(n)), c.body);
    }
}

TEST(VodRequest, LengthsAndRefusals)
{
    uint8_t out[200];
    VOD_REQUEST r = ByTime(2, 0x30102, 1);
    // Channel 4, two times of 24 each and an 8-byte tail make 60.
    EXPECT_EQ(BuildPlayBackRequest(r, out, sizeof out), 60);
    r.dwType = 7;
    EXPECT_EQ(BuildPlayBackRequest(r, out, sizeof out), 0) << "a type outside 1..6 has an empty body";
    r = ByTime(2, 0x116004, 1);
    SetLastErrorNumber(0);
    // The PC-NVR body takes 192 bytes: 140 for addresses, port and texts, 4 for the channel and 48
    // for the times. A room of 191 is one short and must be refused.
    EXPECT_EQ(BuildPlayBackRequest(r, out, 191), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    // A name that fills its field without a terminator stops at 99 bytes.
    VOD_REQUEST full{};
    full.dwType = 1;
    full.dwCommand = 0x11610A;
    std::memset(full.struTarget.szFileName, 'x', sizeof full.struTarget.szFileName);
    // 4 length bytes, 99 name bytes and the download byte make 104; out[3] is the low byte of the
    // big-endian length.
    EXPECT_EQ(BuildPlayBackRequest(full, out, sizeof out), 104);
    EXPECT_EQ(out[3], 99);
}

TEST(VodRequest, ConvertBodyAndStreamInfo)
{
    uint8_t record[28];
    for (int i = 0; i < 28; ++i) record[i] = uint8_t(i + 1);
    uint32_t a = 0x11223344, b = 0x55667788;
    uint16_t c = 0x99AA;
    // The two words and the 16-bit value are stored in host order and come out big-endian. Bytes 0
    // to 3 and 14 to 20 pass unchanged, and the last seven are sent as zeros although the record
    // holds 22 to 28 there.
    std::memcpy(record + 4, &a, 4);
    std::memcpy(record + 8, &b, 4);
    std::memcpy(record + 12, &c, 2);
    uint8_t wire[28];
    BuildVodConvertBody(record, wire);
    EXPECT_EQ(Hex(wire, 28), "01020304" "11223344" "55667788" "99aa" "0f101112131415" + Zeros(7));

    FLK_STREAM_INFO info{};
    std::memcpy(info.byID, "id", 2);
    info.dwChannel = 0x01020304;
    uint8_t w72[72];
    // Last argument 0 writes the wire form and 1 reads it back. info.dwSize is left at 0 here, yet
    // the copy read back has 72.
    ASSERT_EQ(ConvertStreamInfo(w72, &info, 0), 0);
    FLK_STREAM_INFO back{};
    ASSERT_EQ(ConvertStreamInfo(w72, &back, 1), 0);
    EXPECT_EQ(back.dwSize, 72u);
    EXPECT_EQ(back.dwChannel, 0x01020304u);
    // Three bytes are compared so that the zero after "id" is checked too.
    EXPECT_EQ(std::memcmp(back.byID, "id", 3), 0);
    SetLastErrorNumber(0);
    EXPECT_EQ(ConvertStreamInfo(w72, nullptr, 0), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
}

TEST(VodRequest, RecordLabelWireForm)
{
    VOD_RECORD_LABEL label{};
    label.dwSize = 0xDEAD;  // not read
    label.struTime = kStart;
    label.byFlag = 1;
    // Reserved bytes are set to 0xFF here and in byRes2 to show that they go out as zeros.
    label.byRes1[0] = 0xFF;
    std::memcpy(label.sLabelName, "door", 4);
    std::memset(label.byRes2, 0xFF, sizeof label.byRes2);
    uint8_t wire[112];
    ASSERT_EQ(ConvertVODLabel(wire, &label, 0), 0);
    // The size word is the wire length, 0x70 = 112: 4 + 24 for the time + 4 for the flag and
    // padding + 40 for the name + 40 reserved.
    EXPECT_EQ(Hex(wire, 112), "00000070" + kStartHex + "01000000" "646f6f72" + Zeros(36) + Zeros(40));
    VOD_RECORD_LABEL back{};
    ASSERT_EQ(ConvertVODLabel(wire, &back, 1), 0);
    EXPECT_EQ(back.struTime.dwSecond, 53u);
    EXPECT_EQ(std::string(back.sLabelName), "door");
    // Lowers the size word from 112 to 111. Reading back requires the exact size, unlike the host
    // dwSize, which is ignored when writing.
    wire[3] = 111;
    SetLastErrorNumber(0);
    EXPECT_EQ(ConvertVODLabel(wire, &back, 1), -1);
    EXPECT_EQ(GetLastErrorNumber(), 6u);
}

} // namespace
