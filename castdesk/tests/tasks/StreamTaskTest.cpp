// The network stream task against GStreamer's RTSP server on 127.0.0.1
// (x264 with PCMU): re-published at /live/<tail> through the real Streamhub,
// read by ffprobe and rtspsrc; sources it must refuse, a source that ends, a
// refused login; deletion while data flows and while still connecting.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "PublishSettings.h"
#include "PublishTestSupport.h"
#include "RtspTestSupport.h"
#include "TaskTestSupport.h"
#include "ThreadNetStream.h"

using namespace tasktest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new pubtest::LoopbackServerEnvironment);

std::string Script(const char* name) { return std::string("/usr/bin/python3 ") + (std::string(PUBLISHTEST_DIR) + "/") + name; }

int g_nextId = 100;

struct StreamTaskRun {
    explicit StreamTaskRun(const std::string& source)
        : id(g_nextId++), tail(CPublishSettings::GetInstance()->RandomName().toStdString()),
          url("rtsp://127.0.0.1:" + std::to_string(CPublishSettings::GetInstance()->GetRtspPort()) + "/live/" + tail),
          task(new CThreadNetStream), watcher(task)
    {
        opened = task->Open("stream", QString::fromStdString(source), QString::fromStdString(tail), 2, id);
    }
    ~StreamTaskRun()
    {
        if (task)
            Delete();
    }
    int64_t Delete()
    {
        int64_t ms = DeleteTask(task, id);
        task = nullptr;
        EXPECT_TRUE(watcher.WaitFor([&] { return watcher.HasFinal(); }, 10000)) << watcher.Describe();
        watcher.WaitFor([] { return false; }, 200);
        EXPECT_EQ(0, watcher.afterFinal);
        return ms;
    }
    int id;
    std::string tail, url;
    CThreadNetStream* task;
    TaskWatcher watcher;
    bool opened = false;
};

// Standard output and error of this process into a file while it lives.
class OutputCapture {
public:
    explicit OutputCapture(const std::string& path)
    {
        fflush(stdout);
        fflush(stderr);
        m_out = dup(1);
        m_err = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    ~OutputCapture()
    {
        fflush(stdout);
        fflush(stderr);
        dup2(m_out, 1);
        dup2(m_err, 2);
        close(m_out);
        close(m_err);
    }

private:
    int m_out = -1, m_err = -1;
};

void Quiet(TaskWatcher& w, int ms) { w.WaitFor([] { return false; }, ms); }

} // namespace

// The server's stream re-published at /live/<tail>: ffprobe sees H.264, and
// rtspsrc decodes a run of the server's own pictures.
TEST(StreamTask, RepublishesTheServersStream)
{
    App();
    const std::string dir = rtsptest::TempDir();
    rtsptest::GstServer server;
    // Fifteen seconds of stream (room for slow players on a loaded
    // machine): at its end the server's dump is complete.
    ASSERT_TRUE(server.Start("none", dir, 375));
    StreamTaskRun t(server.Url());
    ASSERT_TRUE(t.opened);
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
    ASSERT_FALSE(t.watcher.codes.empty());
    // H.264 with PCMU: listed, with its sound.
    EXPECT_EQ(0, t.watcher.codes.front()) << t.watcher.Describe();
    ASSERT_TRUE(t.watcher.WaitFor([&] { return Published(t.url); }));
    std::string out = RunTool("ffprobe -v error -rtsp_transport tcp -show_entries stream=codec_name -of csv=p=0 " + t.url);
    EXPECT_EQ("h264\npcm_mulaw\n", pubtest::WithoutLogLines(out)) << out;
    const std::string v = dir + "/gst.h264";
    int st = -1;
    std::string log = RunTool(Script("gst_record.py") + " " + t.url + " udp 3 " + v, &st, 60);
    EXPECT_EQ(0, st) << log;
    // The stream's end is the loss of the source.
    EXPECT_TRUE(t.watcher.WaitCode(19, 40000)) << t.watcher.Describe();
    server.Stop(SIGTERM);
    TrimToFirstKeyFrame(v);
    std::vector<std::string> got = pubtest::FrameHashes(v);
    if (got.size() > 5)
        got.resize(got.size() - 5);
    std::vector<std::string> ref = rtsptest::DecodeFileVideo(dir + "/video.h264", dir);
    EXPECT_GE(got.size(), 40u) << log;
    EXPECT_TRUE(rtsptest::IsRunOf(got, ref)) << got.size() << " of " << ref.size();
    t.Delete();
    if (!HasFailure())
        rtsptest::RemoveDir(dir);
    else
        fprintf(stderr, "kept %s\n", dir.c_str());
}

