// The road a live view takes, its command and the request it sends, as one
// table of cases: the private bodies byte for byte and the RTSP URLs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/preview/PreviewMode.h"
#include "module/preview/PreviewRequest.h"

namespace {

// One row of kCases: the inputs up to caps, then what is expected. Rows are filled by position, so
// a field added or moved in the middle shifts the values after it in every row.
struct Case {
    const char* what;
    int32_t linkMode;
    uint32_t streamType;
    int32_t channel;
    uint32_t sourceKind;
    const char* streamId;
    uint8_t previewMode;
    int32_t recordStream;
    uint8_t protoType;
    int32_t separate;
    PREVIEW_DEVICE_CAPS caps;
    // Expected: -1 and the error, or the road.
    int result;
    // Compared only when result is not 0; the fields after it only when it is 0.
    uint32_t error;
    uint32_t command;
    // The link kind CheckPreviewMode settles on, which may differ from linkMode: 3 becomes 1 on
    // the private road and 5 on the standard one.
    int32_t effective;
    int32_t standard;
    const char* body;  // hex, private road
    const char* url;   // standard road, device at 127.0.0.2, port 554
};

PREVIEW_PARA Para(const Case& c)
{
    PREVIEW_PARA p{};
    p.lUserID = 0;
    p.lChannel = c.channel;
    p.nPreviewMode = c.linkMode;
    p.dwStreamType = c.streamType;
    p.dwSourceKind = c.sourceKind;
    // strncpy fills the rest of the field with zeros but adds no terminator to an ID as long as
    // the field; the IDs in the table are empty or abc.
    std::strncpy(p.sStreamID, c.streamId, sizeof p.sStreamID);
    p.byPreviewMode = c.previewMode;
    p.bRecordStream = c.recordStream;
    p.byProtoType = c.protoType;
    p.bSeparateStream = c.separate;
    return p;
}

std::string Hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string Zeros(size_t n) { return std::string(2 * n, '0'); }

// Protocol words: main-stream code in bits 8..15, sub-stream code in 0..7.
const PREVIEW_DEVICE_CAPS kPrivate{0x0F0F, 0, 0, 0, 0, 0};
// Code 0xFF in both halves leaves the road open: the rows show it decided by the link mode (4
// private, 5 standard) or by a non-zero protocol type.
const PREVIEW_DEVICE_CAPS kAny{0xFFFF, 0, 0, 0, 0, 0};
const PREVIEW_DEVICE_CAPS kStandard{0x1111, 0, 0, 0, 0, 0};

// Stands ahead of kCases because the rows keep c_str() pointers into this string and the next, and
// objects in one file are initialised in order. The body is 4 + 4 + 1 + 1 + 62 = 72 bytes, and its
// first word, 0x48, is that length.
const std::string kLegacy = "00000048" "00000005" "00" "01" + Zeros(62);
// Channel -1 goes out as ffffffff. The ID takes 32 bytes, abc and 29 zeros, which makes 4 + 4 + 4
// + 32 = 44.
const std::string kStreamIdBody = "ffffffff" "00000000" "00" "00" "00" "00" "616263" + Zeros(29);

// A 12-byte body is the channel, the stream type and four single bytes. The third is the transport
// hint from the second capability value: bit 2 gives 4, else bit 0 gives 2, else bit 1 gives 3, so
// 0x07 yields 4 and 0x03 yields 2. The fourth is 1 in the rows whose link kind is UDP or
// multicast. A plain private view sends command 0x30000 plus the link kind, the standard road
// 0x30000 whatever the mode; a zero channel adds 0x100000.
const Case kCases[] = {
    {"RTP on a private device goes as UDP", 3, 0, 1, 0, "", 0, 0, 0, 0, kPrivate, 0, 0, 0x30001, 1, 0,
     "00000001" "00000000" "00" "00" "00" "01", nullptr},
    {"TCP on a private device", 0, 0, 1, 0, "", 0, 0, 0, 0, kPrivate, 0, 0, 0x30000, 0, 0,
     "00000001" "00000000" "00" "00" "00" "00", nullptr},
    {"multicast, sub stream", 2, 1, 7, 0, "", 0, 0, 0, 0, kPrivate, 0, 0, 0x30002, 2, 0,
     "00000007" "00000001" "00" "00" "00" "01", nullptr},
    {"mode 4 on code 0xFF without protocol type stays private TCP", 4, 0, 1, 0, "", 0, 0, 0, 0, kAny, 0, 0, 0x30000, 0,
     0, "00000001" "00000000" "00" "00" "00" "00", nullptr},
    {"mode 5 on code 0xFF without protocol type takes the standard road", 5, 0, 1, 0, "", 0, 0, 0, 0, kAny, 0, 0,
     0x30000, 8, 1, nullptr, "rtsp://127.0.0.2:554/mpeg4/ch01/main/av_stream"},
    {"code 0xFF with a protocol type takes the standard road", 0, 0, 1, 0, "", 0, 0, 1, 0, kAny, 0, 0, 0x30000, 4, 1,
     nullptr, "rtsp://127.0.0.2:554/mpeg4/ch01/main/av_stream"},
    {"code 0x0F with mode 5", 5, 0, 1, 0, "", 0, 0, 0, 0, kPrivate, -1, 17, 0, 0, 0, nullptr, nullptr},
    {"code 0x00 with mode 4", 4, 1, 1, 0, "", 0, 0, 0, 0, PREVIEW_DEVICE_CAPS{0, 0, 0, 0, 0, 0}, -1, 17, 0, 0, 0,
     nullptr, nullptr},
    {"link mode above 8", 9, 0, 1, 0, "", 0, 0, 0, 0, kStandard, -1, 17, 0, 0, 0, nullptr, nullptr},
    {"stream ID without channel: the 44-byte body", 0, 0, -1, 2, "abc", 0, 0, 0, 0, kPrivate, 0, 0, 0x30000, 0, 0,
     kStreamIdBody.c_str(), nullptr},
    {"stream ID without channel: the standard path", 0, 0, -1, 2, "abc", 0, 0, 0, 0, kStandard, 0, 0, 0x30000, 4, 1,
     nullptr, "rtsp://127.0.0.2:554/mpeg4/streamidabc/main/av_stream"},
    {"stream ID takes the requested mode for its command", 3, 0, -1, 2, "abc", 0, 0, 0, 0, kPrivate, 0, 0, 0x30003, 1,
     0, kStreamIdBody.c_str(), nullptr},
    {"zero channel 3, private", 1, 0, 3, 1, "", 0, 0, 0, 0, kPrivate, 0, 0, 0x130001, 1, 0,
     "00000003" "00000000" "00" "00" "00" "01", nullptr},
    {"zero channel 3, standard", 0, 0, 3, 1, "", 0, 0, 0, 0, kStandard, 0, 0, 0x130000, 4, 1, nullptr,
     "rtsp://127.0.0.2:554/mpeg4/ch00/zero03/main/av_stream"},
    {"sub stream, record flag, device offers the record path", 0, 1, 1, 0, "", 0, 1, 0, 0,
     PREVIEW_DEVICE_CAPS{0x1111, 0, 0, 0, 0x04, 0}, 0, 0, 0x30000, 4, 1, nullptr,
     "rtsp://127.0.0.2:554/mpeg4/ch01/streaming/record/102"},
    {"main stream, record flag, device offers the record path", 0, 0, 12, 0, "", 0, 1, 0, 0,
     PREVIEW_DEVICE_CAPS{0x1111, 0, 0, 0, 0x04, 0}, 0, 0, 0x30000, 4, 1, nullptr,
     "rtsp://127.0.0.2:554/mpeg4/ch12/streaming/record/101"},
    {"record flag on a device without the record path", 0, 1, 1, 0, "", 0, 1, 0, 0, kStandard, 0, 0, 0x30000, 4, 1,
     nullptr, "rtsp://127.0.0.2:554/mpeg4/ch01/sub/av_stream"},
    {"third stream in standard form", 0, 2, 1, 0, "", 0, 0, 0, 0, PREVIEW_DEVICE_CAPS{0x0001, 0, 0, 0, 0, 0x01}, 0,
     0, 0x30000, 4, 1, nullptr, "rtsp://127.0.0.2:554/mpeg4/ch01/stream3/av_stream"},
    {"third stream without the standard flag stays private", 0, 2, 1, 0, "", 0, 0, 0, 0,
     PREVIEW_DEVICE_CAPS{0x000F, 0, 0, 0, 0, 0x02}, 0, 0, 0x30000, 0, 0,
     "00000001" "00000002" "00" "00" "00" "00", nullptr},
    {"RTSP over TCP as kind 7 by the stream ability", 0, 0, 1, 0, "", 0, 0, 0, 0,
     PREVIEW_DEVICE_CAPS{0x1111, 0, 0x80, 0, 0, 0}, 0, 0, 0x30000, 7, 1, nullptr,
     "rtsp://127.0.0.2:554/mpeg4/ch01/main/av_stream"},
    {"standard road: RTP as 5", 3, 0, 1, 0, "", 0, 0, 0, 0, kStandard, 0, 0, 0x30000, 5, 1, nullptr,
     "rtsp://127.0.0.2:554/mpeg4/ch01/main/av_stream"},
    {"standard road: multicast as 6", 2, 0, 1, 0, "", 0, 0, 0, 0, kStandard, 0, 0, 0x30000, 6, 1, nullptr,
     "rtsp://127.0.0.2:554/mpeg4/ch01/main/av_stream"},
    {"preview mode 1 without the capability: the 72-byte form", 1, 0, 5, 0, "", 1, 0, 0, 0,
     PREVIEW_DEVICE_CAPS{0x0F0F, 0, 0, 0x00, 0, 0}, 0, 0, 0x111273, 1, 0, kLegacy.c_str(), nullptr},
    {"preview mode 1 with the capability: the byte in the 12-byte form", 0, 0, 5, 0, "", 1, 1, 0, 0,
     PREVIEW_DEVICE_CAPS{0x0F0F, 0, 0, 0x08, 0, 0}, 0, 0, 0x30000, 0, 0,
     "00000005" "00000000" "01" "01" "00" "00", nullptr},
    {"transport hint: bit 2 before the others", 0, 0, 1, 0, "", 0, 0, 0, 0,
     PREVIEW_DEVICE_CAPS{0x0F0F, 0x07, 0, 0, 0, 0}, 0, 0, 0x30000, 0, 0,
     "00000001" "00000000" "00" "00" "04" "00", nullptr},
    {"transport hint: bit 0", 0, 0, 1, 0, "", 0, 0, 0, 0, PREVIEW_DEVICE_CAPS{0x0F0F, 0x03, 0, 0, 0, 0}, 0, 0,
     0x30000, 0, 0, "00000001" "00000000" "00" "00" "02" "00", nullptr},
    {"transport hint: bit 1", 0, 0, 1, 0, "", 0, 0, 0, 0, PREVIEW_DEVICE_CAPS{0x0F0F, 0x02, 0, 0, 0, 0}, 0, 0,
     0x30000, 0, 0, "00000001" "00000000" "00" "00" "03" "00", nullptr},
    {"separate stream", 0, 0, 1, 0, "", 0, 0, 0, 1, kPrivate, 0, 0, 0x30004, 0, 0,
     "00000001" "00000000" "00" "00" "00" "00", nullptr},
};

TEST(PreviewRequest, RoadCommandAndRequestOfEveryCase)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        PREVIEW_PARA para = Para(c);
        PREVIEW_MODE mode{};
        SetLastErrorNumber(0);
        // This has to come first: it fills mode, from which the command, the main link kind and
        // the private body are worked out.
        int rc = CheckPreviewMode(3, para, c.caps, &mode);
        ASSERT_EQ(c.result, rc);
        if (rc != 0) {
            EXPECT_EQ(c.error, GetLastErrorNumber());
            continue;
        }
        EXPECT_EQ(c.effective, mode.nEffectiveMode);
        EXPECT_EQ(c.standard, mode.bStandardPath);
        EXPECT_EQ(c.command, ChoosePreviewCommand(para, c.caps, mode));
        // Kinds up to 3 count as 0 for the main link and the higher ones pass through: 2 gives 0,
        // 7 gives 7.
        EXPECT_EQ(mode.nEffectiveMode <= 3 ? 0u : uint32_t(mode.nEffectiveMode), PreviewMainLinkKind(mode));
        if (!mode.bStandardPath) {
            ASSERT_NE(nullptr, c.body);
            uint8_t out[1024];
            // The filler makes a write beyond the body visible at out[n]; the longest body
            // expected is 72 bytes, far inside the array.
            std::memset(out, 0xAA, sizeof out);
            uint32_t n = BuildPrivateRequestBody(para, c.caps, mode, out, sizeof out);
            EXPECT_EQ(std::string(c.body), Hex(out, n));
            EXPECT_EQ(0xAA, out[n]) << "nothing written past the body";
        } else {
            ASSERT_NE(nullptr, c.url);
            char url[1024];
            int n = BuildRtspUrl(para, c.caps, "127.0.0.2", 554, url, sizeof url);
            EXPECT_EQ(std::string(c.url), url);
            EXPECT_EQ(int(std::strlen(c.url)), n);
        }
    }
}

