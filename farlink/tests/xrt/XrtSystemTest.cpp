// System figures, UUIDs, code-page conversion and network adapters, against
// Python reading the same files, the iconv command and `ip -j addr` inside a
// network namespace made by the test.
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"

#include "PythonPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs cmd through the shell and gathers its standard output until end of file. *status gets the
// raw pclose result, a wait status rather than an exit code, so 0 means a normal exit with code 0;
// it is -1 when popen failed. A caller that passes no status notices a failure through missing
// output.
std::string RunCommand(const std::string& cmd, int* status = nullptr)
{
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = p ? pclose(p) : -1;
    if (status)
        *status = rc;
    return out;
}

// Reading stops at the first token that is not an integer, so an error text in place of figures
// gives a short or empty vector. Callers therefore check the size before they index.
std::vector<long long> Numbers(const std::string& text)
{
    std::istringstream s(text);
    std::vector<long long> v;
    long long x;
    while (s >> x)
        v.push_back(x);
    return v;
}

// Prints idle, kernel and user time for each processor in units of 100 ns: at 100 ticks a second,
// 250 ticks become 250*10**7//100 = 25000000. The summed "cpu" line is skipped. I/O wait counts as
// idle, interrupt time as kernel, and the kernel figure includes the idle one.
std::string CpuScript()
{
    return xrttest::Python3() + " -c \"import os\n"
    "hz=os.sysconf('SC_CLK_TCK')\n"
    "for l in open('/proc/stat'):\n"
    "  f=l.split()\n"
    "  if f[0].startswith('cpu') and f[0]!='cpu':\n"
    "    u,n,s,i,w,q,sq=map(int,f[1:8])\n"
    "    print((i+w)*10**7//hz,(s+q+sq+i+w)*10**7//hz,(u+n)*10**7//hz)\"";
}

} // namespace

TEST(XrtSystem, ProcessorFiguresAgainstPython)
{
    const int count = XRT_GetCPUNumber();
    EXPECT_EQ(count, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    uint32_t len = 0;
    // A null buffer is the size query: the call fails but still writes the bytes needed, 56 for
    // each processor, so four processors give 224.
    EXPECT_EQ(XRT_GetCPUPerformance(nullptr, &len), -1);
    EXPECT_EQ(len, 56u * static_cast<uint32_t>(count));
    std::vector<XRT_CPU_PERF_T> perf(static_cast<size_t>(count));
    // Ten bytes cannot hold even one record, so the call must fail and replace the 10 with the
    // full size.
    len = 10;
    EXPECT_EQ(XRT_GetCPUPerformance(perf.data(), &len), -1) << "too small";
    EXPECT_EQ(len, 56u * static_cast<uint32_t>(count));

    // Our reading lies between two of Python's.
    std::vector<long long> before = Numbers(RunCommand(CpuScript()));
    // On entry len is the capacity in bytes. It is set from the vector here rather than taken from
    // what the failed call left behind.
    len = static_cast<uint32_t>(perf.size() * sizeof(XRT_CPU_PERF_T));
    ASSERT_EQ(XRT_GetCPUPerformance(perf.data(), &len), 0);
    std::vector<long long> after = Numbers(RunCommand(CpuScript()));
    // Python's figures are one flat list in which processor c starts at 3 * c, so both sizes must
    // be right before the loop indexes them.
    ASSERT_EQ(before.size(), static_cast<size_t>(3 * count));
    ASSERT_EQ(after.size(), before.size());
    for (int c = 0; c < count; ++c) {
        // The order must follow the print in CpuScript: idle, kernel, user.
        const int64_t mine[3] = {perf[c].llIdleTime, perf[c].llKernelTime, perf[c].llUserTime};
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(mine[k], before[3 * c + k]) << "cpu " << c << " figure " << k;
            EXPECT_LE(mine[k], after[3 * c + k]) << "cpu " << c << " figure " << k;
        }
        EXPECT_GE(perf[c].llKernelTime, perf[c].llIdleTime) << "kernel time includes idle time";
        for (uint8_t b : perf[c].byReserved)
            EXPECT_EQ(b, 0);
    }
}

