// The SDK log: results of a write, file names and rotation, many writers into
// small files, and the switch file taking the file target over.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../xrt/ScaledChild.h"
#include "../xrt/WaitFor.h"
#include "base/sdklog/LogModule.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

namespace {

// Hands back the code of WriteV unchanged, so the tests can compare it. The file and line passed
// on are those of this helper, the same for every caller.
int Write(CLogModule& log, uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int r = log.WriteV(level, __FILE__, __LINE__, format, args);
    va_end(args);
    return r;
}

// Declare it before a CLogModule that writes into it: locals are destroyed in reverse order, so
// the log is gone before the folder is removed.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp fills in the X characters in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/flklogXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A missing folder gives an empty list, which lets callers poll before the log has made it. The
// order is that of text, so _10 comes before _2; callers that need age or number order sort again.
std::vector<std::string> Files(const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return out;
    }
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') {
            out.push_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A file that can't be opened reads as an empty string, so a wait can poll for one that does not
// exist yet.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// One module passes through its states in turn: no target, open, stopped, started again. The first
// check therefore has to come before any successful open.
TEST(SdkLog, ResultsOfAWrite)
{
    TempDir dir;
    CLogModule log;
    EXPECT_EQ(-5, Write(log, 1, "no target")) << "nothing is on";
    // The null file name is refused with -6 although no target is on, so the arguments are checked
    // before the -5 case.
    EXPECT_EQ(-6, log.WriteV(1, nullptr, 1, "x", nullptr));
    EXPECT_EQ(-6, log.OpenLogTarget(7, nullptr, 0, 1));
    EXPECT_EQ(-6, log.CloseLogTarget(7));
    std::string longDir(300, 'd');
    EXPECT_EQ(-6, log.OpenLogTarget(2, longDir.c_str(), 0, 1));

    ASSERT_EQ(0, log.OpenLogTarget(2, dir.Path().c_str(), 0, 1));
    log.SetLogLevel(1);
    struct Case {
        uint32_t level;
        int result;
    };
    const Case levels[] = {{1, 0}, {2, -3}, {3, -3}, {0, -3}, {4, -3}};
    for (const Case& c : levels) {
        EXPECT_EQ(c.result, Write(log, c.level, "level %u", c.level)) << c.level;
    }
    // With the level at 3, the writes below can't be refused for their level, only for their size.
    log.SetLogLevel(3);
    // The prefix plus a message of 10220 bytes no longer fits the 10240-byte buffer.
    std::string big(10220, 'm');
    EXPECT_EQ(-7, Write(log, 3, "%s", big.c_str()));
    std::string fits(10000, 'f');
    // The prefix is 31 bytes (25 for the bracketed time, 5 for the level, 1 space) and the line
    // end 2: 10000 + 33 = 10033 fits into 10240, while 10220 + 31 = 10251 above does not.
    EXPECT_EQ(0, Write(log, 3, "%s", fits.c_str()));

    log.CloseLogModule(1);  // drains into the file and finishes it
    std::string all;
    for (const std::string& f : Files(dir.Path())) {
        all += Read(dir.Path() + "/" + f);
    }
    EXPECT_NE(std::string::npos, all.find("SDK V4.3.0.6\n"));
    EXPECT_NE(std::string::npos, all.find("][ERR] level 1\r\n"));
    EXPECT_EQ(std::string::npos, all.find("level 2"));
    EXPECT_NE(std::string::npos, all.find("][INF] " + fits + "\r\n"));

    // Stopped until the next start clears the flag.
    EXPECT_EQ(-2, Write(log, 1, "stopped"));
    // The target is not opened again here: clearing the flag is enough for the next write to be
    // accepted.
    log.InitLogModule();
    EXPECT_EQ(0, Write(log, 1, "again"));
    log.CloseLogModule(1);
    all.clear();
    for (const std::string& f : Files(dir.Path())) {
        all += Read(dir.Path() + "/" + f);
    }
    EXPECT_EQ(std::string::npos, all.find("stopped"));
    std::regex prefix(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[ERR\] again\r\n)");
    EXPECT_TRUE(std::regex_search(all, prefix));
}

TEST(SdkLog, BackslashFolderAndRotationNames)
{
    TempDir dir;
    // The folder is given with backslashes and without the closing separator.
    std::string given = dir.Path() + "\\logs\\sub";
    std::string real = dir.Path() + "/logs/sub/";
    CLogModule log;
    ASSERT_EQ(0, log.OpenLogTarget(2, given.c_str(), 4096, 1));
    ASSERT_EQ(0, Write(log, 3, "first"));
    // A write only queues the line, so the file has to be polled. The _W in the name marks the
    // file still being written; a finished one loses it.
    ASSERT_TRUE(xrttest::WaitFor([&] { return Read(real + "PrivateSdkLog_1_W.log").find("first") != std::string::npos; }));

    // Each line is about 100 bytes: 4096 bytes rotate after some 40 lines.
    std::string pad(80, 'p');
    // A line is 31 + 3 + 80 + 2 = 116 bytes, one less for single-digit numbers, so the loop adds
    // 6950 bytes. That is more than one file of 4096 and less than two, which leaves file 2 as the
    // one in use.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(0, Write(log, 3, "%d %s", i, pad.c_str()));
    }
    ASSERT_TRUE(xrttest::WaitFor([&] { return Exists(real + "PrivateSdkLog_2_W.log"); }));
    // Not polled: file 1 must already have its finished name when file 2 appears.
    EXPECT_TRUE(Exists(real + "PrivateSdkLog_1.log"));
    EXPECT_FALSE(Exists(real + "PrivateSdkLog_1_W.log"));
    log.CloseLogModule(1);
    for (const std::string& f : Files(real)) {
        EXPECT_LE(Read(real + f).size(), 4096u) << f;
    }
}