TEST(PreviewRequest, UrlOfAnIpv6DeviceTakesBracketsAndShortRoomIsRefused)
{
    PREVIEW_PARA p{};
    p.lChannel = 1;
    char url[128];
    // The colons of an IPv6 address would run into the one before the port, hence the brackets.
    EXPECT_GT(BuildRtspUrl(p, kStandard, "fd00::2", 8554, url, sizeof url), 0);
    EXPECT_STREQ("rtsp://[fd00::2]:8554/mpeg4/ch01/main/av_stream", url);
    SetLastErrorNumber(0);
    // The URL has 47 characters and needs 48 bytes, so room for 20 must be refused with -1 rather
    // than filled with a cut URL.
    EXPECT_EQ(-1, BuildRtspUrl(p, kStandard, "fd00::2", 8554, url, 20));
    EXPECT_EQ(17u, GetLastErrorNumber());
    // A 32-character stream ID fills its field without a terminator.
    p.lChannel = -1;
    // With all 32 bytes set, the builder has to stop at the field's size. The source kind stays 0
    // here: channel -1 with an ID is enough for the streamid path.
    std::memset(p.sStreamID, 'z', sizeof p.sStreamID);
    EXPECT_GT(BuildRtspUrl(p, kStandard, "127.0.0.2", 554, url, sizeof url), 0);
    EXPECT_EQ("rtsp://127.0.0.2:554/mpeg4/streamid" + std::string(32, 'z') + "/main/av_stream", std::string(url));
    // Room for the body is checked.
    PREVIEW_MODE mode{};
    // p still has channel -1 and an ID, whose body takes 44 bytes; one byte less room gives 0.
    uint8_t small[43];
    EXPECT_EQ(0u, BuildPrivateRequestBody(p, kPrivate, mode, small, sizeof small));
}

