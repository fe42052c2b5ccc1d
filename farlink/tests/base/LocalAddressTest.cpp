// The local address tables, inside network namespaces made by the test: veth
// pairs with known addresses and hardware addresses stand for the adapters,
// and Python's reading of `ip -j addr` is the oracle. Each check runs as a
// fresh child process inside its namespace (the refresh time is per process).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../xrt/PythonPath.h"
#include "LogCapture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "xrt/XrtBase.h"

namespace {

const char kChildMark[] = "FLK_ADDRESS_CHILD";

bool InChild() { return std::getenv(kChildMark) != nullptr; }

bool CanMakeNamespaces()
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(unshare(CLONE_NEWNET) == 0 && std::system("ip link add t0 type veth peer name t1 2>/dev/null") == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the named case again in a child inside a new namespace set up by `setup`.
int RunInNamespace(const std::string& setup, const std::string& testName, const char* timeScale)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(77);
        }
        if (std::system(setup.c_str()) != 0) {
            _exit(78);
        }
        setenv(kChildMark, "1", 1);
        if (timeScale != nullptr) {
            setenv("FARLINK_TIME_SCALE", timeScale, 1);
        }
        std::string filter = "--gtest_filter=" + testName;
        execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        pclose(p);
    }
    return out;
}

// What the tables must hold: every address of `ip -j addr` in interface order,
// without 127.0.0.1, 0.0.0.0 and ::1, with the interface's hardware address.
const char kExpectScript[] = R"PY(
import ipaddress, json, subprocess
links = json.loads(subprocess.check_output(["ip", "-j", "addr"]))
for l in sorted(links, key=lambda l: l["ifindex"]):
    mac = l.get("address", "00:00:00:00:00:00")
    for a in l.get("addr_info", []):
        if a["family"] == "inet" and a["local"] not in ("127.0.0.1", "0.0.0.0"):
            print("v4 %s %08x %s" % (a["local"], int(ipaddress.IPv4Address(a["local"])), mac))
    for a in l.get("addr_info", []):
        if a["family"] == "inet6" and a["local"] != "::1":
            print("v6 %s %s" % (ipaddress.IPv6Address(a["local"]).exploded.replace(":", ""), mac))
)PY";

std::string Mac(const uint8_t* m)
{
    char t[32];
    std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return t;
}

// Our tables, entry by entry, through the getters of the chosen entry.
std::string DescribeTables()
{
    GlobalCtrl* g = GetGlobalCtrl();
    std::string v4, v6;
    char list[16][16];
    uint32_t count = 0;
    g->GetLocalIPList(list, &count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        if (g->SetValidIP(i, 0) != 0) {
            return "SetValidIP refused a listed entry";
        }
        uint32_t number = 0;
        char text[16];
        uint8_t mac[6];
        g->GetValidIPv4Addr(&number);
        g->GetValidIPString(text);
        g->GetLocalMAC(mac);
        char line[128];
        std::snprintf(line, sizeof line, "v4 %s %08x %s\n", text, number, Mac(mac).c_str());
        v4 += line;
        if (std::strcmp(text, list[i]) != 0) {
            return "list and chosen entry differ";
        }
    }
    uint8_t list6[16][16];
    g->GetLocalIPv6List(list6, &count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        if (g->SetValidIPv6(i, 0) != 0) {
            return "SetValidIPv6 refused a listed entry";
        }
        uint8_t addr[16];
        uint8_t mac[6];
        g->GetValidIPv6Addr(addr);
        g->GetLocalMAC(mac);
        std::string hex;
        for (uint8_t b : addr) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", b);
            hex += h;
        }
        v6 += "v6 " + hex + " " + Mac(mac) + "\n";
    }
    // The oracle prints each interface's IPv4 then IPv6 lines; compare the two
    // tables on their own.
    return v4 + v6;
}

std::string SortedByFamily(const std::string& lines)
{
    std::string v4, v6;
    size_t pos = 0;
    while (pos < lines.size()) {
        size_t end = lines.find('\n', pos);
        std::string line = lines.substr(pos, end - pos + 1);
        (line.compare(0, 2, "v4") == 0 ? v4 : v6) += line;
        pos = end + 1;
    }
    return v4 + v6;
}

