// Addresses and sockets, on 127.0.0.0/8 and ::1 only.
#include "xrt/XrtBase.h"
#include "xrt/XrtSocket.h"
#include "xrt/XrtTimeScale.h"

#include "PythonPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// XRT_ConnectWithTimeOut must hand a socket back without O_NONBLOCK whatever its outcome; this
// reads the flag straight from the descriptor, so it does not depend on the library's own view.
bool IsBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

// A refused text is reported as a non-fatal failure together with the text, so this helper is only
// for addresses known to be valid.
XRT_ADDR_T Addr(int family, const char* text, uint16_t port)
{
    XRT_ADDR_T a;
    EXPECT_EQ(XRT_MakeAddrByString(family, text, port, &a), 0) << text;
    return a;
}

// A listener on an ephemeral port of the given address.
int Listen(int family, const char* text, uint16_t* port, int backlog = 16)
{
    // Port 0 lets the system choose a free port, and reading the bound address back is what tells
    // the caller which one, so tests never compete for a fixed number.
    int s = XRT_CreateSocket(family, SOCK_STREAM, 0);
    EXPECT_GE(s, 0);
    // Has to come before the bind, because the system looks at the reuse option at that moment.
    XRT_SetReuseAddr(s, 1);
    XRT_ADDR_T a = Addr(family, text, 0);
    EXPECT_EQ(XRT_Bind(s, &a), 0);
    EXPECT_EQ(XRT_Listen(s, backlog), 0);
    XRT_ADDR_T local;
    EXPECT_EQ(XRT_GetSockAddr(s, &local, nullptr), 0);
    *port = XRT_GetAddrPort(&local);
    return s;
}

// A connected pair over 127.0.0.1.
void Pair(int* client, int* server)
{
    // The system completes a TCP handshake as soon as there is room in the listen queue, so the
    // connect returns before anyone accepts and one thread can make both ends.
    uint16_t port = 0;
    int l = Listen(XRT_AF_INET, "127.0.0.1", &port);
    *client = XRT_CreateSocket(XRT_AF_INET, SOCK_STREAM, 0);
    XRT_ADDR_T a = Addr(XRT_AF_INET, "127.0.0.1", port);
    ASSERT_EQ(XRT_ConnectWithTimeOut(*client, &a, 2000), 0);
    *server = XRT_Accept(l, nullptr, 2000);
    ASSERT_GE(*server, 0);
    // Closing the listener ends only the listening; the accepted connection has a descriptor of
    // its own and lives on.
    XRT_CloseSocket(l, 0);
}

} // namespace

TEST(XrtAddr, MakeAndReadAddresses)
{
    XRT_ADDR_T a;
    // Filling the record with 0xAB first makes any byte that the call leaves unwritten show up in
    // the zero checks below.
    std::memset(&a, 0xAB, sizeof a);
    ASSERT_EQ(XRT_MakeAddrByString(2, "", 8000, &a), 0);
    EXPECT_EQ(a.family, 2);
    EXPECT_EQ(a.port, htons(8000));
    EXPECT_EQ(a.ip4, 0u);
    EXPECT_EQ(a.scope, 0u) << "every byte cleared";

    ASSERT_EQ(XRT_MakeAddrByString(23, "::1", 554, &a), 0);
    static const uint8_t loop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(a.ip6, loop6, 16), 0);
    // The ip4 field is not idle for IPv6: the multicast test puts the interface index there. It
    // must therefore start at zero and not keep something from the address made before.
    EXPECT_EQ(a.ip4, 0u);
    EXPECT_EQ(XRT_GetAddrType(&a), 23);
    EXPECT_EQ(XRT_GetAddrPort(&a), 554);
    char buf[64];
    EXPECT_STREQ(XRT_GetAddrString(&a, buf, sizeof buf), "::1");
    // "::1" is three characters and needs four bytes with its terminator, so a size of 3 must give
    // null and not a cut text.
    EXPECT_EQ(XRT_GetAddrString(&a, buf, 3), nullptr) << "too short";
    EXPECT_EQ(XRT_GetAddr4Int(&a, nullptr), -1);
    uint8_t six[16];
    EXPECT_EQ(XRT_GetAddr6(&a, six), 0);

    // The all-ones IPv4 address is refused here, although XRT_InetPton accepts the same text in
    // the next test. The others are trailing characters, a non-address, two double colons, a text
    // of the wrong family, and a family number that is not known.
    struct Bad {
        int family;
        const char* text;
    } bad[] = {{2, "255.255.255.255"}, {2, "1.2.3.4x"}, {2, "abc"}, {23, "1::2::3"}, {23, "1.2.3.4"}, {5, "1.2.3.4"}};
    for (const Bad& b : bad)
        EXPECT_EQ(XRT_MakeAddrByString(b.family, b.text, 1, &a), -1) << b.text;
    EXPECT_EQ(XRT_MakeAddrByString(2, "1.2.3.4", 1, nullptr), -1);

    // 65535 is the highest port a 16-bit field can hold, so a signed or narrowed value on the way
    // would show in the port check below.
    ASSERT_EQ(XRT_MakeAddrByString(2, "10.1.2.3", 65535, &a), 0);
    uint32_t ip;
    ASSERT_EQ(XRT_GetAddr4Int(&a, &ip), 0);
    // The integer comes out in network order; after ntohl the bytes read 0A 01 02 03, which is
    // 10.1.2.3.
    EXPECT_EQ(ntohl(ip), 0x0A010203u);
    EXPECT_EQ(XRT_GetAddr6(&a, six), -1);
    EXPECT_STREQ(XRT_GetAddrStringStatic(&a), "10.1.2.3");
    XRT_ADDR_INFO_T info;
    ASSERT_EQ(XRT_AddrToInfo(&a, &info), 0);
    EXPECT_EQ(info.port, 65535);
    EXPECT_EQ(XRT_SetAddrPort(&a, 80), 0);
    EXPECT_EQ(XRT_GetAddrPort(&a), 80);
    EXPECT_EQ(XRT_GetAddrPort(nullptr), 0);
    EXPECT_EQ(XRT_GetAddrType(nullptr), -1);
    ASSERT_EQ(XRT_MakeAddrByInt(htonl(0x7F000002), 9, &a), 0);
    EXPECT_STREQ(XRT_GetAddrStringStatic(&a), "127.0.0.2");

    // This parser differs from the calls above in two ways: it returns 1 for success and 0 for
    // refusal, and its result is in host order. 192, 168, 1 and 20 are C0, A8, 01 and 14, giving
    // 0xC0A80114.
    uint32_t dotted = 0;
    EXPECT_EQ(XRT_ParseDottedIPv4("192.168.1.20", &dotted), 1);
    EXPECT_EQ(dotted, 0xC0A80114u);
    EXPECT_EQ(XRT_ParseDottedIPv4("192.168.1.256", &dotted), 0);
    EXPECT_EQ(XRT_ParseDottedIPv4("192.168.1", &dotted), 0);
    // Copying zero bytes counts as an error, not as an empty success.
    EXPECT_EQ(XRT_CopyBytes("ab", 0, buf), -1);
    EXPECT_EQ(XRT_CopyBytes("ab", 2, buf), 0);
}

