// Live views of a device that streams over RTSP on loopback: RTSP over TCP,
// kind 7 and RTSP over HTTP. Each kind hands the standard callback the
// server's RTP packets (header first) and the real-data callbacks Remuxlib's
// header and the maker's program stream, which Vidcore plays.
#include "PreviewRtspSupport.h"

using namespace linktest;
using namespace previewtest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

class PreviewRtsp : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRtspComponents();
        m_engine = GetNetPreviewEngineInstance();
        ASSERT_EQ(0, m_engine->Init());
    }
    CNetPreviewEngine* m_engine = nullptr;
};

TEST_F(PreviewRtsp, EachKindDeliversTheServersPacketsAndThePlayableMakersStream)
{
    struct Case {
        const char* name;
        int32_t previewMode;
    } cases[] = {
        {"RTSP over TCP (kind 4)", 0},
        {"kind 7", 4},
        {"RTSP over HTTP (kind 8)", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtspRun run;
        run.previewMode = c.previewMode;
        CheckRtspLiveView(m_engine, run);
    }
}

} // namespace
