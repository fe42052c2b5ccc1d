// A live view a push-mode device opens: the request's media header becomes the
// stream's header, and the stream the device sends on that connection reaches
// the application's data callback byte for byte.
#include "PreviewTestSupport.h"
#include "PushTestSupport.h"
#include "module/monitor/PushAnswer.h"
#include "module/preview/PreviewEngine.h"

using namespace pushtest;
using simdev::Bytes;

namespace {

// Drives one push-mode preview end to end: a device logs in, then opens a connection whose message
// carries a 40-byte media header, and after the answer streams the recording's next 81920 bytes on
// it. The preview index comes from the answer, and a sink set on that index collects what the
// engine delivers. The sink has to be set before the stream starts, or its first bytes could go by
// unseen, and the preview is stopped before the device's totals are compared with it.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

int32_t Take(int32_t, int32_t, void*, void*) { return 0; }

TEST_F(PushServer, ALiveViewStreamsOnTheConnectionTheDeviceOpens)
{
    ASSERT_TRUE(kScaled);
    Registers::Get().Reset(0, 0);
    const int32_t user = LogIn(Login());
    ASSERT_GE(user, 0);
    const Bytes rec = previewtest::ReadAll(previewtest::Fixture("nob.rec"));
    const size_t piece = 10 * 8192;
    ASSERT_GT(rec.size(), 40 + piece);
    MsgCallBack_SetPreviewResponseCallBack(&Take, nullptr);

    Bytes c(28 + 40, 0);
    // The user index ties this new connection to the earlier login. The 16-bit value at 24 is the
    // length of the media header behind the 28 fixed bytes, so the content is 28 + 40 = 68 bytes.
    simdev::PutBe32(&c[4], uint32_t(user));
    simdev::PutBe16(&c[8], 1);
    simdev::PutBe16(&c[24], 40);
    std::copy(rec.begin(), rec.begin() + 40, c.begin() + 28);
    const uint64_t conn = Open(simdev::MakePushMessage(0x30000, c));
    ASSERT_TRUE(WaitAnswer(conn));
    const simdev::Request a = Answers(conn)[0];
    ASSERT_EQ(a.push.byte6, 1);
    const int32_t index = simdev::GetBe16(&a.body[0]);

    CNetPreviewEngine* e = GetNetPreviewEngineInstance();
    previewtest::DataSink sink;
    ASSERT_EQ(e->SetRealDataCallBack(index, &previewtest::DataSink::Callback, reinterpret_cast<uintptr_t>(&sink)), 0);
    simdev::StreamSpec spec;
    spec.kind = simdev::StreamKind::Content;
    spec.content = std::make_shared<const Bytes>(rec.begin() + 40, rec.begin() + 40 + long(piece));
    spec.chunkSize = 8192;
    spec.rate = 4000000;
    ASSERT_TRUE(m_dev->StartStream(conn, spec));
    EXPECT_TRUE(sink.WaitBytes(piece, 20000)) << sink.Bytes_();
    EXPECT_EQ(e->PreviewStop(index), 0);
    e->Fini();
    EXPECT_TRUE(Closed(conn));
    const simdev::Device::StreamTotal t = m_dev->StreamTotals(conn);
    std::lock_guard<std::mutex> g(sink.lock);
    EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 40), sink.header);
    EXPECT_EQ(t.bytes, sink.data.size());
    EXPECT_EQ(t.crc, simdev::Crc32Update(0, sink.data.data(), sink.data.size()));
    MsgCallBack_SetPreviewResponseCallBack(nullptr, nullptr);
}

}  // namespace
