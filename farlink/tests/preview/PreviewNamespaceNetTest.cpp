// Live views that need a network namespace made by the test: private
// multicast toward a group on a chosen veth address, the group in its order,
// shown by the engine's player in a window, RTSP over UDP (kind 5)
// where the server's packets come from the device's own address, and RTSP
// multicast (kind 6) with the server and the device in a second namespace.
// Each case runs again as a child process inside its namespace and is
// skipped where none can be made.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <xcb/xcb.h>

#include "NamespaceTestSupport.h"
#include "PreviewRtspSupport.h"
#include "module/config/ConfigReentry.h"
#include "VcxApi.h"

using namespace linktest;
using namespace previewtest;

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    // Mesa's software renderer behind the player's window synchronises its own
    // threads where the thread checker cannot see it; reports with a frame of
    // ours are kept.
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nmutex:swrast_dri.so\ndeadlock:swrast_dri.so\n"
           "race:libxcb\nrace:libX11\n";
}

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// A veth adapter holding 192.168.1.10 that carries the multicast routes.
const char kVethSetup[] =
    "ip link set lo up && ip link add d0 type veth peer name d1 && ip addr add 192.168.1.10/24 dev d0 && "
    "ip link set d0 up && ip link set d1 up && ip route add 224.0.0.0/4 dev d0";
// Datagrams toward 127.0.0.1 leave from 127.0.0.2, the device's address, as
// they would from a device of its own.
const char kDeviceSourceSetup[] =
    "ip link set lo up && ip route replace local 127.0.0.1 dev lo table local proto kernel scope host src 127.0.0.2";

bool GroupJoined(const char* hexGroup)
{
    const Bytes t = ReadAll("/proc/net/igmp");
    return std::string(t.begin(), t.end()).find(hexGroup) != std::string::npos;
}

// The pictures Vidcore decodes from a whole stream (header first).
std::vector<std::string> DecodedSums(const Bytes& stream, size_t want)
{
    const std::string path = std::string(std::getenv("SUITE_TEST_BIN_DIR")) + "/preview_ns_" +
                             std::to_string(getpid()) + ".rec";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    Frames frames;
    IPlayerInterface* p = CreateSoftDecodePlayer();
    EXPECT_NE(nullptr, p) << LastError();
    if (p == nullptr) {
        return {};
    }
    uintptr_t noWindow[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, p->SetDecCallBack(&Frames::OnDecode, &frames));
    EXPECT_EQ(0, p->OpenFile(path.c_str())) << LastError();
    EXPECT_EQ(0, p->Play(noWindow));
    {
        std::unique_lock<std::mutex> g(frames.lock);
        frames.cv.wait_for(g, std::chrono::seconds(60), [&] { return frames.md5.size() >= want; });
    }
    p->Stop();
    p->CloseFile();
    DestroySoftDecodePlayer(p);
    std::remove(path.c_str());
    std::lock_guard<std::mutex> g(frames.lock);
    return frames.md5;
}

// Vcx_SetDecCallBack has no user value: the live player's pictures go here.
Frames g_live;

// Vidcore hands YV12; FFmpeg's sums are over I420.
void OnLiveDecode(int, char* data, int size, VCX_FRAME_INFO* info, void*, int)
{
    Frames::OnDecode(data, size, info, &g_live);
}

class PreviewInNamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!nstest::InChild()) {
            return;
        }
        SetRtspComponents();
        m_engine = GetNetPreviewEngineInstance();
        ASSERT_EQ(0, m_engine->Init());
    }
    CNetPreviewEngine* m_engine = nullptr;
};

// Selects 192.168.1.10, the namespace's veth address, as the local address.
void ChooseVethAddress()
{
    GlobalCtrl* g = GetGlobalCtrl();
    g->GetLocalIP();
    char list[16][16];
    uint32_t count = 0;
    g->GetLocalIPList(list, &count, nullptr);
    int chosen = -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(list[i], "192.168.1.10") == 0) {
            chosen = static_cast<int>(i);
        }
    }
    ASSERT_GE(chosen, 0);
    ASSERT_EQ(0, g->SetValidIP(static_cast<uint32_t>(chosen), 0));
}

// The device's network configuration as the exports would give it: a record
// of 1956 bytes with the IPv4 group text at 1408 and the IPv6 one at 1424.
struct NetConfigAnswer {
    std::string v4, v6;
    int calls = 0;
    uint32_t command = 0, size = 0;
    int32_t channel = -1;
} g_netConfig;

int32_t NetConfig(int32_t, uint32_t command, int32_t channel, void* out, uint32_t size, uint32_t* returned)
{
    ++g_netConfig.calls;
    g_netConfig.command = command;
    g_netConfig.channel = channel;
    g_netConfig.size = size;
    if (size < 1956) {
        return 0;
    }
    uint8_t* r = static_cast<uint8_t*>(out);
    std::memset(r, 0, size);
    std::memcpy(r + 1408, g_netConfig.v4.data(), std::min<size_t>(16, g_netConfig.v4.size()));
    std::memcpy(r + 1424, g_netConfig.v6.data(), std::min<size_t>(128, g_netConfig.v6.size()));
    *returned = 1956;
    return 1;
}

