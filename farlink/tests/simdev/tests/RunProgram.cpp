/*
 * Starts a child process with its stdin and stdout tied to two pipes, then feeds the input and
 * gathers the output in one poll loop. The loop ends when the child's output closes, when a pipe
 * read or poll fails, or when 30 s pass without an event. After that the child is reaped, and its
 * exit status gives the result.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace simdev_test {

bool RunProgram(const std::vector<std::string>& argv, const std::string& input, std::string& output)
{
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child. The copies made on 0 and 1 lose
    // that flag and survive; a write end left open in the child would keep its stdin from ever
    // ending.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    // posix_spawn, not fork: a sanitizer build's address space is costly to copy.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    // The parent must drop its own write end, or the read below would not see end of file when the
    // child exits.
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    output.clear();
    size_t written = 0;
    bool inOpen = true;
    if (input.empty()) {
        close(in[1]);
        inOpen = false;
    }
    for (;;) {
        // Once the input is closed its slot holds -1, which poll skips, leaving revents at 0.
        pollfd p[2] = {{out[0], POLLIN, 0}, {inOpen ? in[1] : -1, POLLOUT, 0}};
        if (poll(p, 2, 30000) <= 0)
            break;
        if (p[1].revents) {
            ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += size_t(n);
            if (n <= 0 || written == input.size()) {
                close(in[1]);
                inOpen = false;
            }
        }
        if (p[0].revents) {
            char buf[4096];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            output.append(buf, size_t(n));
        }
    }
    if (inOpen)
        close(in[1]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal counts as a failure, like a non-zero exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace simdev_test
