// Relaytap over UDP multicast; run by multicast_netns.sh between two network
// namespaces, the server in one and this test in the other.
#include "RelaytapTestRecord.h"

using namespace rtsptest;

// Multicast runs between two network namespaces made by multicast_netns.sh:
// the description first, then RTP packets from the group.
TEST_F(Relaytap, MulticastInOwnNetworkNamespace)
{
    ASSERT_NE(getenv("RTSPTEST_SERVER_NS"), nullptr) << "run through multicast_netns.sh";
    GstServer server;
    ASSERT_TRUE(server.Start("none", "", 100, true));
    Record r;
    int s = Create(r);
    ASSERT_EQ(Relaytap_Start(s, server.Url().c_str(), "Test-UA", RELAYTAP_TRANS_MULTICAST, ""), 0)
        << Relaytap_GetLastErrorByTls();
    EXPECT_TRUE(r.WaitFor([](Record& x) { return x.blocks.size() > 20; }));
    Relaytap_Stop(s);
    Destroy(s);
    EXPECT_EQ(r.header, kHeaderHex);
    for (auto& b : r.blocks) {
        ASSERT_GE(b.second.size(), 12u);
        EXPECT_EQ(uint8_t(b.second[0]) >> 6, 2);
    }
}
