// Starts and stops of live views from eight threads while the streams flow:
// afterwards no descriptor, thread, link or session is left.
#include "PreviewTestSupport.h"
#include "base/protocol/LinkRegistry.h"
#include "module/preview/ExchangeProxy.h"

using namespace linktest;
using namespace previewtest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

TEST(PreviewCycles, TwoHundredStartsAndStopsFromEightThreadsLeaveNothing)
{
    const Bytes rec = ReadAll(Fixture("nob.rec"));
    simdev::Device dev(LiveOptions());
    AddSilentKeepAlive(dev);
    dev.GetScript().Add(StreamRule(rec, 1000000));
    const int32_t user = PrivateUser(dev);
    ASSERT_GE(user, 0);
    CNetPreviewEngine* engine = GetNetPreviewEngineInstance();
    // One cycle first, so that what the first start makes once is there already.
    {
        DataSink sink;
        PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
        int32_t h = -1;
        ASSERT_EQ(0, engine->Init());
        ASSERT_EQ(0, engine->PreviewStart(&para, &h)) << LastError();
        EXPECT_TRUE(sink.WaitBytes(1, 10000));
        ASSERT_EQ(0, engine->PreviewStop(h));
    }
    ASSERT_TRUE(FdsBackTo(FdCount()));
    const int fds = FdCount();
    const int threads = ThreadCount();
    const uint32_t links = RegisteredLinkCount();

    std::atomic<int> started{0}, withData{0}, failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                DataSink sink;
                PREVIEW_PARA para = ChannelOne(user, &DataSink::Callback, &sink);
                // Every third start runs on the session's own thread.
                para.bBlocked = (i + t) % 3 != 0;
                int32_t h = -1;
                engine->Init();
                if (engine->PreviewStart(&para, &h) != 0) {
                    ++failures;
                    continue;
                }
                ++started;
                // Some stops meet the stream, some come before it.
                if (i % 2 == 0 && sink.WaitBytes(1, 5000)) {
                    ++withData;
                }
                if (engine->PreviewStop(h) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(200, started.load());
    EXPECT_GT(withData.load(), 50);
    EXPECT_EQ(0, CNetPreviewModule::LiveCount());
    EXPECT_FALSE(GetExchangeProxy()->TickerRunning());
    EXPECT_EQ(0, GetExchangeProxy()->RegisteredCount());
    EXPECT_EQ(links, RegisteredLinkCount());
    EXPECT_TRUE(ThreadsBackTo(threads)) << ThreadCount() << " " << threads;
    EXPECT_TRUE(FdsBackTo(fds)) << FdCount() << " " << fds;
    GetUserCtrl()->DelUser(user);
}

}  // namespace