TEST(XrtSystem, MemoryFiguresAgainstPython)
{
    XRT_MEMORY_STATUS_T m;
    ASSERT_EQ(XRT_GetMemoryStatus(&m), 0);
    // The kB figures of /proc/meminfo are multiplied by 1024 to compare with bytes. Python reports
    // an unlimited address space as a negative number, which the script turns into 2**47.
    std::vector<long long> py = Numbers(RunCommand(
        xrttest::Python3() + " -c \"import resource\n"
        "d={l.split(':')[0]:int(l.split()[1])*1024 for l in open('/proc/meminfo')}\n"
        "a=resource.getrlimit(resource.RLIMIT_AS)[0]\n"
        "print(d['MemTotal'],d['MemAvailable'],d['SwapTotal'],d['SwapFree'],a if a>=0 else 2**47)\""));
    ASSERT_EQ(py.size(), 5u);
    EXPECT_EQ(m.ullTotalPhys, static_cast<uint64_t>(py[0]));
    // The page file figures are matched with swap. The total must be equal, while the free part
    // may change between the two readings and is just held below the total.
    EXPECT_EQ(m.ullTotalPageFile, static_cast<uint64_t>(py[2]));
    // Available figures move; they stay within a tenth of the total of each other.
    EXPECT_LT(std::llabs(static_cast<long long>(m.ullAvailPhys) - py[1]), py[0] / 10);
    EXPECT_LE(m.ullAvailPageFile, m.ullTotalPageFile);
    EXPECT_EQ(m.ullTotalVirtual, static_cast<uint64_t>(py[4]));
    // The running process already occupies some address space, so the available part must be
    // strictly smaller than the total.
    EXPECT_LT(m.ullAvailVirtual, m.ullTotalVirtual);
    EXPECT_GT(m.ullAvailVirtual, 0u);
    EXPECT_EQ(XRT_GetMemoryStatus(nullptr), -1);
}

