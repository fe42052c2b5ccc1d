// The device's answer: the stream head on both roads (short and odd lengths),
// the redirect of status 955, and the RTSP port the 0x20C04 answer gives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "module/preview/PreviewReply.h"
#include "module/preview/RtspPortQuery.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores v high byte first. Nothing checks the bounds, so b must already hold at + 4 bytes.
void Be32(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}
void Be16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// A reply body: stated header length, a 40-byte header of 1, 2, 3, ..., and
// what follows.
Bytes Reply(uint32_t stated, size_t size)
{
    // The length word needs four bytes to be written, so a smaller body starts at four and is cut
    // afterwards: size 0 gives an empty reply, size 43 one with 39 header bytes.
    Bytes b(size < 4 ? 4 : size, 0);
    Be32(b, 0, stated);
    b.resize(size);
    for (size_t i = 0; i < 40 && 4 + i < size; ++i) {
        b[4 + i] = uint8_t(i + 1);
    }
    return b;
}

// A head filled with 0xEE, so that a byte the parser leaves alone stays recognisable. The numeric
// fields start at 0 instead; a 0 found there later may have been written or merely left.
std::unique_ptr<PREVIEW_STREAM_HEAD> Head()
{
    std::unique_ptr<PREVIEW_STREAM_HEAD> h(new PREVIEW_STREAM_HEAD);
    std::memset(h.get(), 0xEE, sizeof *h);
    h->privateHeaderLength = h->standardHeaderLength = h->extraHeaderLength = 0;
    h->streamFormat = 0;
    h->portOffset = 0;
    h->udpPort = h->multicastPort = 0;
    return h;
}

TEST(PreviewReply, PrivateHeadTakesFortyBytesWhateverTheStatedLength)
{
    // 40 agrees with the body, 64 claims more than the 41 bytes that follow the length word, and 0
    // claims none; the parser must take forty in each case.
    for (uint32_t stated : {40u, 64u, 0u}) {
        SCOPED_TRACE(stated);
        Bytes r = Reply(stated, 45);
        r[44] = 2;
        auto h = Head();
        ASSERT_EQ(0, ParsePrivateStreamHead(1, r.data(), r.size(), 0, 0, h.get()));
        EXPECT_EQ(40u, h->privateHeaderLength);
        EXPECT_EQ(0, std::memcmp(h->privateHeader, r.data() + 4, 40));
        // The filler survives just past the copy; one byte too many would put the format 2 here.
        EXPECT_EQ(0xEE, h->privateHeader[40]);
        EXPECT_EQ(2, h->streamFormat);
        EXPECT_EQ(0u, h->standardHeaderLength);
    }
}

TEST(PreviewReply, PrivateHeadFieldsByModeAndFormatFour)
{
    // UDP: port offset at 44, format at 48, UDP port at 50.
    Bytes r = Reply(40, 52);
    Be32(r, 44, 212);
    r[48] = 4;
    Be16(r, 50, 8212);
    auto h = Head();
    ASSERT_EQ(0, ParsePrivateStreamHead(1, r.data(), r.size(), 1, 1, h.get()));
    EXPECT_EQ(212u, h->portOffset);
    EXPECT_EQ(4, h->streamFormat);
    EXPECT_EQ(8212, h->udpPort);
    EXPECT_EQ(40u, h->standardHeaderLength) << "format 4 is the standard header";
    EXPECT_EQ(0u, h->privateHeaderLength);
    // Multicast: the format at 44, the group's port at 46.
    r = Reply(40, 48);
    r[44] = 1;
    Be16(r, 46, 9000);
    h = Head();
    ASSERT_EQ(0, ParsePrivateStreamHead(1, r.data(), r.size(), 2, 2, h.get()));
    EXPECT_EQ(1, h->streamFormat);
    EXPECT_EQ(9000, h->multicastPort);
    // Fields that did not arrive read as 0.
    r = Reply(40, 45);
    // The reply ends after the first of the port offset's four bytes. The missing three count as
    // 0, giving 0x07000000. With a complete header a partial tail is no failure.
    r[44] = 7;
    h = Head();
    ASSERT_EQ(0, ParsePrivateStreamHead(1, r.data(), r.size(), 1, 1, h.get()));
    EXPECT_EQ(0, h->streamFormat);
    EXPECT_EQ(0, h->udpPort);
    EXPECT_EQ(7u << 24, h->portOffset);
}

