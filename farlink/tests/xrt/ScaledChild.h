// Runs one test of this executable again in a child process with its own
// FARLINK_TIME_SCALE (the runtime reads it once per process).
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace xrttest {

inline bool InScaledChild() { return std::getenv("XRT_TEST_SCALED_CHILD") != nullptr; }

// Returns the child's exit status (0 when the named test passed).
inline int RunScaledChild(const std::string& testName, const char* scale)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("FARLINK_TIME_SCALE", scale, 1);
        setenv("XRT_TEST_SCALED_CHILD", "1", 1);
        std::string filter = "--gtest_filter=" + testName;
        execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace xrttest

// A test body that only runs in the scaled child.
#define XRT_SCALED_CHILD_ONLY()                                                                               \
    do {                                                                                                      \
        if (!xrttest::InScaledChild())                                                                        \
            GTEST_SKIP() << "runs in a child with its own time scale";                                       \
    } while (0)
