// The local-file task against the real Streamhub and the Remuxlib stand-in on
// 127.0.0.1: recordings with and without a media header, played by ffprobe,
// ffmpeg and GStreamer's rtspsrc; pause and resume; the files it must refuse
// or give up on; deletion while data flows.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "GroupStreamWriter.h"
#include "HtrlPublisher.h"
#include "PublishCheck.h"
#include "PublishSettings.h"
#include "PublishTestSupport.h"
#include "RemuxTestSupport.h"
#include "RtspTestSupport.h"
#include "TaskTestSupport.h"
#include "ThreadLocalFile.h"

using namespace tasktest;
using pubtest::Bytes;

namespace {

// Both servers of the process on free loopback ports, named by 127.0.0.1.
class ServersEnvironment : public pubtest::LoopbackServerEnvironment {
public:
    void SetUp() override
    {
        LoopbackServerEnvironment::SetUp();
        CPublishSettings::GetInstance()->SetHlsPort(pubtest::FreeTcpPort());
    }
    void TearDown() override
    {
        CHtrlPublisher::DestroyServer();
        LoopbackServerEnvironment::TearDown();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ServersEnvironment);

std::string TaskFixture(const std::string& name)
{
    return std::string(SUITE_FIXTURE_DIR) + "/castdesk_tasks/" + name;
}

std::string Script(const char* name) { return std::string("/usr/bin/python3 ") + (std::string(PUBLISHTEST_DIR) + "/") + name; }

std::string VodUrl(const std::string& tail)
{
    return "rtsp://127.0.0.1:" + std::to_string(CPublishSettings::GetInstance()->GetRtspPort()) + "/vod/" + tail;
}

int g_nextId = 0;

// The recordings a file task is given, made once per process.
std::string Source(const std::string& name)
{
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    std::string path;
    if (name == "makers") {
        // The engine's packer behind the maker's header, with A-law.
        path = pubtest::TempFile("task_makers.mpg");
        pubtest::WriteAll(path, rmxt::MakersPsWithG711("../castdesk_tasks/short.264",
                                                       pubtest::ReadAll(TaskFixture("short_al.raw")), true));
    } else {
        path = TaskFixture(name);
    }
    made[name] = path;
    return path;
}

std::vector<std::string> SourceHashes(const std::string& name)
{
    return rtsptest::Hashes(rtsptest::ReadFile(TaskFixture((name == "makers" ? "short.264" : name) + ".md5")));
}

// A played recording's frames from the first key frame: a run of the looping
// source, long enough to cross two rewinds of the one-second clip.
void ExpectRunOfSource(const std::string& es, const std::string& source, const std::string& log)
{
    TrimToFirstKeyFrame(es);
    std::vector<std::string> got = pubtest::FrameHashes(es);
    // A player stopped in the middle may end inside an access unit.
    if (got.size() > 5)
        got.resize(got.size() - 5);
    EXPECT_GE(got.size(), 52u) << "fewer frames than two rewinds\n" << log;
    std::string why;
    EXPECT_TRUE(pubtest::IsRunOfLoop(got, SourceHashes(source), &why)) << why << "\n" << log;
}

struct Probed {
    std::vector<std::string> codecs;
    std::map<int, std::vector<double>> times;
};

Probed Probe(const std::string& url, const std::string& transport, std::string* out)
{
    *out = RunTool("ffprobe -v error -rtsp_transport " + transport +
               " -read_intervals %+3 -show_entries stream=index,codec_name:packet=stream_index,pts_time -of flat " + url);
    Probed p;
    std::istringstream in(*out);
    std::string line;
    std::map<int, int> stream;
    std::map<int, double> time;
    while (std::getline(in, line)) {
        int i = -1;
        char v[128] = {};
        if (sscanf(line.c_str(), "streams.stream.%d.codec_name=\"%127[^\"]\"", &i, v) == 2) {
            if (p.codecs.size() <= size_t(i))
                p.codecs.resize(size_t(i) + 1);
            p.codecs[size_t(i)] = v;
        } else if (sscanf(line.c_str(), "packets.packet.%d.stream_index=%127s", &i, v) == 2) {
            stream[i] = atoi(v);
        } else if (sscanf(line.c_str(), "packets.packet.%d.pts_time=\"%127[^\"]\"", &i, v) == 2) {
            time[i] = atof(v);
        }
    }
    for (const auto& k : stream)
        if (time.count(k.first))
            p.times[k.second].push_back(time[k.first]);
    return p;
}

// A task made and opened as the main window does it.
struct FileTaskRun {
    explicit FileTaskRun(const std::string& path, int protocol = 2)
        : id(g_nextId++), tail(CPublishSettings::GetInstance()->RandomName().toStdString()), url(VodUrl(tail)),
          task(new CThreadLocalFile), watcher(task)
    {
        opened = task->Open("task", QString::fromStdString(path), QString::fromStdString(tail), protocol, id);
    }
    ~FileTaskRun()
    {
        if (task)
            Delete();
    }
    int64_t Delete()
    {
        int64_t ms = DeleteTask(task, id);
        task = nullptr;
        EXPECT_TRUE(watcher.WaitFor([&] { return watcher.HasFinal(); }, 10000)) << watcher.Describe();
        // Nothing comes after the last record.
        watcher.WaitFor([] { return false; }, 200);
        EXPECT_EQ(0, watcher.afterFinal);
        return ms;
    }
    bool WaitPublished(int ms = 30000)
    {
        return watcher.WaitFor([&] { return Published(url); }, ms);
    }
    int id;
    std::string tail, url;
    CThreadLocalFile* task;
    TaskWatcher watcher;
    bool opened = false;
};

struct PlayCase {
    const char* name;
    const char* source;
    int code;
    bool alaw;
};

const PlayCase kPlayCases[] = {
    {"makers_ps_with_header", "makers", 0, true},
    {"mpegpsmux_without_header", "gst.mpg", 1, false},
    {"ffmpeg_ts_aac", "ff.ts", 1, false},
    {"ffmpeg_avi_alaw", "ff.avi", 0, true},
};

class FilePlayback : public ::testing::TestWithParam<PlayCase> {
protected:
    void SetUp() override { App(); }
};

} // namespace

// Each recording is published at /vod/<tail>: ffprobe over TCP and UDP sees
// H.264 (and A-law for code 0) with rising packet times; ffmpeg over UDP and
// rtspsrc over TCP decode the source's own frames across rewinds.
TEST_P(FilePlayback, PlayersGetTheSource)
{
    const PlayCase& c = GetParam();
    FileTaskRun t(Source(c.source));
    ASSERT_TRUE(t.opened);
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
    ASSERT_TRUE(t.WaitPublished());
    ASSERT_FALSE(t.watcher.codes.empty());
    EXPECT_EQ(c.code, t.watcher.codes.front());
    for (const char* transport : {"tcp", "udp"}) {
        std::string out;
        Probed p = Probe(t.url, transport, &out);
        ASSERT_GE(p.codecs.size(), 1u) << transport << "\n" << out;
        EXPECT_EQ("h264", p.codecs[0]) << out;
        ASSERT_EQ(c.alaw ? 2u : 1u, p.codecs.size()) << transport << "\n" << out;
        if (c.alaw) {
            EXPECT_EQ("pcm_alaw", p.codecs[1]);
        }
        for (const auto& s : p.times) {
            EXPECT_GT(s.second.size(), 20u) << transport << " stream " << s.first;
            for (size_t i = 1; i < s.second.size(); ++i)
                ASSERT_GT(s.second[i], s.second[i - 1]) << transport << " stream " << s.first << " packet " << i;
        }
    }
    const std::string v1 = pubtest::TempFile(std::string(c.name) + "_ff.h264");
    const std::string v2 = pubtest::TempFile(std::string(c.name) + "_gst.h264");
    unlink(v1.c_str());
    unlink(v2.c_str());
    int st1 = -1, st2 = -1;
    std::string log1, log2;
    std::thread ff([&] {
        log1 = RunTool("ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport udp -i " + t.url +
                       " -t 3.5 -map 0:v -c copy -f h264 -y " + v1,
                   &st1, 60);
    });
    log2 = RunTool(Script("gst_record.py") + " " + t.url + " tcp 3.5 " + v2, &st2, 60);
    ff.join();
    EXPECT_EQ(0, st1) << log1;
    EXPECT_EQ(0, st2) << log2;
    ExpectRunOfSource(v1, c.source, log1);
    ExpectRunOfSource(v2, c.source, log2);
    EXPECT_EQ(0, t.watcher.Count(PUBLISH_FAIL)) << t.watcher.Describe();
    t.Delete();
    EXPECT_FALSE(Published(t.url));
    unlink(v1.c_str());
    unlink(v2.c_str());
}

INSTANTIATE_TEST_SUITE_P(Recordings, FilePlayback, ::testing::ValuesIn(kPlayCases),
                         [](const ::testing::TestParamInfo<PlayCase>& i) { return std::string(i.param.name); });

// The same recordings over HLS through Segcast: the playlist at
// /<tail>.m3u8, and FFmpeg's decode of it a run of the source across rewinds.
TEST_P(FilePlayback, HlsPlayerGetsTheSource)
{
    const PlayCase& c = GetParam();
    FileTaskRun t(Source(c.source), 0);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(CPublishSettings::GetInstance()->GetHlsPort()) + "/" + t.tail + ".m3u8";
    ASSERT_TRUE(t.opened);
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_SUCCESS)) << t.watcher.Describe();
    ASSERT_FALSE(t.watcher.codes.empty());
    EXPECT_EQ(CheckLocalFile(QString::fromStdString(Source(c.source)), 0), t.watcher.codes.front());
    // Three segments listed: the stream has crossed rewinds.
    ASSERT_TRUE(t.watcher.WaitFor([&] {
        const std::string list = RunTool("curl -s " + url, nullptr, 20);
        int n = 0;
        for (size_t at = list.find("#EXTINF"); at != std::string::npos; at = list.find("#EXTINF", at + 1))
            ++n;
        return n >= 3;
    }, 30000)) << t.watcher.Describe();
    const std::string v = pubtest::TempFile(std::string(c.name) + "_hls.h264");
    unlink(v.c_str());
    int st = -1;
    const std::string log = RunTool("ffmpeg -nostdin -hide_banner -loglevel error -live_start_index 0 -i " + url +
                                        " -t 3 -map 0:v -c copy -f h264 -y " + v,
                                    &st, 60);
    EXPECT_EQ(0, st) << log;
    ExpectRunOfSource(v, c.source, log);
    EXPECT_EQ(0, t.watcher.Count(PUBLISH_FAIL)) << t.watcher.Describe();
    t.Delete();
    unlink(v.c_str());
}