TEST(PreviewReply, ReplyTooShortForAHeaderFailsWith11)
{
    // Empty, the length word alone, and one byte short of 4 + 40 = 44.
    for (size_t size : {0, 4, 43}) {
        Bytes r = Reply(40, size);
        auto h = Head();
        // Without this reset the 11 left by the former pass could satisfy the check below.
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, ParsePrivateStreamHead(1, r.data(), r.size(), 0, 0, h.get())) << size;
        EXPECT_EQ(11u, GetLastErrorNumber());
        EXPECT_EQ(0u, h->privateHeaderLength);
    }
}

TEST(PreviewReply, StandardHeadKeepsExtraBytesUpTo2047)
{
    // This reply has no length word: the header is bytes 0 to 39 and the rest is extra. At 40 +
    // 2048 the extra part is dropped whole, not cut to 2047, and the call still succeeds.
    struct {
        size_t length;
        int rc;
        uint32_t extra;
    } cases[] = {{40, 0, 0}, {64, 0, 24}, {40 + 2047, 0, 2047}, {40 + 2048, 0, 0}, {39, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes r(c.length);
        for (size_t i = 0; i < r.size(); ++i) {
            r[i] = uint8_t(i * 7);
        }
        auto h = Head();
        SetLastErrorNumber(0);
        ASSERT_EQ(c.rc, ParseStandardStreamHead(1, r.data(), r.size(), h.get()));
        if (c.rc != 0) {
            EXPECT_EQ(11u, GetLastErrorNumber());
            continue;
        }
        EXPECT_EQ(40u, h->standardHeaderLength);
        EXPECT_EQ(0, std::memcmp(h->standardHeader, r.data(), 40));
        EXPECT_EQ(c.extra, h->extraHeaderLength);
        // With no extra bytes expected this compares nothing, which keeps it valid for the 40-byte
        // reply, where data() + 40 is the end.
        EXPECT_EQ(0, std::memcmp(h->extraHeader, r.data() + 40, c.extra));
    }
}

TEST(PreviewReply, PrivateRedirectGivesAddressAndPort)
{
    // The IPv4 address is at 0, the IPv6 address in the 16 bytes from 4, the port at 24. Bytes 20
    // to 23 stay 0.
    Bytes b(26, 0);
    b[0] = 127, b[1] = 0, b[2] = 0, b[3] = 3;
    inet_pton(AF_INET6, "fd00::3", b.data() + 4);
    Be16(b, 24, 8554);
    PREVIEW_REDIRECT r{};
    ASSERT_EQ(0, ParsePrivateRedirect(b.data(), b.size(), &r));
    EXPECT_STREQ("127.0.0.3", r.host);
    EXPECT_STREQ("fd00::3", r.hostV6);
    EXPECT_EQ(8554, r.port);
    // Cut short: what did not arrive is 0.
    PREVIEW_REDIRECT s{};
    ASSERT_EQ(0, ParsePrivateRedirect(b.data(), 4, &s));
    EXPECT_STREQ("127.0.0.3", s.host);
    EXPECT_EQ(0, s.port);
}

TEST(PreviewReply, StandardRedirectTable)
{
    struct {
        std::string url;
        int rc;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"rtsp://H:8554/mpeg4/ch01/main/av_stream", 0, "H", 8554},
        {"   rtsp://127.0.0.3:554/x", 0, "127.0.0.3", 554},
        {"rtsp://255.255.255.255:1/", 0, "255.255.255.255", 1},
        {"http://H:8554/x", -1, nullptr, 0},
        {"rtsp://H8554/x", -1, nullptr, 0},
        {"rtsp://H:8554", -1, nullptr, 0},
        {"rtsp://:8554/x", -1, nullptr, 0},
        {"rtsp://H:/x", -1, nullptr, 0},
        {"rtsp://H:85a4/x", -1, nullptr, 0},
        {"rtsp://H:99999999999999999999/x", -1, nullptr, 0},
        {"rtsp://a-host-name-too-long:554/x", -1, nullptr, 0},
        {"rtsp://" + std::string(300, 'h') + ":554/x", -1, nullptr, 0},
        {"rtsp://H:1/" + std::string(3000, 'p'), 0, "H", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 60));
        PREVIEW_REDIRECT r{};
        SetLastErrorNumber(0);
        ASSERT_EQ(c.rc, ParseStandardRedirect(c.url.c_str(), c.url.size(), &r));
        if (c.rc != 0) {
            EXPECT_EQ(17u, GetLastErrorNumber());
            continue;
        }
        EXPECT_STREQ(c.host, r.host);
        EXPECT_EQ(c.port, r.port);
        // A length below the field's size proves the terminator is inside it, also for the path of
        // 3000 characters.
        EXPECT_LT(std::strlen(r.url), sizeof r.url);
    }
}

