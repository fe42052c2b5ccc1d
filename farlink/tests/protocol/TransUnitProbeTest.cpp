// The Relaytap binding and the RTSP link against a probe library that records
// every call: unloading around live sessions, the local addresses of the bind
// flag, the port record and its failure, and the credentials the start is given.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "../base/LogCapture.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRecords.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/TransUnitMgr.h"

namespace {

class SdkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->InitSDK(), 0); }
    void TearDown() override { GetGlobalCtrl()->FiniSDK(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// Held open for the whole program, so that what the probe recorded outlives the
// binding's unload.
struct Probe {
    void* h = nullptr;
    void (*reset)(const char*, int) = nullptr;
    const char* (*calls)() = nullptr;
    explicit Probe(const char* path)
    {
        h = dlopen(path, RTLD_NOW);
        if (h) {
            reset = reinterpret_cast<void (*)(const char*, int)>(dlsym(h, "Probe_Reset"));
            calls = reinterpret_cast<const char* (*)()>(dlsym(h, "Probe_Calls"));
        }
    }
    std::string Calls() { return calls(); }
};

Probe& Whole()
{
    static Probe p(PROBE_LIB);
    return p;
}

Probe& NoBindPort()
{
    static Probe p(PROBE_NO_BIND_LIB);
    return p;
}

// Switches the binding to another library; no session may be open.
void Use(const char* path, Probe& probe, const char* failName = "", int error = 0)
{
    ASSERT_NE(probe.h, nullptr) << dlerror();
    CTransUnitMgr::UnloadTransUnitLib();
    ASSERT_EQ(GetGlobalCtrl()->SetRelaytapPath(path), 0);
    probe.reset(failName, error);
}

int32_t Recv(void*, void*, uint32_t, uint32_t)
{
    return 0;
}

int Open(int32_t* index, uint32_t mode = 5)
{
    LINK_PARAM p = {};
    p.dwCommand = 0x30000;
    p.dwLinkMode = mode;
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.1", 554, &p.struDevAddr);
    return OpenCommandConnection(&p, &Recv, nullptr, index);
}

struct Started {
    int rc = -1;
    uint32_t error = 0;
    std::string reply;
};

// The reply buffer holds the credentials first, terminated only when it is
// longer than they are.
Started Start(int32_t index, const std::string& credentials, size_t bufferSize = 4096)
{
    std::vector<char> buf(bufferSize, 0);
    std::memcpy(buf.data(), credentials.data(), std::min(credentials.size(), bufferSize));
    std::string url = "rtsp://127.0.0.1:554/x";
    SEND_BUF send = {&url[0], uint32_t(url.size()), 0};
    RECV_BUF recv = {};
    recv.pBuf = buf.data();
    recv.len = uint32_t(bufferSize);
    Started s;
    s.rc = SendCommandWithRecv(index, 0x30000, &send, &recv);
    s.error = GetLastErrorNumber();
    s.reply.assign(buf.data(), s.rc == 0 ? recv.dwRecvLen : 0);
    return s;
}

std::string Base64(const std::string& in)
{
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size()) n |= uint32_t(uint8_t(in[i + 1])) << 8;
        if (i + 2 < in.size()) n |= uint8_t(in[i + 2]);
        out += a[n >> 18];
        out += a[(n >> 12) & 63];
        out += i + 1 < in.size() ? a[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? a[n & 63] : '=';
    }
    return out;
}

// What follows "name(" in the record, up to its ")".
std::string ArgsOf(const std::string& calls, const std::string& name)
{
    size_t at = calls.find(name + "(");
    if (at == std::string::npos)
        return "missing";
    at += name.size() + 1;
    return calls.substr(at, calls.find(");", at) - at);
}

}  // namespace

// A failed creation leaves the library to the links that still use it; with
// none left it is unloaded.
TEST(TransUnitProbe, FailedCreationUnloadsOnlyWhenUnused)
{
    Use(PROBE_LIB, Whole());
    int32_t live = -1, other = -1;
    ASSERT_EQ(Open(&live), 0);
    Whole().reset("CreateSessionEx", 0);
    EXPECT_EQ(Open(&other), -1);
    EXPECT_EQ(GetLastErrorNumber(), 41u);
    EXPECT_TRUE(CTransUnitMgr::IsLoaded());
    EXPECT_EQ(Whole().Calls().find("FiniLib"), std::string::npos);
    // The live link still works.
    Whole().reset("", 0);
    EXPECT_EQ(Start(live, "").rc, 0);
    EXPECT_EQ(CloseCommandConnection(live), 0);
    EXPECT_EQ(CTransUnitMgr::LiveSessions(), 0);

    Whole().reset("CreateSessionEx", 0);
    EXPECT_EQ(Open(&other), -1);
    EXPECT_FALSE(CTransUnitMgr::IsLoaded());
    EXPECT_NE(Whole().Calls().find("FiniLib();"), std::string::npos);
}

