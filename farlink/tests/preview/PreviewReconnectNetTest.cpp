// A live view that falls silent, with the scaled time base: the tick counts
// the silence, the reconnect thread tries once a (scaled) second and reports
// 0x8005 per attempt and 0x8015 once the stream is back; an orderly close
// reconnects like a reset; without reconnection, or at the device's end of the
// link (status 41), 0x8003 comes once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "PreviewTestSupport.h"
#include "base/protocol/LinkRegistry.h"
#include "module/preview/ExchangeProxy.h"

using namespace linktest;
using namespace previewtest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

class PreviewReconnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0, 0, &Exceptions::Callback, &m_exceptions));
        ASSERT_EQ(0, GetGlobalCtrl()->SetReconnect(1, 1000));
        m_engine = GetNetPreviewEngineInstance();
        ASSERT_EQ(0, m_engine->Init());
        m_rec = ReadAll(Fixture("nob.rec"));
        ASSERT_GT(m_rec.size(), 40u + 10 * 8192);
    }
    void TearDown() override
    {
        MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
        GetGlobalCtrl()->SetReconnect(1, 1000);
    }
    // A stream of `chunks` pieces, then what `faults` say.
    simdev::Rule Stream(uint64_t chunks, bool close, bool rst, int uses, uint64_t rate = 4000000)
    {
        simdev::Rule r = StreamRule(m_rec, rate, chunks);
        r.faults.close = close;
        r.faults.rst = rst;
        r.uses = uses;
        return r;
    }
    int32_t Start(const simdev::Device& dev, DataSink* sink, int32_t* user)
    {
        *user = PrivateUser(dev);
        EXPECT_GE(*user, 0);
        PREVIEW_PARA para = ChannelOne(*user, &DataSink::Callback, sink);
        // As the exports do before each start.
        m_engine->Init();
        int32_t handle = -1;
        EXPECT_EQ(0, m_engine->PreviewStart(&para, &handle)) << LastError();
        return handle;
    }

    CNetPreviewEngine* m_engine = nullptr;
    Exceptions m_exceptions;
    Bytes m_rec;
};

const uint64_t kChunks = 10;
const size_t kPiece = kChunks * 8192;

TEST_F(PreviewReconnect, AStallReconnectsEachSecondUntilTheDeviceAnswersThenTheStreamResumes)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    // The first request streams a little and then holds the connection silent;
    // the next ones are refused until the test gives the device a new rule.
    dev.GetScript().Add(Stream(kChunks, false, false, 1));
    DataSink sink;
    int32_t user = -1;
    const int32_t handle = Start(dev, &sink, &user);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(sink.WaitBytes(kPiece, 10000));
    EXPECT_TRUE(m_exceptions.WaitCount(0x8005, 3, 20000));
    EXPECT_EQ(0, m_exceptions.Count(0x8015));
    dev.GetScript().Add(Stream(kChunks, false, false, 1));
    EXPECT_TRUE(m_exceptions.WaitCount(0x8015, 1, 20000));
    EXPECT_TRUE(sink.WaitBytes(2 * kPiece, 10000)) << sink.Bytes_();
    EXPECT_EQ(0, m_exceptions.Count(0x8003));
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_EQ(1, m_exceptions.Count(0x8015));
    std::lock_guard<std::mutex> g(sink.lock);
    // The header again after the reconnection, then the new stream.
    EXPECT_EQ(2, sink.headers);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 1, 2}), sink.types);
    EXPECT_EQ(2 * kPiece, sink.data.size());
    GetUserCtrl()->DelUser(user);
}

TEST_F(PreviewReconnect, WithoutReconnectionTheLossIsReportedOnceAndNoThreadStarts)
{
    ASSERT_EQ(0, GetGlobalCtrl()->SetReconnect(0, 1000));
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(Stream(kChunks, false, false, -1));
    DataSink sink;
    int32_t user = -1;
    const int32_t handle = Start(dev, &sink, &user);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(sink.WaitBytes(kPiece, 10000));
    const int threads = ThreadCount();
    EXPECT_TRUE(m_exceptions.WaitCount(0x8003, 1, 20000));
    // Further ticks report nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(1, m_exceptions.Count(0x8003));
    EXPECT_EQ(0, m_exceptions.Count(0x8005));
    EXPECT_LE(ThreadCount(), threads);
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    GetUserCtrl()->DelUser(user);
}

bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The stream requests the device read.
size_t StreamRequests(simdev::Device& dev)
{
    size_t n = 0;
    for (const simdev::Request& q : dev.GetRecorder().Requests()) {
        n += q.head.command == 0x30000;
    }
    return n;
}