// Lines "T<thread> N<number> <pad>": per thread numbers must rise, each once.
struct Seen {
    std::map<int, std::vector<int>> perThread;
    int bad = 0;
};

// Numbers are appended in reading order, so the files must be passed oldest first or the rising
// check fails. getline removes the \n but leaves the \r, hence the \r in the pattern; the header
// line ends in \n alone and is compared without it.
void Collect(const std::string& text, Seen& seen)
{
    static const std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[INF\] T(\d+) N(\d+) x{40}\r)");
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (l == "SDK V4.3.0.6") {
            continue;
        }
        std::smatch m;
        if (!std::regex_match(l, m, line)) {
            ++seen.bad;
            continue;
        }
        seen.perThread[std::stoi(m[1])].push_back(std::stoi(m[2]));
    }
}

struct ManyCase {
    int autoDelete;
};

class SdkLogMany : public ::testing::TestWithParam<ManyCase> {};

// Eight threads write 12500 lines each. A line takes up to 83 bytes, so 100000 accepted lines
// would be about 8.3 MB, or some 127 files of 64 KiB. With autoDelete on, only ten files remain
// and the check is for a subset; with it off, every accepted line must be found.
TEST_P(SdkLogMany, EightThreadsIntoSmallFiles)
{
    const int autoDelete = GetParam().autoDelete;
    const int threads = 8;
    const int perThread = 100000 / threads;
    TempDir dir;
    std::string folder = dir.Path() + "/";
    CLogModule log;
    ASSERT_EQ(0, log.OpenLogTarget(2, folder.c_str(), 64 * 1024, autoDelete));

    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed.
    std::vector<std::vector<int>> queued(threads);
    std::vector<std::thread> workers;
    const std::string pad(40, 'x');
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int n = 0; n < perThread; ++n) {
                // A write can be refused while the buffer is full. Only accepted numbers are
                // recorded, since only those are owed to the files.
                if (Write(log, 3, "T%d N%d %s", t, n, pad.c_str()) == 0) {
                    queued[t].push_back(n);
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    // Outside the workers' 0 to 7, so this line can't be mixed up with theirs.
    const int lastThread = 99;
    // The buffer may still be full of the threads' lines.
    ASSERT_TRUE(xrttest::WaitFor([&] { return Write(log, 3, "T%d N0 %s", lastThread, pad.c_str()) == 0; }));
    log.CloseLogModule(1);  // drains into the file, then finishes it

    std::vector<std::string> files = Files(dir.Path());
    std::vector<std::pair<int, std::string>> ordered;
    Seen seen;
    if (autoDelete) {
        // File 1 keeps the first round; 2..10 hold the latest, oldest first.
        std::vector<std::pair<timespec, std::string>> byTime;
        for (const std::string& f : files) {
            int k = 0;
            char tail[8] = {};
            // A name still carrying _W would stop the match at the dot and give 1 instead of 2, so
            // this also proves that every file was finished.
            ASSERT_EQ(2, std::sscanf(f.c_str(), "PrivateSdkLog_%d.%3s", &k, tail)) << f;
            ASSERT_STREQ("log", tail) << f;
            ASSERT_TRUE(k >= 1 && k <= 10) << f;
            struct stat st;
            stat((folder + f).c_str(), &st);
            byTime.push_back({st.st_mtim, f});
        }
        EXPECT_EQ(10u, files.size());
        std::sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) {
            // Many files can fall into the same second, so the nanoseconds decide between them.
            return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec
                                                    : a.first.tv_nsec < b.first.tv_nsec;
        });
        EXPECT_EQ("PrivateSdkLog_1.log", byTime.front().second);
        for (const auto& f : byTime) {
            Collect(Read(folder + f.second), seen);
        }
    } else {
        for (const std::string& f : files) {
            int k = 0;
            int mmdd = 0;
            int hms = 0;
            char tail[8] = {};
            // Without autoDelete the name carries two more digit groups. They only have to be
            // present; the order comes from the leading number, which puts 10 after 2.
            ASSERT_EQ(4, std::sscanf(f.c_str(), "PrivateSdkLog_%d_%4d_%9d.%3s", &k, &mmdd, &hms, tail)) << f;
            ASSERT_STREQ("log", tail) << f;
            ordered.push_back({k, f});
        }
        std::sort(ordered.begin(), ordered.end());
        EXPECT_GT(ordered.size(), 2u);
        for (size_t i = 0; i < ordered.size(); ++i) {
            EXPECT_EQ(static_cast<int>(i) + 1, ordered[i].first) << "numbers without gaps";
            Collect(Read(folder + ordered[i].second), seen);
        }
    }
    for (const std::string& f : files) {
        EXPECT_LE(Read(folder + f).size(), 64u * 1024) << f;
    }
    EXPECT_EQ(0, seen.bad) << "every line whole";
    // This counts the map key, so it shows that the line was found, not how often.
    ASSERT_EQ(1u, seen.perThread.count(lastThread)) << "the last line written is there";
    for (int t = 0; t < threads; ++t) {
        // A thread with no lines left gets an empty list here. That passes with autoDelete on,
        // where its lines may all have been deleted; with it off, the comparison with the queued
        // numbers catches it.
        const std::vector<int>& got = seen.perThread[t];
        // is_sorted accepts equal neighbours, so adjacent_find is needed to rule out a line
        // written twice.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()) &&
                    std::adjacent_find(got.begin(), got.end()) == got.end())
            << "thread " << t << ": once each, in order";
        if (!autoDelete) {
            EXPECT_EQ(queued[t], got) << "thread " << t << ": every queued line";
        } else {
            // What is left is a part of what was queued.
            EXPECT_TRUE(std::includes(queued[t].begin(), queued[t].end(), got.begin(), got.end())) << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AutoDelete, SdkLogMany, ::testing::Values(ManyCase{0}, ManyCase{1}),
                         [](const auto& info) { return info.param.autoDelete ? "On" : "Off"; });