// The credentials reach the start whole, in Base64, however long; a text that
// fills the caller's buffer ends at the buffer.
TEST(TransUnitProbe, CredentialsAreEncodedWhole)
{
    Use(PROBE_LIB, Whole());
    struct Row {
        std::string text;
        size_t buffer;
    } rows[] = {
        {"", 4096},
        {"user:pass", 4096},
        {"user:" + std::string(187, 'p'), 4096},  // 192 bytes: 256 in Base64
        {"user:" + std::string(295, 'p'), 4096},  // 400 in Base64
        {"admin:" + std::string(294, 'q'), 300},  // no terminator in the buffer
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.size());
        int32_t index = -1;
        ASSERT_EQ(Open(&index), 0);
        Whole().reset("", 0);
        Started s = Start(index, r.text, r.buffer);
        EXPECT_EQ(s.rc, 0) << s.error;
        std::string args = ArgsOf(Whole().Calls(), "Start");
        std::string want = Base64(r.text);
        ASSERT_GE(args.size(), want.size());
        EXPECT_EQ(args.substr(args.size() - want.size()), want);
        EXPECT_EQ(args[args.size() - want.size() - 1], ',');
        if (r.text == "user:pass") {
            EXPECT_EQ(want, "dXNlcjpwYXNz");
        }
        // The reply replaces the credentials: header, then the description.
        EXPECT_EQ(s.reply.size(), 40u + 14u);
        EXPECT_EQ(s.reply.substr(0, 4), "ZQWB");
        EXPECT_EQ(s.reply.substr(40), "v=0\r\ns=probe\r\n");
        EXPECT_EQ(CloseCommandConnection(index), 0);
    }
}

// With the bind flag the chosen addresses go to Relaytap after its start-up;
// when it refuses one the library is finished and not kept.
TEST(TransUnitProbe, BindFlagHandsTheChosenAddresses)
{
    GlobalCtrl* g = GetGlobalCtrl();
    char list[16][16];
    uint32_t count = 0, bind = 0;
    ASSERT_EQ(g->GetLocalIPList(list, &count, &bind), 0);
    ASSERT_GT(count, 0u);
    ASSERT_EQ(g->SetValidIP(0, 1), 0);
    ASSERT_EQ(g->IsBindLocalIP(), 0);
    uint8_t v6[16] = {};
    g->GetValidIPv6Addr(v6);
    static const uint8_t kZero[16] = {};
    char v6text[INET6_ADDRSTRLEN] = {};
    if (std::memcmp(v6, kZero, 16) != 0)
        inet_ntop(AF_INET6, v6, v6text, sizeof v6text);

    Use(PROBE_LIB, Whole());
    {
        flktest::LogCapture log;
        int32_t index = -1;
        ASSERT_EQ(Open(&index), 0);
        std::string calls = Whole().Calls();
        size_t init = calls.find("InitLib();");
        size_t ip4 = calls.find("SetLocalIP/2(" + std::string(list[0]) + ");");
        size_t ip6 = calls.find("SetLocalIP/23(" + std::string(v6text) + ");");
        EXPECT_NE(init, std::string::npos) << calls;
        EXPECT_NE(ip4, std::string::npos) << calls;
        EXPECT_NE(ip6, std::string::npos) << calls;
        EXPECT_LT(init, ip4);
        EXPECT_LT(ip4, ip6);
        EXPECT_EQ(CloseCommandConnection(index), 0);
        // Relaytap's own lines reach the SDK log.
        EXPECT_NE(log.Finish().find("probe library ready"), std::string::npos);
    }

    struct Row {
        const char* refuse;
        const char* line;
    } rows[] = {{"SetLocalIP/2", "Set ipv4 fail."}, {"SetLocalIP/23", "Set ipv6 fail."}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.refuse);
        flktest::LogCapture log;
        Use(PROBE_LIB, Whole(), r.refuse, -1);
        int32_t index = -1;
        EXPECT_EQ(Open(&index), -1);
        EXPECT_FALSE(CTransUnitMgr::IsLoaded());
        std::string calls = Whole().Calls();
        EXPECT_NE(calls.find("FiniLib();"), std::string::npos) << calls;
        EXPECT_EQ(calls.find("CreateSessionEx"), std::string::npos) << calls;
        EXPECT_NE(log.Finish().find(r.line), std::string::npos);
    }
    ASSERT_EQ(g->SetValidIP(0, 0), 0);
}