TEST_F(PreviewReconnect, AnOrderlyCloseAndAResetBothReconnectAndTheStreamResumes)
{
    struct Case {
        const char* name;
        bool rst;
    } cases[] = {{"orderly close", false}, {"reset", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exceptions ex;
        ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0, 0, &Exceptions::Callback, &ex));
        simdev::Device dev(LiveOptions());
        AddSilentKeepAlive(dev);
        // The connection ends inside the stream, well after the reply. A reset
        // throws away what the client has not read yet, so that stream is
        // paced (about a second) for the start to have read its reply first.
        simdev::Rule first = Stream(0, false, c.rst, 1, c.rst ? 40960 : 4000000);
        first.faults.closeAfter = 16 + 45 + 5 * 8192;
        dev.GetScript().Add(first);
        dev.GetScript().Add(Stream(kChunks, false, false, -1));
        DataSink sink;
        int32_t user = -1;
        const int32_t handle = Start(dev, &sink, &user);
        ASSERT_GE(handle, 0);
        EXPECT_TRUE(ex.WaitCount(0x8015, 1, 20000));
        // A reset may have thrown away part of the first stream: the second
        // one counts from its header on.
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> g(sink.lock);
            return sink.dataAtHeader.size() == 2 && sink.data.size() >= sink.dataAtHeader[1] + kPiece;
        }));
        EXPECT_EQ(0, m_engine->PreviewStop(handle));
        EXPECT_EQ(2u, StreamRequests(dev));
        {
            std::lock_guard<std::mutex> g(ex.lock);
            ASSERT_FALSE(ex.list.empty());
            EXPECT_EQ(0x8005u, ex.list.front().first);
            EXPECT_EQ(0x8015u, ex.list.back().first);
        }
        EXPECT_EQ(0, ex.Count(0x8003));
        std::lock_guard<std::mutex> g(sink.lock);
        // What came before the loss, the header again, then the new stream from its start.
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 1, 2}), sink.types);
        ASSERT_EQ(2u, sink.dataAtHeader.size());
        const size_t before = sink.dataAtHeader[1];
        if (!c.rst) {
            EXPECT_EQ(5 * 8192u, before);
        }
        ASSERT_LE(before, 5 * 8192u);
        EXPECT_TRUE(std::equal(sink.data.begin(), sink.data.begin() + long(before), m_rec.begin() + 40));
        EXPECT_EQ(before + kPiece, sink.data.size());
        EXPECT_TRUE(std::equal(sink.data.begin() + long(before), sink.data.end(), m_rec.begin() + 40));
        GetUserCtrl()->DelUser(user);
    }
}

// The link's report of the device's end of the link stops the view for good,
// reconnection or not.
TEST_F(PreviewReconnect, TheDevicesEndOfTheLinkIsALossWithoutReconnection)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(Stream(0, false, false, -1, 40960));
    DataSink sink;
    int32_t user = -1;
    const int32_t handle = Start(dev, &sink, &user);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(sink.WaitBytes(8192, 10000));
    CNetPreviewSession::RecvDataCallBack(CNetPreviewModule::GetSession(handle), nullptr, 0, 41);
    EXPECT_TRUE(m_exceptions.WaitCount(0x8003, 1, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(1, m_exceptions.Count(0x8003));
    EXPECT_EQ(0, m_exceptions.Count(0x8005));
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_EQ(1u, StreamRequests(dev));
    GetUserCtrl()->DelUser(user);
}

TEST_F(PreviewReconnect, AStopDuringReconnectionEndsPromptly)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(Stream(kChunks, false, false, 1));
    DataSink sink;
    int32_t user = -1;
    const int32_t handle = Start(dev, &sink, &user);
    ASSERT_GE(handle, 0);
    const int threads = ThreadCount();
    EXPECT_TRUE(m_exceptions.WaitCount(0x8005, 2, 20000));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_FALSE(GetExchangeProxy()->TickerRunning());
    EXPECT_TRUE(ThreadsBackTo(threads - 1));
    GetUserCtrl()->DelUser(user);
}

// A push-mode view on a connection the device opened: the stream reaches the
// callbacks; when it stops the loss is reported and nothing reconnects.
TEST_F(PreviewReconnect, APushModeViewNeverReconnects)
{
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof a;
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, listen(listener, 1));
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &alen));
    const uint64_t conn = dev.Connect("127.0.0.1", ntohs(a.sin_port), Bytes{1, 2, 3, 4}, false, false);
    ASSERT_NE(0u, conn);
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(fd, 0);
    uint8_t first[4];
    ASSERT_EQ(4, recv(fd, first, 4, MSG_WAITALL));

    USER_LOGIN_DATA data = usertest::MakeLoginData("127.0.0.2", dev.TcpPort(), 1);
    int32_t user = -1;
    ASSERT_EQ(0, GetUserCtrl()->AddUser(&data, &user, 0));
    DataSink sink;
    PREVIEW_PUSH_PARA push{};
    push.lUserID = user;
    push.lChannel = 1;
    push.nLinkMode = 0;
    push.iPushSocket = fd;
    push.dwHeaderLength = 40;
    std::copy(m_rec.begin(), m_rec.begin() + 40, push.byHeader);
    m_engine->Init();
    int32_t handle = -1;
    ASSERT_EQ(0, m_engine->Preview3GStart(&push, &handle)) << LastError();
    EXPECT_EQ(0, m_engine->SetRealDataCallBack(handle, &DataSink::Callback, reinterpret_cast<uintptr_t>(&sink)));
    simdev::StreamSpec spec;
    spec.kind = simdev::StreamKind::Content;
    spec.content = std::make_shared<const Bytes>(m_rec.begin() + 40, m_rec.begin() + 40 + kPiece);
    spec.chunkSize = 8192;
    spec.rate = 4000000;
    ASSERT_TRUE(dev.StartStream(conn, spec));
    EXPECT_TRUE(sink.WaitBytes(kPiece, 10000)) << sink.Bytes_();
    EXPECT_TRUE(m_exceptions.WaitCount(0x8003, 1, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(0, m_exceptions.Count(0x8005));
    EXPECT_EQ(1, m_exceptions.Count(0x8003));
    EXPECT_EQ(0, m_engine->PreviewStop(handle));
    const simdev::Device::StreamTotal t = dev.StreamTotals(conn);
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_EQ(Bytes(m_rec.begin(), m_rec.begin() + 40), sink.header);
    EXPECT_EQ(t.bytes, sink.data.size());
    EXPECT_EQ(t.crc, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
    GetUserCtrl()->DelUser(user);
}

}  // namespace