TEST(RtspPortQuery, RequestBytes)
{
    uint8_t q[kRtspPortRequestLength];
    BuildRtspPortRequest(q);
    const uint8_t expected[16] = {0, 0, 0, 16, 1};
    EXPECT_EQ(0, std::memcmp(expected, q, 16));
}

TEST(RtspPortQuery, PortRules)
{
    // RTSP 554 mapped to 10554 at 198.51.100.7; HTTP 80 mapped to 10080.
    Bytes mapped(60, 0);
    Be16(mapped, 4, 554);
    Be16(mapped, 6, 10554);
    mapped[8] = 198, mapped[9] = 51, mapped[10] = 100, mapped[11] = 7;
    // 8080 rather than 80 lets the rows tell the reply's own port from the fixed 80 that
    // ChooseRtspPort falls back to.
    Be16(mapped, 32, 8080);
    Be16(mapped, 34, 10080);
    Bytes plain(60, 0);
    Be16(plain, 4, 8554);
    // Keeps the mapped address but clears the two ports a caller elsewhere would get, which forces
    // the fallback to the other port of each pair.
    Bytes mappedZero = mapped;
    Be16(mappedZero, 6, 0);
    Be16(mappedZero, 32, 0);
    Bytes v6 = plain;
    inet_pton(AF_INET6, "fd00::7", v6.data() + 12);
    Be16(v6, 6, 20554);
    Be16(v6, 34, 0);
    // Mode 8 selects the HTTP ports, 4 and 5 the RTSP ones, and the two pairs work in opposite
    // directions. At the mapped address RTSP takes its own port (554) and HTTP the mapped one
    // (10080); elsewhere RTSP takes the mapped port (10554) and HTTP its own (8080). After a
    // failed query, error 7 gives the stored port, or -1 if that is 0, while error 10 ignores the
    // stored 7554.
    struct {
        const char* what;
        bool ok;
        uint32_t error;
        const Bytes* reply;
        int32_t mode;
        const char* address;
        uint16_t stored;
        int32_t port;
    } cases[] = {
        {"error 7 keeps the stored port", false, 7, nullptr, 4, "127.0.0.2", 7554, 7554},
        {"error 7 without a stored port", false, 7, nullptr, 4, "127.0.0.2", 0, -1},
        {"other failure: 554", false, 10, nullptr, 4, "127.0.0.2", 7554, 554},
        {"other failure over HTTP: 80", false, 10, nullptr, 8, "127.0.0.2", 7554, 80},
        {"no mapping: the RTSP port", true, 0, &plain, 5, "127.0.0.2", 0, 8554},
        {"no mapping over HTTP: 80", true, 0, &plain, 8, "127.0.0.2", 0, 80},
        {"at the mapped address: the RTSP port", true, 0, &mapped, 4, "198.51.100.7", 0, 554},
        {"at the mapped address over HTTP: the mapped HTTP port", true, 0, &mapped, 8, "198.51.100.7", 0, 10080},
        {"elsewhere: the mapped RTSP port", true, 0, &mapped, 4, "127.0.0.2", 0, 10554},
        {"elsewhere over HTTP: the HTTP port", true, 0, &mapped, 8, "127.0.0.2", 0, 8080},
        {"elsewhere, mapped RTSP 0: the RTSP port", true, 0, &mappedZero, 4, "127.0.0.2", 0, 554},
        {"elsewhere over HTTP, HTTP 0: the mapped HTTP port", true, 0, &mappedZero, 8, "127.0.0.2", 0, 10080},
        {"at the mapped IPv6 address", true, 0, &v6, 4, "fd00::7", 0, 8554},
        {"at the mapped IPv6 address over HTTP, mapped HTTP 0: 80", true, 0, &v6, 8, "fd00::7", 0, 80},
        {"elsewhere of an IPv6 mapping", true, 0, &v6, 4, "127.0.0.2", 0, 20554},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t* data = c.reply != nullptr ? c.reply->data() : nullptr;
        size_t size = c.reply != nullptr ? c.reply->size() : 0;
        EXPECT_EQ(c.port, ChooseRtspPort(c.ok, c.error, data, size, c.mode, c.address, c.stored));
    }
    // A reply cut short reads as zeros beyond what came.
    EXPECT_EQ(8554, ChooseRtspPort(true, 0, plain.data(), 6, 4, "127.0.0.2", 0));
}

}  // namespace