TEST(XrtAddr, PtonAgreesWithTheCLibraryWhereTheRulesAgree)
{
    const char* same[] = {
        "1.2.3.4", "0.0.0.0", "255.255.255.255", "1.2.3", "1.2.3.256", "1..2.3", "1.2.3.4.5", "a.b.c.d", "",
        "::", "::1", "1::", "1::1", "fe80::1:2", "2001:db8:0:0:1:0:0:1", "FFFF::abcd", "1:2:3:4:5:6:7:8",
        "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "::ffff:1.2.3.4", "::1.2.3.4", "1:2:3:4:5:6:1.2.3.4",
        "1:2:3:4:5:6:7:1.2.3.4", "12345::", "g::1", "1::2::3", ":::", "1:::2", ":1:2:3:4:5:6:7", "1:2:3:4:5:6:7:",
        "::ffff:1.2.3", "::ffff:1.2.3.999", "0:0:0:0:0:0:0:0",
    };
    for (const char* text : same) {
        // Every text goes through both families, so an IPv4 text must also be refused as IPv6 and
        // the other way round.
        for (int family : {XRT_AF_INET, XRT_AF_INET6}) {
            uint8_t mine[16] = {}, theirs[16] = {};
            int a = XRT_InetPton(family, text, mine);
            // The C library answers 1 for success and 0 for a malformed text; this maps the answer
            // to the 0 and -1 of XRT_InetPton so that the two can be compared.
            int b = inet_pton(family == XRT_AF_INET ? AF_INET : AF_INET6, text, theirs) == 1 ? 0 : -1;
            EXPECT_EQ(a, b) << family << " '" << text << "'";
            if (a == 0 && b == 0) {
                // An IPv4 result fills only the first 4 bytes of the 16-byte buffer.
                EXPECT_EQ(std::memcmp(mine, theirs, family == XRT_AF_INET ? 4 : 16), 0) << text;
            }
        }
    }
}

