// Transport 1's frame search and Relaytap's error numbers, without a peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protocol/RtspProtocolInstance.h"
#include "base/protocol/TransUnitMgr.h"

namespace {

struct Got {
    std::vector<std::string> frames;
    static int32_t Recv(void* user, void* data, uint32_t len, uint32_t)
    {
        static_cast<Got*>(user)->frames.emplace_back(static_cast<const char*>(data), len);
        return 0;
    }
};

// A frame: 4-byte head (3, channel, length LE), then an RTP head with the SSRC
// at bytes 8..11 of the packet, i.e. 12..15 of the frame.
std::string Frame(uint8_t channel, uint32_t ssrc, const std::string& payload, int lengthOverride = -1)
{
    std::string f(16, '\0');
    uint32_t len = lengthOverride >= 0 ? uint32_t(lengthOverride) : uint32_t(16 + payload.size());
    f[0] = 3;
    f[1] = char(channel);
    f[2] = char(len & 0xff);
    f[3] = char(len >> 8);
    f[4] = char(0x80);
    f[5] = 96;
    f[12] = char(ssrc >> 24);
    f[13] = char(ssrc >> 16);
    f[14] = char(ssrc >> 8);
    f[15] = char(ssrc);
    return f + payload;
}

class Reassembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        link = IRtspProtocolInstance::Create();
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(link->SetupTransport(4), 0);
        link->SetRecvDataCallBack(&Got::Recv, &got);
    }
    void TearDown() override { IRtspProtocolInstance::Destroy(link); }
    void Feed(const std::string& s) { link->ProcTcpData(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size())); }
    IRtspProtocolInstance* link = nullptr;
    Got got;
};

}  // namespace

TEST(RtspLinkValues, TransportByModeAndErrorNumbers)
{
    struct { uint32_t mode; int transport; } modes[] = {{4, 1}, {5, 2}, {6, 3}, {7, 0}, {8, 4}, {9, 2}};
    for (auto& m : modes)
        EXPECT_EQ(IRtspProtocolInstance::TransportOf(m.mode), m.transport) << m.mode;
    struct { int32_t in; uint32_t out; } errors[] = {{100401, 401}, {100405, 405}, {100446, 446}, {100400, 7},
                                                     {100447, 7},   {0, 0},        {1, 403},     {2, 402},
                                                     {3, 7},        {5, 7},        {-1, 7}};
    for (auto& e : errors)
        EXPECT_EQ(CTransUnitMgr::MapRelaytapError(e.in), e.out) << e.in;
}

TEST_F(Reassembly, FramesOfTheKnownSsrcAreDeliveredFromTheirFifthByte)
{
    std::string a = Frame(0, 0x55667788, "first"), b = Frame(2, 0x55667788, "second");
    // Split across calls; a frame whose length equals the bytes held goes at once.
    Feed(a.substr(0, 10));
    EXPECT_TRUE(got.frames.empty());
    Feed(a.substr(10));
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0], a.substr(4));
    Feed(b + b.substr(0, 3));
    ASSERT_EQ(got.frames.size(), 2u);
    EXPECT_EQ(got.frames[1], b.substr(4));
    Feed(b.substr(3));
    ASSERT_EQ(got.frames.size(), 3u);
    EXPECT_EQ(link->HeldBytes(), 0u);
}

TEST_F(Reassembly, OtherBytesAreSearchedPast)
{
    std::string good = Frame(0, 0x55667788, "payload");
    struct Case {
        const char* name;
        std::string before;
    } cases[] = {
        {"another SSRC", Frame(0, 0x11223344, "xxxxxxxx")},
        {"garbage", std::string(40, '\x07')},
        // Lengths below the 16-byte head are no frames (below 4 the count would go negative).
        {"length 10", Frame(0, 0x55667788, "", 10)},
        {"length 2", Frame(0, 0x55667788, "", 2)},
        {"length 0", Frame(0, 0x55667788, "", 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        got.frames.clear();
        Feed(c.before + good);
        ASSERT_EQ(got.frames.size(), 1u);
        EXPECT_EQ(got.frames[0], good.substr(4));
        EXPECT_EQ(link->HeldBytes(), 0u);
    }
    // Nothing found: the last 15 bytes wait for more.
    got.frames.clear();
    Feed(std::string(100, '\x01'));
    EXPECT_TRUE(got.frames.empty());
    EXPECT_EQ(link->HeldBytes(), 15u);
}