TEST(PreviewRequest, IsStdStreamByStreamType)
{
    // Each of the first two streams is judged by its own half of the word, so 0x100F is no
    // standard sub stream although its main code is 0x10. Types 2 and 5 go by bits 0 and 3 of the
    // extra byte, and type 6 is not standard even with every bit set.
    struct {
        uint32_t type, word;
        uint8_t extra;
        bool standard;
    } cases[] = {
        {0, 0x1000, 0, true}, {0, 0x0F00, 0, false}, {1, 0x0010, 0, true}, {1, 0x100F, 0, false},
        {2, 0, 0x01, true},   {3, 0, 0x01, false},   {5, 0, 0x08, true},   {6, 0xFFFF, 0xFF, false},
    };
    for (const auto& c : cases) {
        PREVIEW_DEVICE_CAPS caps{c.word, 0, 0, 0, 0, c.extra};
        EXPECT_EQ(c.standard, IsStdStream(c.type, caps)) << c.type << " " << c.word;
    }
    // Pairs of link mode and RTSP kind. Modes 1 and 3 share kind 5, and the values tested outside
    // 0 to 5 come out as 4; refusing a mode such as 9 is left to CheckPreviewMode.
    const int32_t kinds[][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 5}, {4, 7}, {5, 8}, {6, 4}, {8, 4}, {-1, 4}};
    for (const auto& k : kinds) {
        EXPECT_EQ(k[1], ConvertRtspLinkMode(k[0])) << k[0];
    }
}

TEST(PreviewRequest, OlderExportsSplitTheWord)
{
    // Values neither call should produce, so an output left unwritten is noticed.
    int32_t mode = -1;
    uint32_t type = 9;
    // The top bit carries the stream type and the low bits the link mode: 0x80000001 is mode 1,
    // sub stream.
    SplitLinkModeWord(0x80000001u, &mode, &type);
    EXPECT_EQ(1, mode);
    EXPECT_EQ(1u, type);
    SplitLinkModeWord(0x00000002u, &mode, &type);
    EXPECT_EQ(2, mode);
    EXPECT_EQ(0u, type);
}

}  // namespace