TEST(XrtAddr, PtonOwnRulesWhereTheyDiffer)
{
    // White space is removed, leading zeros are plain digits, and a double colon
    // may stand for no group at all.
    struct Case {
        int family;
        const char* text;
        const char* as;  // the same address in a form the C library reads; null = refused
    } cases[] = {
        {23, " 2001: db8 ::1 ", "2001:db8::1"},
        {23, "\t::1\n", "::1"},
        {2, "01.02.003.4", "1.2.3.4"},
        {23, "1::2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {23, "1:2:3:4::5:6:7:8", "1:2:3:4:5:6:7:8"},
        {23, "1:2:3:4:5:6:7:8:9:a", nullptr},
        {23, "::0102.3.4.5", "::102.3.4.5"},
        {23, "::1.2.3.4:5", "::102:304:5"},
        {2, " 1.2.3.4", nullptr},
    };
    for (const Case& c : cases) {
        uint8_t mine[16] = {}, theirs[16] = {};
        int rc = XRT_InetPton(c.family, c.text, mine);
        if (!c.as) {
            EXPECT_EQ(rc, -1) << c.text;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.text;
        ASSERT_EQ(inet_pton(c.family == 2 ? AF_INET : AF_INET6, c.as, theirs), 1);
        EXPECT_EQ(std::memcmp(mine, theirs, c.family == 2 ? 4 : 16), 0) << c.text;
    }
}

TEST(XrtAddr, NtopAgainstTheCLibraryAndPython)
{
    // An unknown family gives null before the missing buffer can matter.
    EXPECT_EQ(XRT_InetNtop(5, "abcd", nullptr, 0), nullptr);
    // Groups 1,0,0,0,0,0,0,1 and all zeros.
    uint8_t a[16] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    char buf[64];
    EXPECT_STREQ(XRT_InetNtop(23, a, buf, sizeof buf), "1::1");
    uint8_t zero[16] = {};
    EXPECT_STREQ(XRT_InetNtop(23, zero, buf, sizeof buf), "::");
    EXPECT_EQ(XRT_InetNtop(23, zero, buf, 2), nullptr) << "no room for the terminator";
    // The literal holds the four bytes 127, 0, 0, 1. The text has nine characters, so 10 is the
    // smallest size that works and 9 must fail.
    EXPECT_STREQ(XRT_InetNtop(2, "\x7f\0\0\x01", buf, 10), "127.0.0.1");
    EXPECT_EQ(XRT_InetNtop(2, "\x7f\0\0\x01", buf, 9), nullptr);

    // Random addresses with zero runs: the C library prints the same text,
    // except for ::x with a run of seven, which it writes in dotted form.
    std::mt19937 rng(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        uint8_t b[16];
        for (int g = 0; g < 8; ++g) {
            // Half the groups are zero, a quarter are below 16 and a quarter take any value. This
            // gives many zero runs of different length and place, and groups with leading zeros to
            // leave out.
            int kind = rng() % 4;
            uint16_t v = kind < 2 ? 0 : kind == 2 ? static_cast<uint16_t>(rng() % 16) : static_cast<uint16_t>(rng());
            // Group 5 is sometimes ffff so that, after five zero groups, the ::ffff:a.b.c.d form
            // comes up as well.
            if (g == 5 && rng() % 8 == 0)
                v = 0xffff;
            // Address bytes are in network order, high byte first, whatever the host's own order
            // is.
            b[2 * g] = static_cast<uint8_t>(v >> 8);
            b[2 * g + 1] = static_cast<uint8_t>(v);
        }
        char mine[64], theirs[64];
        ASSERT_NE(XRT_InetNtop(23, b, mine, sizeof mine), nullptr);
        ASSERT_NE(inet_ntop(AF_INET6, b, theirs, sizeof theirs), nullptr);
        // Seven zero groups are the first 14 bytes. All zeros and ::1 are left out of the
        // exception and must match the C library's text like the rest.
        bool sevenRun = std::memcmp(b, zero, 14) == 0 && (b[14] | b[15]) != 0 && !(b[14] == 0 && b[15] == 1);
        if (sevenRun)
            EXPECT_EQ(std::string(mine), "::" + [&] {
                char h[8];
                std::snprintf(h, sizeof h, "%x", b[14] << 8 | b[15]);
                return std::string(h);
            }());
        else
            EXPECT_STREQ(mine, theirs);
        // The way back checks the value apart from the spelling, including the texts that are
        // exempt from the direct comparison.
        uint8_t back[16];
        ASSERT_EQ(XRT_InetPton(23, mine, back), 0) << mine;
        EXPECT_EQ(std::memcmp(back, b, 16), 0) << mine;
        texts.push_back(mine);
    }
    // Python reads every text as the same address.
    std::string path = "/tmp/xrt-ntop-" + std::to_string(getpid());
    // One text per line, in a file whose name carries the process id so that test processes
    // running side by side do not overwrite each other's.
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const std::string& t : texts)
        fprintf(f, "%s\n", t.c_str());
    fclose(f);
    // The exploded form writes all eight groups with four digits each, so the answer does not
    // depend on how Python would shorten an address. The file path reaches the script as
    // sys.argv[1].
    std::string cmd = xrttest::Python3() + " -c \"import ipaddress,sys\n"
                      "for l in open(sys.argv[1]):\n"
                      "  print(ipaddress.IPv6Address(l.strip()).exploded)\" " + path;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    size_t n = 0;
    // The size check keeps texts[n] in range if more lines arrive than were written; too few lines
    // are caught by the count after the loop.
    while (fgets(line, sizeof line, p) && n < texts.size()) {
        uint8_t mine[16], theirs[16];
        // fgets keeps the newline, and inet_pton would refuse the line with it.
        line[strcspn(line, "\n")] = '\0';
        ASSERT_EQ(XRT_InetPton(23, texts[n].c_str(), mine), 0);
        ASSERT_EQ(inet_pton(AF_INET6, line, theirs), 1) << line;
        EXPECT_EQ(std::memcmp(mine, theirs, 16), 0) << texts[n] << " vs " << line;
        ++n;
    }
    // pclose waits for the child and returns its exit status, so a script that stopped on an
    // address it could not read fails here. The file is removed only after that, when nobody reads
    // it any more.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(n, texts.size());
    unlink(path.c_str());
}

TEST(XrtAddr, StaticTextAndHostEntriesArePerThread)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread formats an address of its own, thread 2 for instance 127.0.2.3. With one
        // buffer for all threads, another thread's text would sooner or later turn up in the
        // comparison.
        threads.emplace_back([t, &wrong] {
            XRT_ADDR_T a;
            char want[32];
            std::snprintf(want, sizeof want, "127.0.%d.%d", t, t + 1);
            XRT_MakeAddrByString(2, want, 1, &a);
            for (int i = 0; i < 2000; ++i) {
                const char* s = XRT_GetAddrStringStatic(&a);
                if (std::strcmp(s, want) != 0)
                    wrong.fetch_add(1);
            }
            hostent* h = XRT_GetHostByName("localhost");
            if (!h || !h->h_name)
                wrong.fetch_add(1);
        });
    }
    for (auto& t : threads)
        t.join();
    // The threads only count their mismatches; the verdict is given here, after all of them have
    // been joined.
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(XRT_GetHostByName(nullptr), nullptr);
    char name[256];
    EXPECT_EQ(XRT_GetHostName(name, sizeof name), 0);
}