// Multicast (mode 2) on the veth address chosen with SetValidIP: the request
// is 0x30002; the group is the record's own, else the one in the device's
// network configuration, else 234.5.6.7; the port is d + c + 664 - 64 for the
// main stream; the callbacks get every byte the device sent to the group,
// which Vidcore decodes to FFmpeg's frames.
TEST_F(PreviewInNamespace, MulticastTakesTheGroupInOrderAndDeliversEveryByte)
{
    RUN_IN_NAMESPACE_WITH(kVethSetup, "");
    ChooseVethAddress();
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    const std::vector<std::string> expected = FrameSums(Fixture("nob.md5"));
    struct Case {
        const char* name;
        bool exports;        // the configuration by number is there
        const char* record;  // the record's IPv4 group text
        const char* v4;      // the device's texts
        const char* v6;
        const char* group;
        const char* igmp;  // the group as /proc/net/igmp writes it
    } cases[] = {
        {"no configuration by number: the default", false, "", "", "", "234.5.6.7", "070605EA"},
        {"device without a group: the default", true, "", "0.0.0.0", "::", "234.5.6.7", "070605EA"},
        {"the device's group", true, "", "239.7.7.7", "", "239.7.7.7", "070707EF"},
        {"the record's group first", true, "239.8.8.8", "239.7.7.7", "", "239.8.8.8", "080808EF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigReentry entries{};
        entries.GetDVRConfig = &NetConfig;
        RegisterConfigReentry(c.exports ? &entries : nullptr);
        g_netConfig = NetConfigAnswer{c.v4, c.v6};
        // The first case also shows the view in a window: the engine's player
        // (the X server is reached by its socket file from the namespace).
        const bool shown = &c == &cases[0];
        {
            std::lock_guard<std::mutex> lock(g_live.lock);
            g_live.md5.clear();
        }
        simdev::Device dev(LiveOptions());
        AddSilentKeepAlive(dev);
        Bytes reply(48, 0);
        simdev::PutBe32(&reply[0], 40);
        std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
        reply[44] = 1;  // no multicast port at 46: the arithmetic gives it
        simdev::Rule r = Answer(0x30002, simdev::ReplySpec::Status(1, reply));
        r.bodyMatch.push_back({0, Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}});
        dev.GetScript().Add(r);
        const int32_t user = PrivateUser(dev);
        ASSERT_GE(user, 0);
        DataSink sink;
        PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
        para.nPreviewMode = 2;
        std::snprintf(para.sMultiCastIP, sizeof para.sMultiCastIP, "%s", c.record);
        xcb_connection_t* conn = nullptr;
        void* vidcore = nullptr;
        std::atomic<int> decSet{0};
        if (shown) {
            const char* display = std::getenv("DISPLAY");
            ASSERT_TRUE(display != nullptr && display[0] != '\0') << "the test needs an X display (Xvfb)";
            conn = xcb_connect(nullptr, nullptr);
            ASSERT_EQ(0, xcb_connection_has_error(conn));
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
            const xcb_window_t window = xcb_generate_id(conn);
            xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 704, 576, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            xcb_map_window(conn, window);
            xcb_flush(conn);
            para.struDisplay.hPlayWnd = window;
            // The same library the player binds by name.
            vidcore = dlopen((std::string(std::getenv("SUITE_BIN_DIR")) + "/libvidcore.so").c_str(), RTLD_NOW);
            ASSERT_NE(nullptr, vidcore) << dlerror();
            auto setDec = reinterpret_cast<int (*)(int, VCX_DecCallBack)>(dlsym(vidcore, "Vcx_SetDecCallBack"));
            ASSERT_NE(nullptr, setDec);
            // The header comes before the first stream bytes: the decode
            // callback is in place before a picture can be complete.
            sink.onHeader = [this, setDec, &decSet](int32_t h) {
                int32_t port = -1;
                if (m_engine->GetRealPlayerIndex(h, &port) == 0 && setDec(port, &OnLiveDecode) == 1) {
                    decSet = 1;
                }
            };
        }
        m_engine->Init();
        int32_t handle = -1;
        ASSERT_EQ(0, m_engine->PreviewStart(&para, &handle)) << linktest::LastError();
        EXPECT_GE(CNetPreviewModule::GetSession(handle)->SecondLink(), 0);
        EXPECT_TRUE(GroupJoined(c.igmp));
        if (c.exports && c.record[0] == '\0') {
            EXPECT_EQ(1, g_netConfig.calls);
            EXPECT_EQ(1000u, g_netConfig.command);
            EXPECT_EQ(0, g_netConfig.channel);
            EXPECT_EQ(1956u, g_netConfig.size);
        } else {
            EXPECT_EQ(0, g_netConfig.calls);
        }
        simdev::StreamSpec spec;
        spec.kind = simdev::StreamKind::Content;
        spec.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.end());
        spec.chunkSize = 1400;
        // About the stream's own pace when shown, so that the player is never
        // fed faster than it shows.
        spec.rate = shown ? rec.size() / 2 : 1000000;
        const uint16_t port = uint16_t(dev.TcpPort() + 1 + 664 - 64);
        const uint64_t id = dev.StartMulticastStream(c.group, port, "192.168.1.10", spec);
        ASSERT_NE(0u, id);
        EXPECT_TRUE(sink.WaitBytes(rec.size() - 40, 20000)) << sink.Bytes_();
        if (shown) {
            std::unique_lock<std::mutex> lock(g_live.lock);
            // The last picture may wait for data that follows it.
            g_live.cv.wait_for(lock, std::chrono::seconds(30), [&] { return g_live.md5.size() >= expected.size(); });
        }
        EXPECT_EQ(0, m_engine->PreviewStop(handle));
        RegisterConfigReentry(nullptr);
        if (shown) {
            EXPECT_EQ(1, decSet.load());
            std::lock_guard<std::mutex> lock(g_live.lock);
            EXPECT_GE(g_live.md5.size(), expected.size() - 1);
            EXPECT_LE(g_live.md5.size(), expected.size());
            EXPECT_TRUE(std::equal(g_live.md5.begin(), g_live.md5.end(), expected.begin()));
            dlclose(vidcore);
            xcb_disconnect(conn);
        }
        EXPECT_FALSE(GroupJoined(c.igmp));
        bool asked = false;
        for (const simdev::Request& q : dev.GetRecorder().Requests()) {
            if (q.head.command == 0x30002) {
                EXPECT_EQ(simdev::ToHex(Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}), simdev::ToHex(q.body));
                asked = true;
            }
        }
        EXPECT_TRUE(asked);
        const simdev::Device::StreamTotal t = dev.StreamTotals(id);
        Bytes stream;
        {
            std::lock_guard<std::mutex> lock(sink.lock);
            EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 40), sink.header);
            EXPECT_EQ(rec.size() - 40, t.bytes);
            EXPECT_EQ(t.bytes, sink.data.size());
            EXPECT_EQ(t.crc, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
            stream = sink.header;
            stream.insert(stream.end(), sink.data.begin(), sink.data.end());
        }
        EXPECT_EQ(expected, DecodedSums(stream, expected.size()));
        GetUserCtrl()->DelUser(user);
    }
}

