// The second link's port by source kind and mode, and the order of the
// multicast group's sources (the configuration query answering failure, or
// answering empty and zero addresses, falls through to 234.5.6.7).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module/preview/SecLinkPort.h"

namespace {

// One row holds the inputs for GetSecLinkPort and the port it must return. The rows are filled by
// position, so the order of these fields is part of the table: swapping udp and multicast here
// would still compile and change what the rows mean.
struct Case {
    const char* what;
    uint32_t source;
    int32_t mode;
    uint32_t stream;
    int32_t channel;
    uint32_t offset;
    uint16_t udp, multicast;
    bool push;
    uint16_t port;
};

TEST(SecLinkPort, PortArithmetic)
{
    // The expected sums show their terms. For source 0 over UDP, channel 2 with offset 10 gives
    // 8000 + 10 + 2 * 6 + 200 = 8222, and RTP doubles each term after the base: 8000 + 20 + 24 +
    // 400. Source 1 keeps the 6 per channel but has 1736 in place of 200.
    const Case cases[] = {
        {"UDP from 8000, channel 2", 0, 1, 0, 2, 0, 0, 0, false, 8212},
        {"UDP with an offset", 0, 1, 0, 2, 10, 0, 0, false, 8222},
        {"UDP port from the reply", 0, 1, 0, 2, 10, 9100, 0, false, 9100},
        {"UDP in push mode takes the reply's port even when 0", 0, 1, 0, 2, 10, 0, 0, true, 0},
        {"RTP", 0, 3, 0, 2, 10, 0, 0, false, 8000 + 20 + 24 + 400},
        {"multicast, main stream", 0, 2, 0, 2, 0, 0, 0, false, 8000 + 2 + 664 - 64},
        {"multicast, sub stream", 0, 2, 1, 2, 0, 0, 0, false, 8000 + 2 + 664},
        {"multicast port from the reply", 0, 2, 0, 2, 0, 0, 9200, false, 9200},
        {"TCP keeps the device port", 0, 0, 0, 2, 0, 9100, 9200, false, 8000},
        {"zero channel UDP", 1, 1, 0, 3, 1, 0, 0, false, 8000 + 1 + 18 + 1736},
        {"zero channel UDP port from the reply", 1, 1, 0, 3, 1, 7000, 0, false, 7000},
        {"zero channel RTP", 1, 3, 0, 3, 1, 0, 0, false, 8000 + 2 + 36 + 3472},
        {"zero channel multicast, main", 1, 2, 0, 3, 0, 0, 0, false, 8000 + 3 + 920 - 64},
        {"zero channel multicast, sub", 1, 2, 1, 3, 0, 0, 0, false, 8000 + 3 + 920},
        {"stream ID UDP", 2, 1, 0, -1, 5, 7100, 7200, false, 7100},
        {"stream ID RTP", 2, 3, 0, -1, 5, 7100, 7200, false, 7100},
        {"stream ID multicast", 2, 2, 0, -1, 5, 7100, 7200, false, 7200},
        {"stream ID other", 2, 0, 0, -1, 5, 7100, 7200, false, 7100},
        {"channel counts by its low 16 bits", 0, 1, 0, 0x10002, 0, 0, 0, false, 8212},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed for each row, so nothing carries over from the row before.
        PREVIEW_PARA p{};
        p.dwSourceKind = c.source;
        p.nPreviewMode = c.mode;
        p.dwStreamType = c.stream;
        p.lChannel = c.channel;
        PREVIEW_STREAM_HEAD h{};
        h.portOffset = c.offset;
        h.udpPort = c.udp;
        h.multicastPort = c.multicast;
        EXPECT_EQ(c.port, GetSecLinkPort(p, 8000, h, c.push));
    }
    // The sum wraps at 16 bits.
    PREVIEW_PARA p{};
    // Source, channel and offset are 0, so only RTP's 400 is added: 65900 - 65536 = 364.
    p.nPreviewMode = 3;
    EXPECT_EQ(uint16_t(65500 + 400), GetSecLinkPort(p, 65500, PREVIEW_STREAM_HEAD{}, false));
}

// The same p and cfg run through the whole test, and each step builds on what the earlier ones
// left, so the steps can't be reordered. The return value is the address family, 4 or 6.
TEST(SecLinkPort, MulticastGroupOrder)
{
    char out[129];
    PREVIEW_PARA p{};
    std::vector<uint8_t> cfg(kNetConfigLength, 0);
    // The query failed: the last resort.
    EXPECT_EQ(4, ChooseMulticastGroup(p, nullptr, 0, out, sizeof out));
    EXPECT_STREQ("234.5.6.7", out);
    // Empty and zero addresses in the device's answer fall through too.
    std::strcpy(reinterpret_cast<char*>(&cfg[1408]), "0.0.0.0");
    std::strcpy(reinterpret_cast<char*>(&cfg[1424]), "::");
    EXPECT_EQ(4, ChooseMulticastGroup(p, cfg.data(), cfg.size(), out, sizeof out));
    EXPECT_STREQ("234.5.6.7", out);
    std::strcpy(reinterpret_cast<char*>(&cfg[1424]), "ff15::7");
    EXPECT_EQ(6, ChooseMulticastGroup(p, cfg.data(), cfg.size(), out, sizeof out));
    EXPECT_STREQ("ff15::7", out);
    std::memset(&cfg[1408], 0, 16);
    // Nine characters and seven written zeros make up the 16 bytes copied. The IPv6 text at 1424
    // stays set, so the answer 4 shows that IPv4 wins.
    std::memcpy(&cfg[1408], "239.1.2.3\0\0\0\0\0\0\0", 16);
    EXPECT_EQ(4, ChooseMulticastGroup(p, cfg.data(), cfg.size(), out, sizeof out));
    EXPECT_STREQ("239.1.2.3", out);
    // A record cut short is not read.
    EXPECT_EQ(4, ChooseMulticastGroup(p, cfg.data(), 1420, out, sizeof out));
    EXPECT_STREQ("234.5.6.7", out);
    // The record's own texts come first.
    std::strcpy(p.sMultiCastIPv6, "ff15::9");
    EXPECT_EQ(6, ChooseMulticastGroup(p, cfg.data(), cfg.size(), out, sizeof out));
    EXPECT_STREQ("ff15::9", out);
    // Both texts of p are set now, and IPv4 wins here too.
    std::strcpy(p.sMultiCastIP, "239.9.9.9");
    EXPECT_EQ(4, ChooseMulticastGroup(p, cfg.data(), cfg.size(), out, sizeof out));
    EXPECT_STREQ("239.9.9.9", out);
}

}  // namespace