// A source with sound only: its check code 259, then failure, and nothing
// is published.
TEST(StreamTask, AudioOnlySourceIsRefused)
{
    App();
    rtsptest::GstServer server;
    server.extraArgs = {"--audio-only"};
    ASSERT_TRUE(server.Start("none", "", 400));
    StreamTaskRun t(server.Url());
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_FAIL)) << t.watcher.Describe();
    EXPECT_EQ(std::vector<int>{259}, t.watcher.codes);
    Quiet(t.watcher, 500);
    EXPECT_EQ(0, t.watcher.Count(PUBLISH_SUCCESS));
    EXPECT_FALSE(Published(t.url));
}

// A source that ends in the middle of the stream: 19 and failure at once;
// nothing hangs and the task can be deleted.
TEST(StreamTask, SourceThatEndsMidStream)
{
    App();
    rtsptest::GstServer server;
    server.extraArgs = {"--lifetime", "3"};
    ASSERT_TRUE(server.Start("none", "", 2000));
    StreamTaskRun t(server.Url());
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
    ASSERT_TRUE(t.watcher.WaitCode(19, 15000)) << t.watcher.Describe();
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_FAIL, 2000)) << t.watcher.Describe();
    EXPECT_LT(t.Delete(), 5000);
}

// Wrong credentials: 19 and failure; the password is in no output.
TEST(StreamTask, WrongCredentials)
{
    App();
    rtsptest::GstServer server;
    ASSERT_TRUE(server.Start("digest", "", 400));
    const std::string log = pubtest::TempFile("wrong_credentials.log");
    {
        OutputCapture capture(log);
        setenv("STREAMTAP_DEBUG", "1", 1);
        StreamTaskRun t(server.Url("/stream", "user:notTheSecret42"));
        EXPECT_TRUE(t.watcher.WaitState(PUBLISH_FAIL)) << t.watcher.Describe();
        EXPECT_EQ(std::vector<int>{19}, t.watcher.codes);
        EXPECT_LT(t.Delete(), 5000);
        unsetenv("STREAMTAP_DEBUG");
    }
    const std::string text = rtsptest::ReadFile(log);
    EXPECT_EQ(std::string::npos, text.find("notTheSecret42")) << text;
    unlink(log.c_str());
}

// Deleted while data flows, twenty times: the destructor returns after a
// loop turn and the closing calls; nothing comes after the last record.
TEST(StreamTask, DeleteWhileDataFlows)
{
    App();
    rtsptest::GstServer server;
    ASSERT_TRUE(server.Start("none", "", 2000));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        StreamTaskRun t(server.Url());
        ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
        Quiet(t.watcher, 30 * (i % 4));
        EXPECT_LT(t.Delete(), 5000);
        EXPECT_EQ(0, t.watcher.Count(PUBLISH_FAIL)) << t.watcher.Describe();
        EXPECT_FALSE(Published(t.url));
    }
}

// Deleted while Streamtap is still connecting to a server that never
// answers, its time-outs scaled far beyond this test's: the deletion ends
// the attempt instead of waiting it out, and reports nothing but the end.
TEST(StreamTask, DeleteWhileConnecting)
{
    App();
    setenv("STREAMTAP_TIME_SCALE", "200", 1);
    rtsptest::SilentListener silent;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        StreamTaskRun t("rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/stream");
        Quiet(t.watcher, 10 * (i % 6));
        EXPECT_LT(t.Delete(), 5000);
        EXPECT_TRUE(t.watcher.codes.empty()) << t.watcher.Describe();
        EXPECT_EQ(0, t.watcher.Count(PUBLISH_FAIL)) << t.watcher.Describe();
    }
    unsetenv("STREAMTAP_TIME_SCALE");
}
