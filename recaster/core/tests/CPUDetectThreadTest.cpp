// The processor load: the formula on scripted counters (xrt's two figure
// functions are wrapped at link time; unscripted they pass through), then the
// real counters against a Python script that reads /proc/stat itself over the
// same half second, and the measuring thread.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CPUDetectThread.h"
#include "KMTSystemInfo.h"
#include "xrt/XrtFile.h"

// xrt's functions have C++ names; the linker wraps those.
#define REAL_GetCPUNumber __real__Z16XRT_GetCPUNumberv
#define REAL_GetCPUPerformance __real__Z21XRT_GetCPUPerformancePvPj
extern "C" int REAL_GetCPUNumber();
extern "C" int REAL_GetCPUPerformance(void* buf, uint32_t* len);

namespace {

// One scripted reading: the records, or a failure.
struct Reading {
    bool ok;
    std::vector<XRT_CPU_PERF_T> cpus;
};

std::mutex g_lock;
bool g_scripted = false;
int g_count = 0;
std::deque<Reading> g_readings;

}  // namespace

extern "C" int __wrap__Z16XRT_GetCPUNumberv()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_scripted ? g_count : REAL_GetCPUNumber();
}

extern "C" int __wrap__Z21XRT_GetCPUPerformancePvPj(void* buf, uint32_t* len)
{
    std::unique_lock<std::mutex> hold(g_lock);
    if (!g_scripted) {
        hold.unlock();
        return REAL_GetCPUPerformance(buf, len);
    }
    if (g_readings.empty())
        return -1;
    const Reading r = g_readings.front();
    g_readings.pop_front();
    if (!r.ok)
        return -1;
    const size_t bytes = r.cpus.size() * sizeof(XRT_CPU_PERF_T);
    if (*len < bytes)
        return -1;
    std::memcpy(buf, r.cpus.data(), bytes);
    return 0;
}

namespace {

// idle, kernel (idle inside), user, dpc, interrupt.
XRT_CPU_PERF_T Cpu(int64_t idle, int64_t kernel, int64_t user, int64_t dpc = 0, int64_t irq = 0)
{
    XRT_CPU_PERF_T c{};
    c.llIdleTime = idle;
    c.llKernelTime = kernel;
    c.llUserTime = user;
    c.llDpcTime = dpc;
    c.llInterruptTime = irq;
    return c;
}

struct Script {
    Script(int count, std::vector<Reading> readings)
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_scripted = true;
        g_count = count;
        g_readings.assign(readings.begin(), readings.end());
    }
    ~Script()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_scripted = false;
        g_readings.clear();
    }
};

TEST(ProcessorLoad, FormulaOnScriptedCounters)
{
    // Processor 0: 200 more in all (the four totals), 50 of them idle: 75.
    // Processor 1: 300 more, 200 idle: 33.3. The mean 54.17 is truncated.
    const Reading before{true, {Cpu(100, 300, 200), Cpu(1000, 1000, 0, 5, 5)}};
    const Reading after{true, {Cpu(150, 400, 300), Cpu(1200, 1250, 40, 10, 10)}};
    {
        Script s(2, {before, after});
        CKMTSystemInfo info;
        EXPECT_EQ(info.GetCPUUsage(), 54);
    }
    {
        // A failed second reading gives the first, against zeroed counters:
        // (500 - 100) / 500 = 80 and (1010 - 1000) / 1010 = 0.99, mean 40.
        Script s(2, {before, Reading{false, {}}});
        CKMTSystemInfo info;
        EXPECT_EQ(info.GetCPUUsage(), 40);
    }
    {
        Script s(2, {Reading{false, {}}, Reading{false, {}}});
        CKMTSystemInfo info;
        EXPECT_EQ(info.GetCPUUsage(), 0);
    }
    {
        // Only the second reading works: measured against the zeroed previous set.
        Script s(1, {Reading{false, {}}, Reading{true, {Cpu(30, 60, 40)}}});
        CKMTSystemInfo info;
        EXPECT_EQ(info.GetCPUUsage(), 70);
    }
    {
        // A count of 0 counts as 1; a sample set that cannot be allocated gives 100.
        Script s(0, {Reading{true, {}}, Reading{true, {}}});
        CKMTSystemInfo info;
        EXPECT_EQ(info.GetCPUUsage(), 0);
    }
    {
        Script s(INT_MAX, {});
        CKMTSystemInfo info;
        EXPECT_EQ(info.GetCPUUsage(), 100);
    }
}

// The script's figure and ours over the same half second.
bool MeasureBoth(int* ours, double* script)
{
    FILE* p = popen((std::string("python3 ") + RECASTER_PROC_STAT_SCRIPT).c_str(), "r");
    if (!p)
        return false;
    char line[64] = {};
    if (!std::fgets(line, sizeof line, p) || std::strncmp(line, "go", 2) != 0) {
        pclose(p);
        return false;
    }
    CKMTSystemInfo info;
    *ours = info.GetCPUUsage();
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    if (!read)
        return false;
    *script = std::atof(line);
    return true;
}

// Spinning threads, one on each processor this process may use.
class BusyCores {
public:
    BusyCores()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &set))
                continue;
            ++m_cores;
            m_threads.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                volatile unsigned x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
    }
    int Cores() const { return m_cores; }

private:
    std::atomic<bool> m_stop{false};
    int m_cores = 0;
    std::vector<std::thread> m_threads;
};

TEST(ProcessorLoad, RealCountersAgreeWithProcStat)
{
    int ours = -1;
    double script = -1;
    ASSERT_TRUE(MeasureBoth(&ours, &script));
    EXPECT_NEAR(ours, script, 10.0) << "as the machine stands";

    BusyCores busy;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the spinners get going
    ASSERT_TRUE(MeasureBoth(&ours, &script));
    EXPECT_NEAR(ours, script, 10.0) << "with every allowed core busy";
    // With every core busy the load is at least 90; when this process may use
    // only some of them, at least that share of 90.
    const int all = REAL_GetCPUNumber();
    EXPECT_GE(ours, 90 * busy.Cores() / all) << busy.Cores() << " of " << all << " cores";
}

TEST(ProcessorLoad, ThreadMeasuresUntilStopped)
{
    CPUDetectThread thread;
    EXPECT_EQ(thread.GetCpuUsage(), 0);
    BusyCores busy;
    thread.StartDetect();
    thread.StartDetect();  // already running: nothing more starts
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (thread.GetCpuUsage() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(thread.GetCpuUsage(), 0);
    thread.StopDetect();  // returns after the current measurement and sleep
    EXPECT_FALSE(thread.isRunning());
    const int last = thread.GetCpuUsage();
    thread.StartDetect();  // and it starts again
    EXPECT_TRUE(thread.isRunning());
    thread.StopDetect();
    EXPECT_GE(thread.GetCpuUsage(), 0);
    (void)last;
}

}  // namespace
