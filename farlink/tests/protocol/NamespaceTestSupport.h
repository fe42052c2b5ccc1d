// Runs a test case again as a child process inside a network namespace of its
// own, made with unshare and set up by a shell command; the parent skips the
// case where no namespace can be made.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace nstest {

const char kChildMark[] = "FLK_LINK_NETNS_CHILD";

inline bool InChild()
{
    return std::getenv(kChildMark) != nullptr;
}

// The child's exit status: 0 when the case passed in its namespace, 77 when no
// namespace could be made. An empty program runs the case itself; otherwise
// the program runs with the case's command line after it (a wrapper script).
inline int RunInNamespace(const std::string& testName, const char* setup, const std::string& program = "")
{
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(77);
        }
        if (setup != nullptr && setup[0] != '\0' && std::system(setup) != 0) {
            _exit(77);
        }
        setenv(kChildMark, "1", 1);
        std::string filter = "--gtest_filter=" + testName;
        if (program.empty()) {
            execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
        } else {
            char self[4096];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                self[n] = '\0';
                execl("/bin/sh", "sh", program.c_str(), self, filter.c_str(), static_cast<char*>(nullptr));
            }
        }
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace nstest

// In the parent: runs the case in its namespace and returns; in the child: goes on.
#define RUN_IN_NAMESPACE_WITH(setup, program)                                                          \
    if (!nstest::InChild()) {                                                                          \
        const ::testing::TestInfo* info_ = ::testing::UnitTest::GetInstance()->current_test_info();    \
        int rc_ = nstest::RunInNamespace(std::string(info_->test_suite_name()) + "." + info_->name(), \
                                         setup, program);                                             \
        if (rc_ == 77) {                                                                               \
            GTEST_SKIP() << "no network namespace here (unshare or its setup is not permitted)";      \
        }                                                                                              \
        EXPECT_EQ(rc_, 0);                                                                             \
        return;                                                                                        \
    }