const char kSetup[] =
    "set -e; ip link set lo up;"
    "ip link add v0 type veth peer name v1;"
    "ip link set v0 address 02:11:22:33:44:55; ip link set v1 address 02:66:77:88:99:aa;"
    "ip link set v0 addrgenmode none; ip link set v1 addrgenmode none;"
    "ip addr add 10.9.8.7/24 dev v0; ip addr add 10.9.8.8/24 dev v0;"
    "ip addr add 192.168.200.1/16 dev v1;"
    "ip -6 addr add fd00::5/64 dev v0 nodad; ip -6 addr add 2001:db8::1:2/80 dev v1 nodad;"
    "ip link set v0 up; ip link set v1 up";

}  // namespace

TEST(LocalAddresses, TablesHoldWhatIpShowsWithoutLoopback)
{
    if (!InChild()) {
        if (!CanMakeNamespaces()) {
            GTEST_SKIP() << "needs the right to make network namespaces and veth pairs";
        }
        EXPECT_EQ(0, RunInNamespace(kSetup, "LocalAddresses.TablesHoldWhatIpShowsWithoutLoopback", nullptr));
        return;
    }
    flktest::LogCapture log;
    ASSERT_EQ(0, GetGlobalCtrl()->GetLocalIP());
    std::string ours = DescribeTables();
    std::string script = "/tmp/flk-addresses-" + std::to_string(getpid()) + ".py";
    std::ofstream(script) << kExpectScript;
    std::string theirs = SortedByFamily(RunCommand(xrttest::Python3() + " " + script));
    unlink(script.c_str());
    EXPECT_EQ(theirs, ours);
    EXPECT_NE(std::string::npos, ours.find("v4 10.9.8.7 0a090807 02:11:22:33:44:55\n")) << ours;
    EXPECT_NE(std::string::npos, ours.find("v6 20010db8000000000000000000010002 02:66:77:88:99:aa\n")) << ours;
    EXPECT_EQ(std::string::npos, ours.find("127.0.0.1"));

    std::string lines = log.Finish();
    // The interfaces' order is the kernel's; each line names its entry number.
    for (const char* line : {R"(GetLocalIP IPv4 No\.[0-2] \[0xa090807:10\.9\.8\.7\])",
                             R"(GetLocalIP IPv4 No\.[0-2] \[0xc0a8c801:192\.168\.200\.1\])",
                             R"(GetLocalIP IPv6 No\.[01] \[fd00:0000:0000:0000:0000:0000:0000:0005\])"}) {
        EXPECT_TRUE(std::regex_search(lines, std::regex(line))) << line << "\n" << lines;
    }
    EXPECT_EQ(std::string::npos, lines.find("GetLocalIP IPv4 No.3"));

    // The chosen entry goes with the bind flag into the list's answer.
    char list[16][16];
    uint32_t count = 0, bind = 9;
    ASSERT_EQ(0, GetGlobalCtrl()->SetValidIP(1, 1));
    GetGlobalCtrl()->GetLocalIPList(list, &count, &bind);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(1u, bind);
    EXPECT_EQ(0, GetGlobalCtrl()->IsBindLocalIP());
    EXPECT_STREQ("", list[3]);
}

TEST(LocalAddresses, NoUsableAddressAndTheRefreshRate)
{
    if (!InChild()) {
        if (!CanMakeNamespaces()) {
            GTEST_SKIP() << "needs the right to make network namespaces and veth pairs";
        }
        // Only the loopback: nothing usable. A quarter time scale keeps the 4 s short.
        EXPECT_EQ(0, RunInNamespace("ip link set lo up", "LocalAddresses.NoUsableAddressAndTheRefreshRate", "0.25"));
        return;
    }
    GlobalCtrl* g = GetGlobalCtrl();
    flktest::LogCapture log;
    g->SetLastError(0);
    EXPECT_EQ(-1, g->GetLocalIP());
    uint32_t e = 0;
    g->GetLastError(&e);
    EXPECT_EQ(53u, e);
    // Within 4 seconds the second asks nothing and answers 0.
    g->SetLastError(0);
    EXPECT_EQ(0, g->GetLocalIP());
    g->GetLastError(&e);
    EXPECT_EQ(0u, e);
    XRT_Sleep(4100);
    EXPECT_EQ(-1, g->GetLocalIP()) << "refreshed again after 4 seconds";
    g->GetLastError(&e);
    EXPECT_EQ(53u, e);
    char list[16][16];
    uint32_t count = 9;
    g->GetLocalIPList(list, &count, nullptr);
    EXPECT_EQ(0u, count);
    EXPECT_NE(std::string::npos, log.Finish().find("GetLocalIP failed to retrieve valid ip address"));
}