// A pause reports PUBLISH_PAUSE and keeps the publish; the resume reports
// PUBLISH_SUCCESS and the picture goes on from where it stopped: a player
// that stays through both sees one unbroken run of the source.
TEST(FileTask, PauseThenResumeGoesOnWhereItStopped)
{
    App();
    FileTaskRun t(Source("makers"));
    ASSERT_TRUE(t.opened);
    ASSERT_TRUE(t.WaitPublished());
    const std::string v = pubtest::TempFile("pause_resume.h264");
    unlink(v.c_str());
    int st = -1;
    std::string log;
    std::thread ff([&] {
        log = RunTool("ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport tcp -i " + t.url +
                      " -t 4 -map 0:v -c copy -f h264 -y " + v,
                  &st, 60);
    });
    t.watcher.WaitFor([] { return false; }, 1500);
    const int successes = t.watcher.Count(PUBLISH_SUCCESS);
    EXPECT_FALSE(t.task->Close(t.id + 1000, false)); // another task's id: nothing
    ASSERT_TRUE(t.task->Close(t.id, false));
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_PAUSE)) << t.watcher.Describe();
    EXPECT_FALSE(t.watcher.states.back().bRemove);
    t.watcher.WaitFor([] { return false; }, 800);
    EXPECT_TRUE(Published(t.url)); // paused, not closed
    ASSERT_TRUE(t.task->Open("", "", "", 0, t.id));
    ASSERT_TRUE(t.watcher.WaitFor([&] { return t.watcher.Count(PUBLISH_SUCCESS) > successes; }))
        << t.watcher.Describe();
    EXPECT_EQ(PUBLISH_SUCCESS, t.watcher.states.back().iState);
    // Let the player run past the resume.
    t.watcher.WaitFor([] { return false; }, 1500);
    ff.join();
    EXPECT_EQ(0, st) << log;
    ExpectRunOfSource(v, "makers", log);
    EXPECT_EQ(1, t.watcher.Count(PUBLISH_PAUSE) );
    t.Delete();
    unlink(v.c_str());
}

