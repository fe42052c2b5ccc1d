/*
 * Gives the task tests their Qt event loop, a recorder for task signals, and helpers for processes
 * and media files. TaskWatcher slots run only while WaitFor turns the event loop, so the tests see
 * states and codes arrive in order on their own thread.
 */
#include "TaskTestSupport.h"

#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <sstream>

#include "PublishTestSupport.h"

namespace tasktest {

QCoreApplication* App()
{
    // Static because QCoreApplication keeps a reference to argc and the argv pointer for its whole
    // life.
    static int argc = 1;
    static char name[] = "castdesk_task_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

void TaskWatcher::OnState(const STTASKINFO& i)
{
    // A record after the removing one is counted but still stored, so Describe() shows it.
    if (m_final)
        ++afterFinal;
    states.push_back(i);
    if (i.bRemove)
        m_final = true;
}

bool TaskWatcher::WaitFor(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Tested before the clock, so a condition met by the last events still counts as success.
        if (pred())
            return true;
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::sendPostedEvents();
        struct timespec d{0, 5000000};
        nanosleep(&d, nullptr);
    }
}

bool TaskWatcher::WaitState(int state, int ms)
{
    // Looks through the whole history, so a state seen before the call succeeds at once.
    return WaitFor([&] { return Count(state) > 0; }, ms);
}

bool TaskWatcher::WaitCode(int code, int ms)
{
    return WaitFor([&] {
        for (int c : codes)
            if (c == code)
                return true;
        return false;
    }, ms);
}

int TaskWatcher::Count(int state) const
{
    int n = 0;
    for (const STTASKINFO& i : states)
        n += i.iState == state;
    return n;
}

std::string TaskWatcher::Describe() const
{
    std::ostringstream s;
    s << "codes:";
    for (int c : codes)
        s << " " << c;
    s << "; states:";
    // State 1, then 2 with bRemove, prints as "1 2r".
    for (const STTASKINFO& i : states)
        s << " " << i.iState << (i.bRemove ? "r" : "");
    return s.str();
}

int64_t DeleteTask(CThread* t, int id)
{
    QElapsedTimer timer;
    timer.start();
    // EXPECT, not ASSERT, so the delete runs even if Close fails.
    EXPECT_TRUE(t->Close(id, true));
    delete t;
    return timer.elapsed();
}

double ProcessCpuSeconds()
{
    struct timespec ts{};
    // Sums all threads, so it can outrun wall time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string RunTool(const std::string& cmd, int* status, int seconds)
{
    return pubtest::RunCommand(cmd, status, seconds);
}

void TrimToFirstKeyFrame(const std::string& path)
{
    pubtest::Bytes b = pubtest::ReadAll(path);
    for (size_t i = 0; i + 4 < b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 0x1F) == 7) {
            pubtest::WriteAll(path, pubtest::Bytes(b.begin() + static_cast<std::ptrdiff_t>(i), b.end()));
            return;
        }
    // No parameter set was found: the file is left empty.
    pubtest::WriteAll(path, {});
}

bool Published(const std::string& url)
{
    return pubtest::Describe(url).find("m=video") != std::string::npos;
}

} // namespace tasktest