// The twenty texts go to Python as arguments of one command, so that a single run can check their
// form, version and variant and also count the distinct ones.
TEST(XrtSystem, UuidTextsParseAsVersion4)
{
    std::string texts;
    for (int i = 0; i < 20; ++i) {
        XRT_UUID_T u;
        ASSERT_EQ(XRT_CreateUUID(&u), 0);
        char buf[37];
        // The text has 36 characters and a terminator, so 36 bytes must be refused and 37 are just
        // enough.
        EXPECT_EQ(XRT_UUIDToString(&u, buf, 36), -1);
        ASSERT_EQ(XRT_UUIDToString(&u, buf, 37), 0);
        EXPECT_EQ(std::strlen(buf), 36u);
        texts += std::string(buf) + " ";
    }
    int status = 0;
    // uuid.UUID accepts lower case as well, so comparing str(u).upper() with the text is what
    // demands upper case and hyphens in the standard places. A failed assert ends Python with a
    // non-zero status.
    std::string out = RunCommand(xrttest::Python3() + " -c \"import sys,uuid\n"
                          "for t in sys.argv[1:]:\n"
                          "  u=uuid.UUID(t)\n"
                          "  assert str(u).upper()==t, t\n"
                          "  assert u.version==4 and u.variant==uuid.RFC_4122, t\n"
                          "print(len(set(sys.argv[1:])))\" " + texts,
                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "20\n") << "all different";
    // The three integer fields are printed by value, highest digit first, and the eight bytes in
    // array order, split after the second: 0102, then 030405060708.
    XRT_UUID_T fixed = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    char buf[40];
    ASSERT_EQ(XRT_UUIDToString(&fixed, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "12345678-9ABC-DEF0-0102-030405060708");
}

TEST(XrtSystem, Gb18030ConversionsAgainstTheIconvCommand)
{
    const char* dir = "/tmp";
    const std::string in = std::string(dir) + "/xrt-iconv-in-" + std::to_string(getpid());
    // Writes the bytes to the shared input file and runs iconv on it. The stream is a temporary
    // that closes at the end of its statement, so the data is in the file before the command reads
    // it. Each call overwrites the last input.
    auto iconvCmd = [&](const std::string& bytes, const char* from, const char* to, int* status) {
        std::ofstream(in, std::ios::binary) << bytes;
        return RunCommand(std::string("iconv -f ") + from + " -t " + to + " " + in + " 2>/dev/null", status);
    };
    // In the last text the digit 1 is written \x31, because a plain 1 after \xba would be read as
    // part of that hex escape.
    const std::string utf8[] = {
        "\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95",              // Chinese
        "abc \xe9\x80\x9a\xe9\x81\x93 12",                                // mixed
        "\xe2\x82\xac \xc2\xb7",                                          // euro, middle dot
        "\xf0\xa0\x80\x80",                                               // outside the BMP: four bytes
        "\xf0\x9f\x98\x80",                                               // emoji
        "plain ASCII",
        "\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba\x31\xe5\x8f\xb7",
    };
    for (const std::string& u : utf8) {
        int status = 0;
        std::string gb = iconvCmd(u, "UTF-8", "GB18030", &status);
        ASSERT_EQ(status, 0) << u;
        // Both converters return memory that the caller releases with free. The command's output
        // is the reference here, so an error that cancels out on the way back would still be seen.
        char* mine = XRT_Utf8ToAnsi(u.c_str());
        ASSERT_NE(mine, nullptr) << u;
        EXPECT_EQ(std::string(mine), gb) << u;
        char* back = XRT_AnsiToUtf8(mine);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back), u);
        std::string viaIconv = iconvCmd(gb, "GB18030", "UTF-8", &status);
        EXPECT_EQ(std::string(back), viaIconv);
        free(mine);
        free(back);
    }
    // Texts that do not convert: the command refuses them, and so do we.
    struct Bad {
        std::string bytes;
        bool fromUtf8;
    } bad[] = {{"\xff\xfe", true}, {"ab\xe4\xb8", true}, {"\xed\xa0\x80", true}, {"\x81", false}, {"a\x81\x20", false}};
    // The bad inputs are bytes that cannot occur in UTF-8, a three-byte sequence cut after two, an
    // encoded surrogate, a GB18030 lead byte with nothing after it, and a lead byte followed by a
    // space, which is no valid second byte.
    for (const Bad& b : bad) {
        int status = 0;
        iconvCmd(b.bytes, b.fromUtf8 ? "UTF-8" : "GB18030", b.fromUtf8 ? "GB18030" : "UTF-8", &status);
        EXPECT_NE(status, 0);
        char* mine = b.fromUtf8 ? XRT_Utf8ToAnsi(b.bytes.c_str()) : XRT_AnsiToUtf8(b.bytes.c_str());
        EXPECT_EQ(mine, nullptr);
        // Does nothing for the expected null, and releases the string if the expectation above has
        // failed.
        free(mine);
    }
    // Null input counts as empty text, not as an error: the result is an allocated "" that must be
    // freed too.
    char* empty = XRT_AnsiToUtf8(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    free(empty);
    unlink(in.c_str());
}