TEST(XrtSocket, ConnectToAnUnansweringPeerTimesOutAndIsBlockingAgain)
{
    // A listener whose accept queue is full drops further SYNs: a peer that never answers.
    uint16_t port = 0;
    int l = Listen(XRT_AF_INET, "127.0.0.1", &port, 0);
    XRT_ADDR_T a = Addr(XRT_AF_INET, "127.0.0.1", port);
    std::vector<int> fillers;
    bool hanging = false;
    // Even with a backlog of 0, Linux queues a connection, so the first connects may succeed. The
    // loop stops at the first one that times out, and the fillers stay open to keep the queue full
    // for the measured connect.
    for (int i = 0; i < 8 && !hanging; ++i) {
        int s = XRT_CreateSocket(XRT_AF_INET, SOCK_STREAM, 0);
        fillers.push_back(s);
        if (XRT_ConnectWithTimeOut(s, &a, 200) != 0 && errno == ETIMEDOUT)
            hanging = true;
    }
    ASSERT_TRUE(hanging) << "could not fill the accept queue";
    int s = XRT_CreateSocket(XRT_AF_INET, SOCK_STREAM, 0);
    const int64_t start = xrt::MonotonicNs();
    // Cleared because the last filler left ETIMEDOUT behind, which would make the check below pass
    // by itself.
    errno = 0;
    EXPECT_EQ(XRT_ConnectWithTimeOut(s, &a, 300), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    const int64_t took = xrt::MonotonicNs() - start;
    // The 5 percent allowance absorbs clock and timer rounding: 300 ms unscaled must take at least
    // 285 ms.
    EXPECT_GE(took, xrt::ScaledWaitNs(300) * 95 / 100);
    // A socket left non-blocking would make the caller's later plain sends and receives return at
    // once instead of waiting.
    EXPECT_TRUE(IsBlocking(s));
    XRT_CloseSocket(s, 0);
    for (int f : fillers)
        XRT_CloseSocket(f, 0);
    XRT_CloseSocket(l, 0);

    // Refused at once, and blocking again too; a successful one as well.
    s = XRT_CreateSocket(XRT_AF_INET, SOCK_STREAM, 0);
    // The listener has been closed, so nothing holds this port and the system answers with a
    // reset. The 2000 ms limit is not used up.
    EXPECT_EQ(XRT_ConnectWithTimeOut(s, &a, 2000), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    EXPECT_TRUE(IsBlocking(s));
    XRT_CloseSocket(s, 0);
    int c, srv;
    Pair(&c, &srv);
    EXPECT_TRUE(IsBlocking(c));
    // Both the created and the accepted descriptor must carry close-on-exec, otherwise a program
    // started later would inherit the connection and keep it open.
    EXPECT_NE(fcntl(c, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(srv, F_GETFD) & FD_CLOEXEC, 0);
    XRT_CloseSocket(c, 1);
    XRT_CloseSocket(srv, 1);
}

TEST(XrtSocket, ConnectToTheAnyAddressIsRefusedBeforeTheSystem)
{
    struct Case {
        int family;
        const char* any;
    } cases[] = {{XRT_AF_INET, "0.0.0.0"}, {XRT_AF_INET6, "::"}};
    for (const Case& c : cases) {
        // A listener on every local address of that port: Linux would reach it.
        uint16_t port = 0;
        int l = Listen(c.family, c.any, &port);
        // The timed and the untimed connect are both tried, since the address check has to hold
        // for each.
        for (int32_t ms : {500, -1}) {
            int s = XRT_CreateSocket(c.family, SOCK_STREAM, 0);
            ASSERT_GE(s, 0);
            XRT_ADDR_T a = Addr(c.family, c.any, port);
            // Cleared so that EADDRNOTAVAIL can only come from this connect and not from the round
            // before.
            errno = 0;
            EXPECT_EQ(XRT_ConnectWithTimeOut(s, &a, ms), -1) << c.any << " " << ms;
            EXPECT_EQ(errno, EADDRNOTAVAIL);
            XRT_ADDR_T peer;
            EXPECT_EQ(XRT_GetSockAddr(s, nullptr, &peer), -1) << "never connected";
            XRT_CloseSocket(s, 0);
        }
        // A connection that got through would already wait in the queue, so a short accept is
        // enough to find it.
        EXPECT_EQ(XRT_Accept(l, nullptr, 100), -1) << "nothing reached the listener";
        XRT_CloseSocket(l, 0);
    }
}

// Linux hands a datagram socket with address reuse on a port another such
// socket holds (one of them then receives the other's datagrams); a live view
// of 256 UDP streams met it. Each way of getting a port must give one of its own.
TEST(XrtSocket, DatagramSocketsWithReuseOnGetPortsOfTheirOwn)
{
    const XRT_ADDR_T peer = Addr(XRT_AF_INET, "127.0.0.2", 9);
    const uint8_t byte = 0x55;
    // The lambdas capture nothing and so convert to plain function pointers. Each returns 0 on
    // success; the sending one turns its byte count of 1 into that.
    struct Way {
        const char* name;
        int (*take)(int s, const XRT_ADDR_T& peer, const uint8_t& byte);
    } ways[] = {
        {"bind port 0 of 127.0.0.1",
         [](int s, const XRT_ADDR_T&, const uint8_t&) {
             XRT_ADDR_T a = Addr(XRT_AF_INET, "127.0.0.1", 0);
             return XRT_Bind(s, &a);
         }},
        {"bind port 0 of the any-address",
         [](int s, const XRT_ADDR_T&, const uint8_t&) {
             XRT_ADDR_T a = Addr(XRT_AF_INET, "0.0.0.0", 0);
             return XRT_Bind(s, &a);
         }},
        {"connect", [](int s, const XRT_ADDR_T& p, const uint8_t&) { return XRT_ConnectWithTimeOut(s, &p, -1); }},
        {"timed connect", [](int s, const XRT_ADDR_T& p, const uint8_t&) { return XRT_ConnectWithTimeOut(s, &p, 500); }},
        {"send to", [](int s, const XRT_ADDR_T& p, const uint8_t& b) { return XRT_SendTo(s, &b, 1, &p) == 1 ? 0 : -1; }},
    };
    for (const Way& w : ways) {
        std::vector<int> socks;
        std::vector<uint16_t> ports;
        // All sockets of one way stay open until its ports have been compared, so no port can be
        // given back and fairly used again. With Linux's default range of 28232 ports, 1200
        // independent picks would give about 25 equal pairs, so a missing safeguard shows
        // reliably.
        for (int i = 0; i < 1200; ++i) {
            int s = XRT_CreateSocket(XRT_AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            ASSERT_GE(s, 0);
            socks.push_back(s);
            ASSERT_EQ(XRT_SetReuseAddr(s, 1), 0);
            ASSERT_EQ(w.take(s, peer, byte), 0) << w.name << " " << std::strerror(errno);
            XRT_ADDR_T local;
            ASSERT_EQ(XRT_GetSockAddr(s, &local, nullptr), 0);
            ports.push_back(XRT_GetAddrPort(&local));
            // The option is read back from the system because getting a private port must not cost
            // the caller the reuse that was asked for.
            int reuse = 0;
            socklen_t len = sizeof reuse;
            ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, &len), 0);
            EXPECT_NE(reuse, 0) << w.name << ": reuse stays on";
        }
        std::vector<uint16_t> sorted = ports;
        std::sort(sorted.begin(), sorted.end());
        // After sorting, equal ports are neighbours, so one pass over the list finds any
        // duplicate.
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << w.name << ": a port twice";
        // Port 0 would mean the call succeeded without the socket being given a port at all.
        EXPECT_EQ(std::count(ports.begin(), ports.end(), 0), 0) << w.name;
        for (int s : socks)
            XRT_CloseSocket(s, 0);
    }
    // A port named on purpose is still shared, as a multicast group's port is.
    int a = XRT_CreateSocket(XRT_AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int b = XRT_CreateSocket(XRT_AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // Linux shares a datagram port only if every socket on it has reuse on, so both need it before
    // they bind.
    XRT_SetReuseAddr(a, 1);
    XRT_SetReuseAddr(b, 1);
    XRT_ADDR_T any = Addr(XRT_AF_INET, "0.0.0.0", 0);
    ASSERT_EQ(XRT_Bind(a, &any), 0);
    XRT_ADDR_T local;
    ASSERT_EQ(XRT_GetSockAddr(a, &local, nullptr), 0);
    // The first socket took whatever port was free; the second asks for that same port by number,
    // which is the case that must still succeed.
    XRT_ADDR_T same = Addr(XRT_AF_INET, "0.0.0.0", XRT_GetAddrPort(&local));
    EXPECT_EQ(XRT_Bind(b, &same), 0) << std::strerror(errno);
    XRT_CloseSocket(a, 0);
    XRT_CloseSocket(b, 0);
}

TEST(XrtSocket, SendToAClosedPeerIsAnErrorNotASignal)
{
    struct sigaction old, dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end this process
    int c, s;
    Pair(&c, &s);
    XRT_CloseSocket(s, 0);
    char buf[1024] = {};
    int rc = 0;
    int rcTimed = 0;
    // The first send to a closed peer usually succeeds, as it only fills the local buffer. The
    // peer's system then answers with a reset, and a later send fails. The pause gives the reset
    // time to arrive.
    for (int i = 0; i < 50 && rc >= 0; ++i) {
        rc = XRT_Send(c, buf, sizeof buf);
        XRT_Sleep(2);
    }
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;
    rcTimed = XRT_SendWithTimeOut(c, buf, sizeof buf, 200);
    // The timed form reports how many bytes went out, so a broken connection gives 0 here where
    // the plain send gives -1.
    EXPECT_EQ(rcTimed, 0);
    XRT_CloseSocket(c, 0);

    int u = XRT_CreateSocket(XRT_AF_INET, SOCK_DGRAM, 0);
    XRT_ADDR_T to = Addr(XRT_AF_INET, "127.0.0.1", 9);
    // A datagram is sent without knowing whether anyone listens, so the full length is reported
    // even if nobody does.
    EXPECT_EQ(XRT_SendTo(u, buf, 10, &to), 10);
    XRT_CloseSocket(u, 0);
    // The signal action belongs to the whole process, so the earlier one is put back for the tests
    // that follow.
    sigaction(SIGPIPE, &old, nullptr);
}

TEST(XrtSocket, TimedReceiveAcceptAndPartialSends)
{
    uint16_t port = 0;
    int l = Listen(XRT_AF_INET, "127.0.0.1", &port);
    const int64_t start = xrt::MonotonicNs();
    EXPECT_EQ(XRT_Accept(l, nullptr, 150), -1);
    EXPECT_GE(xrt::MonotonicNs() - start, xrt::ScaledWaitNs(150) * 95 / 100);
    XRT_CloseSocket(l, 0);

    int c, s;
    Pair(&c, &s);
    char out[100];
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(XRT_Send(s, out, 60), 60);
    char in[100];
    // RecvN wants all 100 bytes but does not throw away a partial result: after 200 ms it returns
    // the 60 that arrived.
    EXPECT_EQ(XRT_RecvN(c, in, 100, 200), 60) << "what came before the time-out";
    // With nothing received at all, the time-out is -1, not 0.
    EXPECT_EQ(XRT_RecvWithTimeOut(c, in, 100, 50), -1);
    ASSERT_EQ(XRT_Send(s, out, 40), 40);
    // This form returns as soon as there is something to read; 40 bytes satisfy a request for 100.
    EXPECT_EQ(XRT_RecvWithTimeOut(c, in, 100, 1000), 40);

    // A peer that does not read: the send ends with the time-out, part sent.
    XRT_SetBuffSize(c, 4096, 0);
    // The arguments are send size, then receive size, and 0 leaves a direction as it is. Small
    // buffers at both ends keep the 8388608 bytes below from fitting into the system's queues.
    XRT_SetBuffSize(s, 0, 4096);
    std::vector<char> big(8 << 20, 'y');
    int sent = XRT_SendWithTimeOut(c, big.data(), static_cast<int32_t>(big.size()), 200);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(big.size()));

    // A closed peer while RecvN waits: -1.
    std::thread closer([&] {
        XRT_Sleep(30);
        XRT_Shutdown(c, SHUT_RDWR);
    });
    // The sink is larger than the part that was sent, so RecvN can never finish by count; it has
    // to notice the shutdown once the queued bytes are drained.
    std::vector<char> sink(big.size());
    int got = 0;
    int rc;
    while ((rc = XRT_RecvN(s, sink.data(), static_cast<int32_t>(sink.size()), 5000)) > 0)
        got += rc;
    EXPECT_EQ(rc, -1);
    // Joined before the close, because the thread still uses c and the number could otherwise be
    // reused under it.
    closer.join();
    XRT_CloseSocket(c, 0);
    XRT_CloseSocket(s, 0);
}

TEST(XrtSocket, WaitsWorkOnSocketsNumberedPast1024)
{
    rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    const rlimit saved = rl;
    // Only the soft limit is raised, and no further than the hard limit, which an ordinary process
    // may not exceed.
    if (rl.rlim_cur < 2048) {
        rl.rlim_cur = rl.rlim_max < 2048 ? rl.rlim_max : 2048;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
    }
    ASSERT_GE(rl.rlim_cur, 1200u) << "cannot raise the open-file limit";
    std::vector<int> filler;
    // New descriptors take the lowest free number, so 1100 open files push every socket made
    // afterwards past 1024.
    for (int i = 0; i < 1100; ++i) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        filler.push_back(fd);
    }
    uint16_t port = 0;
    int l = Listen(XRT_AF_INET, "127.0.0.1", &port);
    ASSERT_GT(l, 1024);
    EXPECT_EQ(XRT_Accept(l, nullptr, 20), -1) << "times out cleanly";
    int c = XRT_CreateSocket(XRT_AF_INET, SOCK_STREAM, 0);
    ASSERT_GT(c, 1024);
    XRT_ADDR_T a = Addr(XRT_AF_INET, "127.0.0.1", port);
    ASSERT_EQ(XRT_ConnectWithTimeOut(c, &a, 2000), 0);
    int s = XRT_Accept(l, nullptr, 2000);
    ASSERT_GT(s, 1024);
    // Fifteen characters and the terminator make the 16 bytes sent below.
    char buf[16] = "0123456789abcde";
    EXPECT_EQ(XRT_SendWithTimeOut(c, buf, 16, 1000), 16);
    char in[16];
    EXPECT_EQ(XRT_RecvN(s, in, 16, 1000), 16);
    EXPECT_EQ(XRT_SendWithTimeOut(s, buf, 8, 1000), 8);
    EXPECT_EQ(XRT_RecvWithTimeOut(c, in, 16, 1000), 8);
    EXPECT_EQ(XRT_RecvWithTimeOut(c, in, 16, 20), -1);

    // The select forms refuse such numbers instead of writing past the set.
    fd_set set;
    FD_ZERO(&set);
    timeval tv{0, 0};
    // The set is empty on purpose: the call must refuse because of the count s + 1 alone, which is
    // past the 1024 bits an fd_set holds.
    EXPECT_EQ(XRT_Select(s + 1, &set, nullptr, nullptr, &tv), -1);
    EXPECT_EQ(XRT_FdIsSet(s, &set), 0);
    XRT_CloseSocket(c, 0);
    XRT_CloseSocket(s, 0);
    XRT_CloseSocket(l, 0);
    for (int fd : filler)
        close(fd);
    // The limit applies to the whole process, so later tests get back the one they started with.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(XrtSocket, SelectFormsOnSmallNumbers)
{
    int c, s;
    Pair(&c, &s);
    // FD_SET on a number of FD_SETSIZE or more would write outside the set, so this has to hold
    // before the macro is used.
    ASSERT_LT(s, FD_SETSIZE);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{0, 50000};
    EXPECT_EQ(XRT_SelectEx(s + 1, &set, nullptr, nullptr, &tv), 0);
    EXPECT_EQ(tv.tv_sec, 0);
    // SelectEx writes the remaining time back into tv; after a full wait at most 10 of the 50 ms
    // may be left.
    EXPECT_LE(tv.tv_usec, 10000) << "little of the time is left";
    XRT_Send(c, "x", 1);
    // The time-out cleared the set, so the socket has to be entered again before the next call.
    FD_ZERO(&set);
    FD_SET(s, &set);
    tv = timeval{5, 0};
    EXPECT_EQ(XRT_SelectEx(s + 1, &set, nullptr, nullptr, &tv), 1);
    EXPECT_EQ(XRT_FdIsSet(s, &set), 1);
    EXPECT_GE(tv.tv_sec, 3) << "most of the time is left";
    XRT_CloseSocket(c, 0);
    XRT_CloseSocket(s, 0);
}

TEST(XrtSocket, OptionsUseTheSystemsOptionNumbers)
{
    int s4 = XRT_CreateSocket(XRT_AF_INET, SOCK_DGRAM, 0);
    int s6 = XRT_CreateSocket(XRT_AF_INET6, SOCK_DGRAM, 0);
    ASSERT_GE(s4, 0);
    ASSERT_GE(s6, 0);
    // Reads options past the library. If a setter and its getter shared the same wrong option
    // number they would still agree with each other, but not with this. The -1 stays if the system
    // refuses the query.
    auto sys = [](int fd, int level, int name) {
        int v = -1;
        socklen_t len = sizeof v;
        getsockopt(fd, level, name, &v, &len);
        return v;
    };
    int v = 0;
    EXPECT_EQ(XRT_SetTTL(s4, 33), 0);
    EXPECT_EQ(XRT_GetTTL(s4, &v), 0);
    EXPECT_EQ(v, 33);
    EXPECT_EQ(sys(s4, IPPROTO_IP, IP_TTL), 33);
    EXPECT_EQ(XRT_SetTOS(s4, 0x10), 0);
    EXPECT_EQ(XRT_GetTOS(s4, &v), 0);
    EXPECT_EQ(v, 0x10);
    EXPECT_EQ(XRT_SetMultiCastTTL(s4, 7), 0);
    EXPECT_EQ(sys(s4, IPPROTO_IP, IP_MULTICAST_TTL), 7);
    EXPECT_EQ(XRT_SetTTL6(s6, 44), 0);
    EXPECT_EQ(XRT_GetTTL6(s6, &v), 0);
    EXPECT_EQ(v, 44);
    EXPECT_EQ(XRT_SetMultiCastTTL6(s6, 9), 0);
    EXPECT_EQ(sys(s6, IPPROTO_IPV6, IPV6_MULTICAST_HOPS), 9);
    EXPECT_EQ(XRT_SetBroadcast(s4), 0);
    EXPECT_EQ(sys(s4, SOL_SOCKET, SO_BROADCAST), 1);
    EXPECT_EQ(XRT_SetBuffSize(s4, 65536, 0), 0);
    int32_t snd = 0, rcv = 0;
    EXPECT_EQ(XRT_GetBuffSize(s4, &snd, &rcv), 0);
    // Linux doubles the requested size for its own bookkeeping, so the value is checked as a lower
    // bound.
    EXPECT_GE(snd, 65536);
    EXPECT_GT(rcv, 0);
    EXPECT_EQ(XRT_SetTimeOut(s4, 0, 0), 0);
    EXPECT_EQ(XRT_SetTimeOut(s4, 1500, 2500), 0);
    EXPECT_EQ(XRT_SetNonBlock(s4, 1), 0);
    EXPECT_FALSE(IsBlocking(s4));
    EXPECT_EQ(XRT_SetNonBlock(s4, 0), 0);
    EXPECT_TRUE(IsBlocking(s4));
    // No-delay is a TCP option, so it needs a stream socket and not the datagram sockets above.
    int t = XRT_CreateSocket(XRT_AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(XRT_SetNoDelay(t, 1), 0);
    EXPECT_EQ(XRT_LingerOn(t, 3), 0);
    linger lg{};
    socklen_t len = sizeof lg;
    getsockopt(t, SOL_SOCKET, SO_LINGER, &lg, &len);
    EXPECT_EQ(lg.l_onoff, 1);
    EXPECT_EQ(lg.l_linger, 3);
    EXPECT_EQ(XRT_LingerOff(t), 0);
    EXPECT_EQ(XRT_SetTTL(-1, 1), -1);
    XRT_CloseSocket(t, 0);

    // Datagrams: the sender's address comes back in the record.
    XRT_ADDR_T any = Addr(XRT_AF_INET, "127.0.0.1", 0);
    // Bound to port 0 and read back, so the sender below has a real port to aim at.
    ASSERT_EQ(XRT_Bind(s4, &any), 0);
    XRT_ADDR_T local;
    ASSERT_EQ(XRT_GetSockAddr(s4, &local, nullptr), 0);
    int u = XRT_CreateSocket(XRT_AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(XRT_SendTo(u, "hello", 5, &local), 5);
    char buf[16];
    XRT_ADDR_T from;
    EXPECT_EQ(XRT_RecvFrom(s4, buf, sizeof buf, &from), 5);
    EXPECT_STREQ(XRT_GetAddrStringStatic(&from), "127.0.0.1");
    // Asking for neither the local nor the peer address is an error.
    EXPECT_EQ(XRT_GetSockAddr(s4, nullptr, nullptr), -1);
    XRT_CloseSocket(u, 0);
    XRT_CloseSocket(s4, 0);
    XRT_CloseSocket(s6, 0);
}

TEST(XrtSocket, MulticastJoinAndLeaveForBothFamilies)
{
    struct Case {
        int family;
        const char* local;
        const char* group;
        uint32_t ifIndex;
    } cases[] = {{XRT_AF_INET, "127.0.0.1", "239.1.2.3", 0}, {XRT_AF_INET6, "::1", "ff02::1:3", 1}};
    for (const Case& c : cases) {
        int s = XRT_CreateSocket(c.family, SOCK_DGRAM, 0);
        ASSERT_GE(s, 0);
        XRT_ADDR_T local = Addr(c.family, c.local, 0);
        XRT_ADDR_T group = Addr(c.family, c.group, 0);
        // An IPv6 join names its interface by index, not by address. Index 1 is the loopback
        // interface on Linux.
        if (c.family == XRT_AF_INET6)
            group.ip4 = c.ifIndex;  // the interface index
        EXPECT_EQ(XRT_JoinMulticastGroup(s, &local, &group), 0) << c.group;
        // Membership is kept per socket, so joining again and leaving twice must both report
        // failure and not pass quietly.
        EXPECT_EQ(XRT_JoinMulticastGroup(s, &local, &group), -1) << "already a member";
        EXPECT_EQ(XRT_LeaveMulticastGroup(s, &local, &group), 0);
        EXPECT_EQ(XRT_LeaveMulticastGroup(s, &local, &group), -1) << "no longer a member";
        EXPECT_EQ(XRT_JoinMulticastGroup(s, &local, nullptr), -1);
        XRT_CloseSocket(s, 0);
    }
}