// RTSP over UDP (kind 5, asked for as mode 1).
TEST_F(PreviewInNamespace, RtspOverUdpDeliversTheServersPacketsAndThePlayableMakersStream)
{
    RUN_IN_NAMESPACE_WITH(kDeviceSourceSetup, "");
    RtspRun run;
    run.previewMode = 1;
    CheckRtspLiveView(m_engine, run);
}

// A device made with its sockets in the network namespace of process `pid`;
// its threads stay there, this thread comes back.
std::unique_ptr<simdev::Device> DeviceInNamespaceOf(const std::string& pid, simdev::DeviceOptions o)
{
    o.tcp6 = false;
    const int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int other = open(("/proc/" + pid + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<simdev::Device> d;
    if (own >= 0 && other >= 0 && setns(other, CLONE_NEWNET) == 0) {
        try {
            d.reset(new simdev::Device(o));
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
        }
        if (setns(own, CLONE_NEWNET) != 0) {
            ADD_FAILURE() << "cannot come back to the test's namespace";
        }
    } else {
        ADD_FAILURE() << "cannot enter the server's namespace";
    }
    if (own >= 0) {
        close(own);
    }
    if (other >= 0) {
        close(other);
    }
    return d;
}

// RTSP multicast (kind 6, asked for as mode 2): the server and the device in
// a namespace of their own behind a veth pair, as multicast_netns.sh makes
// them (a server beside its multicast client would hold the group port).
TEST_F(PreviewInNamespace, RtspMulticastDeliversTheServersPacketsAndThePlayableMakersStream)
{
    RUN_IN_NAMESPACE_WITH("", MULTICAST_NETNS_SH);
    const char* ns = std::getenv("RTSPTEST_SERVER_NS");
    const char* addr = std::getenv("RTSPTEST_SERVER_ADDR");
    ASSERT_TRUE(ns != nullptr && addr != nullptr);
    RtspRun run;
    run.previewMode = 2;
    run.multicast = true;
    run.address = addr;
    const std::string pid = ns;
    run.makeDevice = [pid](const simdev::DeviceOptions& o) { return DeviceInNamespaceOf(pid, o); };
    // The server's pool hands out 224.3.0.1 to 224.3.0.20: /proc/net/igmp
    // writes them as ..0003E0.
    run.whileStreaming = [] { EXPECT_TRUE(GroupJoined("0003E0")); };
    CheckRtspLiveView(m_engine, run);
}

} // namespace