// What a player writes to its standard output, with the time each piece
// came.
class TimedOutput {
public:
    explicit TimedOutput(const std::string& cmd) : m_pipe(popen(("timeout -k 5 60 " + cmd).c_str(), "r"))
    {
        m_thread = std::thread([this] {
            char buf[65536];
            ssize_t n;
            while (m_pipe && (n = read(fileno(m_pipe), buf, sizeof buf)) > 0) {
                std::lock_guard<std::mutex> g(m_mx);
                m_pieces.emplace_back(std::chrono::steady_clock::now(), static_cast<size_t>(n));
                m_bytes.append(buf, static_cast<size_t>(n));
            }
        });
    }
    // Waits for the end; the exit status.
    int Finish()
    {
        m_thread.join();
        const int st = m_pipe ? pclose(m_pipe) : -1;
        m_pipe = nullptr;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    size_t BytesBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
    {
        std::lock_guard<std::mutex> g(m_mx);
        size_t n = 0;
        for (const auto& p : m_pieces)
            if (p.first >= from && p.first < to)
                n += p.second;
        return n;
    }
    // The time of the last piece before `to` (or `to` itself when none came).
    std::chrono::steady_clock::time_point LastBefore(std::chrono::steady_clock::time_point to)
    {
        std::lock_guard<std::mutex> g(m_mx);
        std::chrono::steady_clock::time_point last{};
        for (const auto& p : m_pieces)
            if (p.first < to)
                last = p.first;
        return last;
    }
    std::string Bytes()
    {
        std::lock_guard<std::mutex> g(m_mx);
        return m_bytes;
    }

private:
    FILE* m_pipe;
    std::thread m_thread;
    std::mutex m_mx;
    std::vector<std::pair<std::chrono::steady_clock::time_point, size_t>> m_pieces;
    std::string m_bytes;
};

std::string TextOf(const std::string& path)
{
    const Bytes b = pubtest::ReadAll(path);
    return std::string(b.begin(), b.end());
}

class FilePause : public ::testing::TestWithParam<const char*> {};

// The pause reaches the readers within a second, not once the transform
// has emptied its queue: ffmpeg, writing each packet as it comes, gets
// nothing from 1 s after the pause until the resume, and then the pictures
// go on in order from where they stopped.
TEST_P(FilePause, ReachesThePlayerAtOnceAndResumesInOrder)
{
    App();
    // Four seconds of pictures in a program stream: the transform queues
    // many passes of it ahead of the pace.
    const std::string source = std::string(SUITE_FIXTURE_DIR) + "/castdesk_publish/gst_ps";
    FileTaskRun t(source + ".mpg");
    ASSERT_TRUE(t.opened);
    ASSERT_TRUE(t.WaitPublished());
    const std::string log = pubtest::TempFile(std::string("pause_at_once_") + GetParam() + ".log");
    TimedOutput ff("ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport " + std::string(GetParam()) + " -i " +
                   t.url + " -t 8 -map 0:v -c copy -flush_packets 1 -f h264 - 2>" + log);
    // Playing first.
    ASSERT_TRUE(t.watcher.WaitFor([&] { return !ff.Bytes().empty(); }, 20000));
    t.watcher.WaitFor([] { return false; }, 1200);
    const auto paused = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.task->Close(t.id, false));
    ASSERT_TRUE(t.watcher.WaitState(PUBLISH_PAUSE)) << t.watcher.Describe();
    t.watcher.WaitFor([] { return false; }, 3000);
    const auto resumed = std::chrono::steady_clock::now();
    const size_t late = ff.BytesBetween(paused + std::chrono::seconds(1), resumed);
    const auto lastMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(ff.LastBefore(resumed) - paused).count();
    RecordProperty("last_bytes_after_pause_ms", static_cast<int>(lastMs));
    printf("last bytes %lld ms after the pause\n", static_cast<long long>(lastMs));
    ASSERT_TRUE(t.task->Open("", "", "", 0, t.id));
    // Eight seconds of the stream in all, the pause not counted.
    std::atomic<bool> done{false};
    int st = -1;
    std::thread finish([&] {
        st = ff.Finish();
        done.store(true);
    });
    t.watcher.WaitFor([&] { return done.load(); }, 70000);
    finish.join();
    EXPECT_EQ(0, st) << TextOf(log);
    EXPECT_EQ(0u, late) << "bytes that came more than 1 s after the pause";
    EXPECT_GT(ff.BytesBetween(resumed, std::chrono::steady_clock::now()), 0u) << "nothing after the resume";
    const std::string v = pubtest::TempFile(std::string("pause_at_once_") + GetParam() + ".h264");
    const std::string es = ff.Bytes();
    pubtest::WriteAll(v, Bytes(es.begin(), es.end()));
    TrimToFirstKeyFrame(v);
    std::vector<std::string> got = pubtest::FrameHashes(v);
    if (got.size() > 5)
        got.resize(got.size() - 5); // ffmpeg stopped inside an access unit
    EXPECT_GE(got.size(), 150u) << TextOf(log);
    std::string why;
    EXPECT_TRUE(pubtest::IsRunOfLoop(got, rtsptest::Hashes(rtsptest::ReadFile(source + ".md5")), &why))
        << why << "\n" << TextOf(log);
    t.Delete();
    unlink(v.c_str());
    unlink(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Transports, FilePause, ::testing::Values("udp", "tcp"));

namespace {

// A thread started after this is made cannot override file permissions,
// even when the tests run as root; its own thread gets them back.
class NoPermissionOverride {
public:
    NoPermissionOverride()
    {
        m_hdr.version = _LINUX_CAPABILITY_VERSION_3;
        m_hdr.pid = 0;
        syscall(SYS_capget, &m_hdr, m_saved);
        __user_cap_data_struct d[2];
        memcpy(d, m_saved, sizeof d);
        d[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &m_hdr, d);
    }
    ~NoPermissionOverride() { syscall(SYS_capset, &m_hdr, m_saved); }

private:
    __user_cap_header_struct m_hdr{};
    __user_cap_data_struct m_saved[2]{};
};

struct BadCase {
    const char* name;
    std::function<std::string()> make; // the path given to the task
    std::vector<int> codes;            // SigDetRet in order
    bool succeededFirst;               // PUBLISH_SUCCESS before it gave up
    bool noOverride = false;           // the task cannot override permissions
};

std::string MakeFile(const std::string& name, const Bytes& b, mode_t mode = 0644)
{
    std::string p = pubtest::TempFile("bad_" + name);
    chmod(p.c_str(), 0644);
    unlink(p.c_str());
    pubtest::WriteAll(p, b);
    chmod(p.c_str(), mode);
    return p;
}

Bytes Head(const std::string& path, size_t n)
{
    Bytes b = pubtest::ReadAll(path);
    b.resize(std::min(n, b.size()));
    return b;
}

const std::vector<BadCase>& BadCases()
{
    static const std::vector<BadCase> cases = {
        {"under_40_refused", [] { return MakeFile("short", Bytes(20, 0x11)); }, {3}, false},
        // The probe reads no file under 2048 bytes.
        {"header_only", [] { return MakeFile("header_only", rmxt::Header(2, 0x100, 0, 0, 0)); }, {3}, false},
        // Cut inside its first picture (bytes 59 to 2097), so no frame is whole.
        {"ps_cut_before_first_frame", [] { return MakeFile("cut.mpg", Head(TaskFixture("gst.mpg"), 2060)); },
         {1, 67}, true},
        {"ps_cut_behind_a_header",
         [] { return MakeFile("cut_header.mpg", pubtest::WithHeader(2, 0x100, 0, Head(TaskFixture("gst.mpg"), 2060))); },
         {1, 67}, true},
        {"read_only", [] { return MakeFile("ro.mpg", pubtest::ReadAll(Source("makers")), 0444); }, {0, 131}, false,
         true},
        {"mode_000", [] { return MakeFile("none.mpg", pubtest::ReadAll(Source("makers")), 0); }, {3}, false, true},
        {"missing", [] { return pubtest::TempFile("bad_missing_file.mpg"); }, {3}, false},
        {"directory", [] { return std::string(SUITE_FIXTURE_DIR) + "/castdesk_tasks"; }, {3}, false},
        {"mp4", [] { return TaskFixture("ff.mp4"); }, {259}, false},
        {"makers_stream",
         [] {
             gs::BuildOptions o;
             o.width = 160;
             o.height = 120;
             gs::Recording r(gs::MakeZqwbHeader(1, 0x100));
             r.AddStream(gs::BuildH264GroupStream(gs::SplitAccessUnits(pubtest::ReadAll(TaskFixture("short.264"))), o));
             return MakeFile("makers.orv", r.bytes());
         },
         {259}, false},
        {"ffmpeg_vob_without_map", [] { return TaskFixture("ff.vob"); }, {3}, false},
    };
    return cases;
}

} // namespace

// Each bad input reports its code and the failed state, publishes nothing,
// sits quietly until deleted, and leaves nothing behind.
TEST(FileTask, BadInputs)
{
    App();
    // The end of a pass waits a second, not five.
    setenv("CASTDESK_TIME_SCALE", "0.2", 1);
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        std::unique_ptr<NoPermissionOverride> guard(c.noOverride ? new NoPermissionOverride : nullptr);
        FileTaskRun t(path);
        ASSERT_TRUE(t.opened);
        ASSERT_TRUE(t.watcher.WaitFor([&] { return t.watcher.codes.size() >= c.codes.size() &&
                                                   t.watcher.Count(PUBLISH_FAIL) > 0; }, 20000))
            << t.watcher.Describe();
        EXPECT_EQ(c.codes, t.watcher.codes) << t.watcher.Describe();
        EXPECT_EQ(c.succeededFirst, t.watcher.Count(PUBLISH_SUCCESS) > 0) << t.watcher.Describe();
        if (c.succeededFirst) {
            EXPECT_EQ(PUBLISH_FAIL, t.watcher.states.back().iState);
        }
        // A failed task sleeps: no reading at full speed, nothing more said.
        const size_t said = t.watcher.states.size() + t.watcher.codes.size();
        const double cpu = ProcessCpuSeconds();
        t.watcher.WaitFor([] { return false; }, 1000);
        EXPECT_LT(ProcessCpuSeconds() - cpu, 0.3);
        EXPECT_EQ(said, t.watcher.states.size() + t.watcher.codes.size()) << t.watcher.Describe();
        EXPECT_FALSE(Published(t.url));
        t.Delete();
        chmod(path.c_str(), 0644);
    }
    unsetenv("CASTDESK_TIME_SCALE");
}