TEST(XrtSystem, LoopbackCountersAndRand)
{
    XRT_IF_STAT_T st;
    std::memset(&st, 0, sizeof st);
    st.dwIndex = 1;  // lo
    // Reads the kernel's own counters in the order that mine uses below. A file that cannot be
    // read leaves its value at 0.
    auto sys = [] {
        std::vector<long long> v;
        for (const char* f : {"rx_bytes", "rx_packets", "tx_bytes", "tx_packets"}) {
            std::ifstream in(std::string("/sys/class/net/lo/statistics/") + f);
            long long x = 0;
            in >> x;
            v.push_back(x);
        }
        return v;
    };
    std::vector<long long> before = sys();
    ASSERT_EQ(XRT_GetIfStatistics(&st), 0);
    std::vector<long long> after = sys();
    EXPECT_STREQ(st.szName, "lo");
    // The record holds 32-bit counters while sysfs can show larger values, so those are cut to
    // their low 32 bits before comparing: 4294967301 counts as 5.
    const uint32_t mine[4] = {st.dwInBytes, st.dwInPackets, st.dwOutBytes, st.dwOutPackets};
    for (int k = 0; k < 4; ++k) {
        EXPECT_GE(mine[k], static_cast<uint32_t>(before[k]));
        EXPECT_LE(mine[k], static_cast<uint32_t>(after[k]));
    }
    st.dwIndex = 999999;
    EXPECT_EQ(XRT_GetIfStatistics(&st), -1);
    int r = XRT_Rand();
    EXPECT_GE(r, 0);
    EXPECT_LE(r, RAND_MAX);
}

// ---- adapters inside a network namespace ----

namespace {

// Our list as lines a Python script can rebuild from `ip -j addr`.
std::string Describe(const XRT_ADAPTER_T* list)
{
    std::string out;
    for (const XRT_ADAPTER_T* a = list; a; a = a->pNext) {
        char line[1024];
        std::string mac;
        for (uint32_t i = 0; i < a->dwAddrLen; ++i) {
            char h[4];
            // The first byte has no colon, later ones do: "02", then ":11". The longest piece is
            // three characters, which with the terminator fills h.
            std::snprintf(h, sizeof h, i ? ":%02x" : "%02x", a->byAddr[i]);
            mac += h;
        }
        // An adapter without an address prints "-", whereas the script prints six zero bytes for
        // loopback. The two agree when the list gives loopback six zero bytes as its address.
        std::snprintf(line, sizeof line, "%s %u %s %u v4", a->szName, a->dwIndex, mac.empty() ? "-" : mac.c_str(),
                      a->dwType);
        out += line;
        for (const XRT_IP_NODE_T* n = a->pIpList; n; n = n->pNext)
            out += std::string(" ") + n->v4.szAddr + "/" + n->v4.szMask;
        out += " gw";
        for (const XRT_IP_NODE_T* n = a->pGatewayList; n; n = n->pNext)
            out += std::string(" ") + n->v4.szAddr;
        out += " v6";
        for (const XRT_IP_NODE_T* n = a->pIp6List; n; n = n->pNext) {
            char t[64];
            std::snprintf(t, sizeof t, " ");
            // Appends eight groups of four hex digits without shortening zeros, as `exploded` does
            // in Python. With the leading space that makes 40 characters, well within t.
            for (int i = 0; i < 16; i += 2)
                std::snprintf(t + std::strlen(t), sizeof t - std::strlen(t), i ? ":%02x%02x" : "%02x%02x",
                              n->byAddr6[i], n->byAddr6[i + 1]);
            out += t;
        }
        // The script prints nothing about DNS, so a list that is not null makes the comparison
        // fail on purpose.
        if (a->pDnsList)
            out += " dns!";
        out += "\n";
    }
    return out;
}

// States the selection rule independently: if some interface has an IPv4 address, those without
// one are left out; otherwise those with an IPv6 address are listed. Lines are sorted by index,
// and a prefix length becomes a mask, so /24 prints 255.255.255.0.
const char kExpectScript[] = R"PY(
import ipaddress, json, subprocess, sys
v4only = sys.argv[1] == "1"
links = json.loads(subprocess.check_output(["ip", "-j", "addr"]))
routes = json.loads(subprocess.check_output(["ip", "-j", "-4", "route"]))
anyv4 = any(a["family"] == "inet" for l in links for a in l.get("addr_info", []))
for l in sorted(links, key=lambda l: l["ifindex"]):
    v4 = [a for a in l.get("addr_info", []) if a["family"] == "inet"]
    v6 = [a for a in l.get("addr_info", []) if a["family"] == "inet6"]
    if (anyv4 and not v4) or (not anyv4 and not v6):
        continue
    kind = {"loopback": 24, "ether": 6}.get(l["link_type"], 1)
    mac = l.get("address", "")
    if kind == 24 or not mac:
        mac = "00:00:00:00:00:00"
    line = "%s %d %s %d v4" % (l["ifname"], l["ifindex"], mac, kind)
    for a in v4:
        net = ipaddress.IPv4Network("0.0.0.0/%d" % a["prefixlen"])
        line += " %s/%s" % (a["local"], net.netmask)
    line += " gw"
    for r in routes:
        if r.get("dev") == l["ifname"] and "gateway" in r:
            line += " " + r["gateway"]
    line += " v6"
    for a in v6:
        line += " " + ipaddress.IPv6Address(a["local"]).exploded
    print(line)
)PY";

