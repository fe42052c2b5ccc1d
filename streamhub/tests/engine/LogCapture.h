/*
 * Collects log lines in a process-wide list while an instance is alive, so that tests can search
 * them. The constructor empties the list and swaps in Sink, the destructor puts the earlier
 * function back, and the queries search a copy taken under the lock. Because the list is shared,
 * creating a second instance discards the lines of the first.
 */
#pragma once
// Reads the library's log lines by replacing its log function.
#include "ShubLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LogCapture {
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> g(Lock());
        Lines().clear();
        previous_ = SHUB_Log.exchange(&Sink);
    }
    ~LogCapture() { SHUB_Log.store(previous_); }

    static std::vector<std::string> Snapshot()
    {
        std::lock_guard<std::mutex> g(Lock());
        return Lines();
    }
    static bool Contains(const std::string& part)
    {
        for (const std::string& l : Snapshot())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Waits (bounded) for a line containing part.
    static bool WaitFor(const std::string& part, int ms = 10000)
    {
        for (int i = 0; i < ms / 5; ++i) {
            if (Contains(part))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Contains(part);
    }
    // Counts lines, not occurrences: a line holding part twice adds one.
    static int CountOf(const std::string& part)
    {
        int n = 0;
        for (const std::string& l : Snapshot())
            if (l.find(part) != std::string::npos)
                ++n;
        return n;
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> v;
        return v;
    }
    // Static, so a thread that fetched the pointer just before the destructor ran can still call
    // it without touching the dead object. Text beyond 1023 characters is cut.
    static void Sink(int, const char* format, ...)
    {
        char buf[1024];
        va_list ap;
        va_start(ap, format);
        vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        std::lock_guard<std::mutex> g(Lock());
        Lines().push_back(buf);
    }
    SHUB_LogFunc previous_;
};