bool FileHas(const std::string& dir, const std::string& text)
{
    for (const std::string& f : Files(dir)) {
        if (Read(dir + "/" + f).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

uint32_t NoRelease() { return 0; }

TEST(SdkLog, SwitchFileTakesTheFileTargetOverAndGivesItBack)
{
    // The parent only starts this case again in a child and checks its exit code; everything below
    // runs in the child. The scale of 0.01 turns eleven seconds into about 0.11, and the change of
    // directory stays out of the parent.
    if (!xrttest::InScaledChild()) {
        EXPECT_EQ(0, xrttest::RunScaledChild("SdkLog.SwitchFileTakesTheFileTargetOverAndGivesItBack", "0.01"));
        return;
    }
    TempDir work;
    // The switch file is created under a relative name below, so the working directory decides
    // where it is looked for.
    ASSERT_EQ(0, chdir(work.Path().c_str()));
    std::string own = work.Path() + "/own";
    std::string taken = work.Path() + "/taken";
    CLogModule log;
    ASSERT_EQ(0, log.OpenLogTarget(2, own.c_str(), 0, 1));
    // Level 1 refuses the level 3 probes below until the switch file raises the level, so a probe
    // found in the new folder proves that both level and folder were taken over.
    log.SetLogLevel(1);
    ASSERT_EQ(0, log.StartLogTimeThread(&NoRelease));
    EXPECT_EQ(0, log.StartLogTimeThread(&NoRelease)) << "already running";
    EXPECT_EQ(0, log.IsLogSwitchFileUsed());

    {
        std::ofstream sw("Farlink_Log_Switch.xml");
        sw << "<SdkLocal><SdkLog><logLevel>3</logLevel><logDirectory>" << taken
           << "</logDirectory><autoDelete>TRUEly</autoDelete></SdkLog></SdkLocal>";
    }
    // Polled every eleventh (scaled) second; the bound is generous and not a measure.
    int probe = 0;
    ASSERT_TRUE(xrttest::WaitFor(
        [&] {
            // Written anew on each poll, because probes sent before the takeover are refused and
            // never reach the new folder.
            Write(log, 3, "probe-taken %d", probe++);
            return log.IsLogSwitchFileUsed() == 1 && FileHas(taken, "probe-taken");
        },
        60000));
    EXPECT_EQ(1, log.IsLogSwitchFileUsed());

    ASSERT_EQ(0, std::remove("Farlink_Log_Switch.xml"));
    ASSERT_TRUE(xrttest::WaitFor([&] { return log.IsLogSwitchFileUsed() == 0; }, 60000));
    // The earlier level (1) is back: information lines are refused again.
    EXPECT_EQ(-3, Write(log, 3, "info after"));
    ASSERT_EQ(0, Write(log, 1, "back home"));
    ASSERT_TRUE(xrttest::WaitFor([&] { return FileHas(own, "back home"); }, 60000));
    // Checked only after the line has arrived in the own folder; earlier, its absence here would
    // prove nothing.
    EXPECT_FALSE(FileHas(taken, "back home"));

    // The time thread works on this local module, so it is stopped before the module is closed and
    // destroyed.
    log.StopLogTimeThread();
    log.CloseLogModule(1);
    // Leaves the folder before TempDir removes it.
    ASSERT_EQ(0, chdir("/"));
}

}  // namespace

namespace {

// Unlike the cases above, this one goes through the log module shared by the whole process, so it
// must end with the file target closed.
TEST(SdkLog, RuntimeSwitchAndTheLastRuntimeStop)
{
    TempDir dir;
    std::string folder = dir.Path() + "\\xrt";
    ASSERT_EQ(0, XRT_ConfigLogOutput(2, folder.c_str()));
    ASSERT_EQ(0, XRT_Init());
    ASSERT_EQ(0, WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "through %s", "the runtime switch"));
    XRT_Fini();  // the last stop closes the targets and the module
    // The result is -5, no target on, and not the -2 of a stopped module as in ResultsOfAWrite,
    // because the last stop closed the targets too.
    EXPECT_EQ(-5, WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "after"));
    std::string finished = Read(dir.Path() + "/xrt/PrivateSdkLog_1.log");
    EXPECT_NE(std::string::npos, finished.find("][DBG] through the runtime switch\r\n")) << finished;

    // A file target opened again after the stop comes back to life.
    ASSERT_EQ(0, XRT_ConfigLogOutput(2, folder.c_str()));
    // Accepted without another XRT_Init or InitLogModule: opening the target is enough.
    EXPECT_EQ(0, WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "re-armed"));
    // Turning the output off has to drain and finish the file before it returns, since the next
    // line reads it under its finished name without waiting.
    XRT_ConfigLogOutput(0, nullptr);
    EXPECT_NE(std::string::npos, Read(dir.Path() + "/xrt/PrivateSdkLog_1.log").find("re-armed"));
}

}  // namespace