// A task whose loop never ran (its open failed: no publisher for the
// protocol) still sends its last record when deleted.
TEST(FileTask, DeletedWithoutARunningLoopSendsItsLastRecord)
{
    App();
    FileTaskRun t(Source("makers"), 7);
    EXPECT_FALSE(t.opened);
    t.watcher.WaitFor([] { return false; }, 300);
    EXPECT_TRUE(t.watcher.states.empty());
    t.Delete();
    ASSERT_EQ(1u, t.watcher.states.size());
    EXPECT_EQ(PUBLISH_PAUSE, t.watcher.states[0].iState);
    EXPECT_TRUE(t.watcher.states[0].bRemove);
    EXPECT_EQ(t.id, t.watcher.states[0].iTaskId);
}

// Deleted while data flows, twenty times: the destructor returns after one
// loop turn and the closing calls, the publish is gone, nothing comes after.
TEST(FileTask, DeleteWhileDataFlows)
{
    App();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        FileTaskRun t(Source(i % 2 ? "makers" : "gst.mpg"));
        ASSERT_TRUE(t.opened);
        ASSERT_TRUE(t.WaitPublished());
        t.watcher.WaitFor([] { return false; }, 20 * (i % 5));
        const int64_t ms = t.Delete();
        EXPECT_LT(ms, 5000) << "the deletion waited for something";
        EXPECT_FALSE(Published(t.url));
        ASSERT_EQ(PUBLISH_PAUSE, t.watcher.states.back().iState);
        EXPECT_TRUE(t.watcher.states.back().bRemove);
    }
}