// With port pools: the record carries the pooled ports (even pairs); a refused
// record fails the start with the mapped error and gives every port back; a
// library without the entry takes no port at all.
TEST(TransUnitProbe, PortRecordAndItsRefusal)
{
    GlobalCtrl* g = GetGlobalCtrl();
    const int base = 28500;
    LOCAL_CFG_PORT_RANGE tcp = {uint16_t(base), uint16_t(base + 9)};
    LOCAL_CFG_PORT_RANGE udp = {uint16_t(base + 21), uint16_t(base + 31)};
    ASSERT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TCP_PORT_RANGE, &tcp), 0);
    ASSERT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_UDP_PORT_RANGE, &udp), 0);
    auto allBack = [&] {
        std::vector<uint16_t> t, u;
        for (uint16_t p; (p = g->GetTcpPort(XRT_AF_INET)) != 0;)
            t.push_back(p);
        for (uint16_t p; (p = g->GetUdpPort(XRT_AF_INET)) != 0;)
            u.push_back(p);
        for (uint16_t p : t)
            g->ReleaseTcpPort(p);
        for (uint16_t p : u)
            g->ReleaseUdpPort(p);
        return t.size() == 10 && u.size() == 11;
    };

    Use(PROBE_LIB, Whole());
    for (uint32_t mode : {4u, 5u}) {
        SCOPED_TRACE(mode);
        int32_t index = -1;
        ASSERT_EQ(Open(&index, mode), 0);
        Whole().reset("", 0);
        ASSERT_EQ(Start(index, "").rc, 0);
        std::string args = ArgsOf(Whole().Calls(), "SetBindPort");
        int session, p[5];
        ASSERT_EQ(sscanf(args.c_str(), "%d,%d,%d,%d,%d,%d", &session, &p[0], &p[1], &p[2], &p[3], &p[4]), 6) << args;
        EXPECT_GE(p[0], base);
        EXPECT_LE(p[0], base + 9);
        if (mode == 4) {  // two more TCP ports, no UDP
            EXPECT_EQ(p[1] % 2, 0);
            EXPECT_EQ(p[2] % 2, 0);
            EXPECT_NE(p[1], 0);
            EXPECT_NE(p[2], 0);
            EXPECT_EQ(p[3] + p[4], 0);
        } else {  // two UDP ports
            EXPECT_EQ(p[1] + p[2], 0);
            EXPECT_EQ(p[3] % 2, 0);
            EXPECT_EQ(p[4] % 2, 0);
            EXPECT_GE(p[3], base + 21);
            EXPECT_NE(p[4], 0);
        }
        EXPECT_EQ(CloseCommandConnection(index), 0);
        EXPECT_TRUE(allBack());
    }
    {
        flktest::LogCapture log;
        int32_t index = -1;
        ASSERT_EQ(Open(&index), 0);
        Whole().reset("SetBindPort", 100407);
        Started s = Start(index, "user:pass");
        EXPECT_EQ(s.rc, -1);
        EXPECT_EQ(s.error, 407u);
        EXPECT_EQ(Whole().Calls().find("Start("), std::string::npos);
        EXPECT_TRUE(allBack());
        EXPECT_EQ(CloseCommandConnection(index), 0);
        EXPECT_NE(log.Finish().find("SetClientBindPort err[407]"), std::string::npos);
    }
    {
        flktest::LogCapture log;
        Use(PROBE_NO_BIND_LIB, NoBindPort());
        int32_t index = -1;
        ASSERT_EQ(Open(&index), 0);
        NoBindPort().reset("", 0);
        EXPECT_EQ(Start(index, "").rc, 0);
        EXPECT_NE(NoBindPort().Calls().find("Start("), std::string::npos);
        EXPECT_TRUE(allBack());
        EXPECT_EQ(CloseCommandConnection(index), 0);
        EXPECT_NE(log.Finish().find("Relaytap.dll did not find Relaytap_SetBindPort"), std::string::npos);
    }
    LOCAL_CFG_PORT_RANGE none = {0, 0};
    g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TCP_PORT_RANGE, &none);
    g->SetSDKLocalCfg(LOCAL_CFG_TYPE_UDP_PORT_RANGE, &none);
}