// In a child: a namespace of its own, interfaces set up by `setup`, then our
// list compared with Python's reading of `ip -j addr`.
int CompareInNamespace(const std::string& setup, bool expectIPv4, std::string* mine, std::string* theirs)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return -1;
    // unshare changes the process that calls it, so it happens in a child: the test process keeps
    // its own network, and the new interfaces go away with the namespace.
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFd[0]);
        if (unshare(CLONE_NEWNET) != 0)
            _exit(77);
        if (std::system(setup.c_str()) != 0)
            _exit(78);
        XRT_ADAPTER_T* list = nullptr;
        if (XRT_GetAdapterList(&list) != 0)
            _exit(79);
        std::string ours = Describe(list);
        // A failed check does not stop the later ones, so the last failure decides the code that
        // is reported.
        int code = 0;
        if (expectIPv4) {
            uint8_t mac[8];
            uint32_t len = sizeof mac;
            if (XRT_GetMacAddr("10.9.8.7", mac, &len) != 0 || len != 6 ||
                std::memcmp(mac, "\x02\x11\x22\x33\x44\x55", 6) != 0)
                code = 80;
            // A capacity of four is not an error: the call succeeds and reports the full length of
            // 6, and the four bytes that fit are compared.
            len = 4;
            if (XRT_GetMacAddr("10.20.0.1", mac, &len) != 0 || len != 6 || std::memcmp(mac, "\x02\x66\x77\x88", 4) != 0)
                code = 81;
            // Gives back the full capacity, so that the failures expected next come from the
            // addresses and not from the buffer.
            len = sizeof mac;
            if (XRT_GetMacAddr("10.9.8.8", mac, &len) != -1)  // not the adapter's first address
                code = 82;
            if (XRT_GetMacAddr("10.1.1.1", mac, &len) != -1 || XRT_GetMacAddr(nullptr, mac, &len) != -1)
                code = 83;
        }
        XRT_FreeAdapterList(list);
        std::string script = "/tmp/xrt-adapters-" + std::to_string(getpid()) + ".py";
        std::ofstream(script) << kExpectScript;
        std::string expected = RunCommand(xrttest::Python3() + " " + script + (expectIPv4 ? " 1" : " 0"));
        unlink(script.c_str());
        // The separator is a control byte that neither formatter writes, so the parent can split
        // the two texts at its first occurrence.
        std::string both = ours + "\x1e" + expected;
        ssize_t w = write(pipeFd[1], both.data(), both.size());
        (void)w;
        _exit(code);
    }
    // The parent must close its copy of the write end, or the read loop below would never see end
    // of file.
    close(pipeFd[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    // The pipe is drained before waitpid, since a child with more output than the pipe holds would
    // otherwise block in write while the parent waits for it.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    size_t sep = got.find('\x1e');
    if (sep != std::string::npos) {
        *mine = got.substr(0, sep);
        *theirs = got.substr(sep + 1);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Tries both needed rights, a new namespace and a veth pair, in a child, so that the attempt
// leaves the test process unchanged.
bool CanMakeNamespaces()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(unshare(CLONE_NEWNET) == 0 && std::system("ip link add t0 type veth peer name t1 2>/dev/null") == 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// In the setup, set -e stops at the first failing command, which the child reports as 78. With
// addrgenmode none the kernel adds no link-local IPv6 addresses of its own, and onlink lets the
// default route be added without a check that the gateway is reachable.
TEST(XrtAdapters, ListMatchesIpInANamespace)
{
    if (!CanMakeNamespaces())
        GTEST_SKIP() << "needs the right to make network namespaces and veth pairs";
    // veth pairs stand for the adapters: known MACs, IPv4 and IPv6 addresses, a gateway.
    const std::string setup =
        "set -e; ip link set lo up;"
        "ip link add v0 type veth peer name v1;"
        "ip link set v0 address 02:11:22:33:44:55; ip link set v1 address 02:66:77:88:99:aa;"
        "ip link set v0 addrgenmode none; ip link set v1 addrgenmode none;"
        "ip addr add 10.9.8.7/24 dev v0; ip addr add 10.9.8.8/24 dev v0;"
        "ip addr add 10.20.0.1/16 dev v1;"
        "ip -6 addr add fd00::5/64 dev v0 nodad; ip -6 addr add 2001:db8::1:2/80 dev v0 nodad;"
        "ip link set v0 up; ip link set v1 up;"
        "ip route add default via 10.9.8.1 dev v0 onlink";
    std::string mine, theirs;
    int rc = CompareInNamespace(setup, true, &mine, &theirs);
    EXPECT_EQ(rc, 0) << "child check failed (80-83: hardware address look-ups)";
    EXPECT_EQ(mine, theirs);
    // Two empty texts would also be equal, so this makes sure that something was listed.
    EXPECT_NE(mine.find("v0 "), std::string::npos);
    // The setup never adds this address; the kernel assigns it when lo is brought up. Its prefix
    // length 8 gives the mask 255.0.0.0.
    EXPECT_NE(mine.find(" 24 v4 127.0.0.1/255.0.0.0"), std::string::npos) << mine;
}

TEST(XrtAdapters, WithoutIPv4TheIPv6AdaptersAreListed)
{
    if (!CanMakeNamespaces())
        GTEST_SKIP() << "needs the right to make network namespaces and veth pairs";
    // No interface gets an IPv4 address, so the list must fall back to IPv6. Without addrgenmode
    // none, v1 would gain a link-local address when brought up and add a second record.
    const std::string setup =
        "set -e; ip link add v0 type veth peer name v1;"
        "ip link set v0 address 02:11:22:33:44:55; ip link set v0 addrgenmode none; ip link set v1 addrgenmode none;"
        "ip -6 addr add fd00::5/64 dev v0 nodad; ip link set v0 up; ip link set v1 up";
    std::string mine, theirs;
    EXPECT_EQ(CompareInNamespace(setup, false, &mine, &theirs), 0);
    EXPECT_EQ(mine, theirs);
    // Only v0 has an IPv6 address (lo is down): one record, its address in the IPv6 list.
    EXPECT_EQ(mine.substr(0, 3), "v0 ");
    // The search text starts after the index, whose value the test does not fix. The v4 and gw
    // sections are empty but still present.
    EXPECT_NE(mine.find(" 02:11:22:33:44:55 6 v4 gw v6 fd00:0000:0000:0000:0000:0000:0000:0005\n"), std::string::npos);
    EXPECT_EQ(std::count(mine.begin(), mine.end(), '\n'), 1);
}
