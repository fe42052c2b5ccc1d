// Links inside network namespaces made by the test: a veth adapter holding
// 192.168.1.10 chosen with the bind flag, and a loopback that carries multicast.
// Each case runs again as a child process inside its namespace.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "NamespaceTestSupport.h"
#include "Push.h"

using namespace linktest;
using simdev::Bytes;

namespace {

// The && chain makes one failed command fail the whole string, so the child exits with 77 and the
// parent skips the case. The route sends multicast over lo, the fixed adapter address can be
// compared byte for byte, and d1 is brought up too because a veth end has no carrier while its
// peer is down.
const char kSetup[] =
    "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && "
    "ip link add d0 type veth peer name d1 && ip link set d0 address 02:11:22:33:44:55 && "
    "ip addr add 192.168.1.10/24 dev d0 && ip link set d0 up && ip link set d1 up";

// In the parent the inner macro returns from the test, so InitSDK is reached in the child, where
// the adapters of kSetup already exist.
#define RUN_IN_NAMESPACE()            \
    RUN_IN_NAMESPACE_WITH(kSetup, "") \
    ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0)

// Declared right after InitSDK has succeeded, so it is destroyed last, after the device of the
// test, and also when an ASSERT leaves early.
struct SdkStop {
    ~SdkStop() { GetGlobalCtrl()->FiniSDK(); }
};

TEST(LinkInNamespace, BindFlagAndChosenAddressInTheHeads)
{
    RUN_IN_NAMESPACE();
    SdkStop stop;
    GlobalCtrl* g = GetGlobalCtrl();
    char list[16][16];
    uint32_t count = 0;
    g->GetLocalIPList(list, &count, nullptr);
    int chosen = -1;
    // The position of the address in the list is not fixed, so it is looked up by its text; -1
    // stops the test before the cast to an unsigned index.
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(list[i], "192.168.1.10") == 0) {
            chosen = static_cast<int>(i);
        }
    }
    ASSERT_GE(chosen, 0);
    ASSERT_EQ(g->SetValidIP(static_cast<uint32_t>(chosen), 1), 0);
    ASSERT_EQ(g->IsBindLocalIP(), 0);

    simdev::Device d(DeviceOptions());
    d.GetScript().Add(Answer(0x20000, simdev::ReplySpec::Status(1)));
    LINK_PARAM p = Param(0x20000, d.TcpPort());
    p.dwUserID = 7;
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
    RECV_BUF recv{};
    EXPECT_EQ(SendCommandWithRecv(index, 0x20000, nullptr, &recv), 0) << LastError();
    EXPECT_EQ(CloseCommandConnection(index), 0);

    LINK_PARAM l = Param(0x10000, d.TcpPort());
    ASSERT_EQ(OpenCommandConnection(&l, nullptr, nullptr, &index), 0) << LastError();
    Bytes body(48, 1);
    SEND_BUF send{body.data(), 48, 0};
    recv = RECV_BUF{};
    recv.dwTimeout = 2000;
    // The script has no rule for 0x10000, so the result is left unchecked; the request on the wire
    // is what counts, and dwTimeout bounds the wait.
    SendCommandWithRecv(index, 0x10000, &send, &recv);
    EXPECT_EQ(CloseCommandConnection(index), 0);

    ASSERT_TRUE(d.GetRecorder().WaitRequests(2, 3000));
    std::vector<simdev::Request> r = d.GetRecorder().Requests();
    const Bytes address = {0x0A, 0x01, 0xA8, 0xC0};
    const Bytes mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(Bytes(r[0].raw.begin() + 16, r[0].raw.begin() + 20), address);
    EXPECT_EQ(Bytes(r[0].raw.begin() + 24, r[0].raw.begin() + 30), mac);
    EXPECT_EQ(Bytes(r[1].raw.begin() + 24, r[1].raw.begin() + 28), address);
    EXPECT_EQ(Bytes(r[1].raw.begin() + 28, r[1].raw.begin() + 34), mac);
    // And every other byte of both requests.
    Bytes command(32, 0);
    simdev::PutBe32(&command[0], 32);
    command[4] = 90;
    simdev::PutBe32(&command[12], 0x20000);
    std::copy(address.begin(), address.end(), command.begin() + 16);
    simdev::PutBe32(&command[20], 7);
    std::copy(mac.begin(), mac.end(), command.begin() + 24);
    EXPECT_EQ(simdev::ToHex(r[0].raw), simdev::ToHex(command));
    Bytes login(36, 0);
    // The length field counts head and body: 36 + 48 = 84, written big-endian as 00 00 00 54.
    simdev::PutBe32(&login[0], 36 + 48);
    login[4] = 90;
    simdev::PutBe32(&login[12], 0x10000);
    std::copy(address.begin(), address.end(), login.begin() + 24);
    std::copy(mac.begin(), mac.end(), login.begin() + 28);
    login[34] = 3;
    login.insert(login.end(), body.begin(), body.end());
    EXPECT_EQ(simdev::ToHex(r[1].raw), simdev::ToHex(login));
    // The link bound to the chosen address: the device saw it as the peer.
    int opened = 0;
    for (const simdev::ConnEvent& e : d.GetRecorder().Events()) {
        if (e.what.rfind("open ", 0) == 0) {
            EXPECT_EQ(e.what.substr(5, 13), "192.168.1.10:") << e.what;
            ++opened;
        }
    }
    EXPECT_EQ(opened, 2);
}

bool GroupJoined(const char* hexGroup)
{
    std::ifstream in("/proc/net/igmp");
    std::stringstream s;
    s << in.rdbuf();
    return s.str().find(hexGroup) != std::string::npos;
}

TEST(LinkInNamespace, MulticastLinkReceivesTheDevicesStream)
{
    RUN_IN_NAMESPACE();
    SdkStop stop;
    const uint16_t port = 23456;
    LINK_PARAM p = Param(0x30002, 9000, "127.0.0.2", 2);
    // The local address picks the interface of the join; it must be the one SendMulticast sends
    // on, 127.0.0.1.
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.1", port, &p.struLocalAddr);
    XRT_MakeAddrByString(XRT_AF_INET, "239.1.2.3", port, &p.struMultiAddr);
    Collector col;
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, &Collector::Callback, &col, &index), 0) << LastError();
    EXPECT_TRUE(GroupJoined("030201EF"));
    ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);

    std::string error;
    ASSERT_TRUE(simdev::SendMulticast("239.1.2.3", port, "127.0.0.1", 300, 10, 5, error)) << error;
    // Deliveries with an error, such as time-outs, are left out of the count of ten.
    EXPECT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) {
        size_t data = 0;
        for (const Delivery& d : l) {
            data += d.error == 0 ? 1 : 0;
        }
        return data >= 10;
    }));
    EXPECT_EQ(CloseCommandConnection(index), 0);
    EXPECT_FALSE(GroupJoined("030201EF"));
    uint32_t seq = 0;
    for (const Delivery& d : col.List()) {
        if (d.error == 0) {
            EXPECT_EQ(d.data.size(), 300u);
            EXPECT_EQ(simdev::CheckStreamChunk(d.data.data(), d.data.size()), seq);
            ++seq;
        }
    }
    EXPECT_EQ(seq, 10u);
}

}  // namespace
