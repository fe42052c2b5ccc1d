// The RTSP link in mode 6 (multicast); run by the RTSP client's multicast_netns.sh
// between two network namespaces, the server in one and this test in the other.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "RtspTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRecords.h"
#include "base/protocol/LinkRegistry.h"

using namespace rtsptest;

namespace {

// Opens a link to a local RTSP server, sends the command with the server's URL, and waits for
// media packets to reach the callback here. The callback counts packets and collects their sources
// under the lock, then wakes the test. The sink is handed over by pointer, so the link is closed
// before it goes out of scope.
struct Sink {
    std::mutex lock;
    std::condition_variable cv;
    int packets = 0;
    std::set<uint32_t> ssrcs;
    static int32_t Recv(void* user, void* data, uint32_t len, uint32_t error)
    {
        Sink* s = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> l(s->lock);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // The order matters: data is read only without an error and with the 12 bytes of a fixed
        // RTP header. The top two bits hold the version, so a first byte of 0x80 gives 2.
        if (error == 0 && len >= 12 && p[0] >> 6 == 2) {
            ++s->packets;
            // The SSRC is in network byte order; the set ignores repeats.
            s->ssrcs.insert(uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11]);
        }
        s->cv.notify_all();
        return 0;
    }
};

}  // namespace

TEST(RtspLinkMulticast, Mode6DeliversTheGroupsPackets)
{
    const char* host = getenv("RTSPTEST_SERVER_ADDR");
    ASSERT_NE(host, nullptr) << "run through multicast_netns.sh";
    ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0);
    ASSERT_EQ(GetGlobalCtrl()->SetRelaytapPath(RELAYTAP_LIB), 0);
    GstServer server;
    ASSERT_TRUE(server.Start("none", "", 100, true));
    LINK_PARAM p = {};
    p.dwCommand = 0x30000;
    p.dwLinkMode = 6;
    XRT_MakeAddrByString(XRT_AF_INET, host, uint16_t(server.Port()), &p.struDevAddr);
    Sink sink;
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, &Sink::Recv, &sink, &index), 0);
    char reply[4096] = {};
    std::string url = server.Url();
    SEND_BUF send = {const_cast<char*>(url.c_str()), uint32_t(url.size()), 0};
    RECV_BUF recv = {};
    recv.pBuf = reply;
    recv.len = sizeof reply;
    ASSERT_EQ(SendCommandWithRecv(index, 0x30000, &send, &recv), 0) << GetLastErrorNumber();
    EXPECT_GT(recv.dwRecvLen, 40u);
    // The reply text starts after 40 bytes, and "v=0" is the opening of an SDP description.
    EXPECT_EQ(std::string(reply + 40, 3), "v=0");
    ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);
    {
        std::unique_lock<std::mutex> l(sink.lock);
        // The predicate also covers packets that arrived before the wait began.
        EXPECT_TRUE(sink.cv.wait_for(l, std::chrono::seconds(15), [&] { return sink.packets >= 20; }));
        // The announced SSRCs only (the filter of transport 3).
        EXPECT_LE(sink.ssrcs.size(), 2u);
    }
    EXPECT_EQ(CloseCommandConnection(index), 0);
    GetGlobalCtrl()->FiniSDK();
}
