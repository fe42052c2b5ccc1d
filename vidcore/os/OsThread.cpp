#include "os/OsThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

struct ThreadObj {
    pthread_t tid;
    bool joined;
};

struct StartArgs {
    OS_THREAD_PROC proc;
    void* arg;
    int nice;
};

void* Trampoline(void* p)
{
    StartArgs a = *static_cast<StartArgs*>(p);
    delete static_cast<StartArgs*>(p);
    if (a.nice != 0)
        OS_ShiftThreadNice(a.nice);
    a.proc(a.arg);
    return nullptr;
}

} // namespace

int OS_NiceForPriority(const int* priority)
{
    int p = priority ? *priority : 4;
    if (p < 0)
        p = 0;
    if (p > 4)
        p = 4;
    static const int kNice[5] = {4, 2, 0, -2, -4};
    return kNice[p];
}

void OS_ShiftThreadNice(int shift)
{
    // Relative to the process's own nice value, so that a program started
    // under nice keeps its threads' order without asking for a privilege.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0)
        return;
    int target = base + shift;
    target = target < -20 ? -20 : (target > 19 ? 19 : target);
    // Raising is quietly not had without the privilege.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), target);
}

OS_THREAD OS_CreateThread(const int* priority, OS_THREAD_PROC proc, void* arg)
{
    if (!proc)
        return nullptr;
    StartArgs* a = new (std::nothrow) StartArgs{proc, arg, OS_NiceForPriority(priority)};
    ThreadObj* t = new (std::nothrow) ThreadObj{};
    if (!a || !t) {
        delete a;
        delete t;
        return nullptr;
    }
    if (pthread_create(&t->tid, nullptr, Trampoline, a) != 0) {
        delete a;
        delete t;
        return nullptr;
    }
    return t;
}

int OS_WaitThread(OS_THREAD thread)
{
    ThreadObj* t = static_cast<ThreadObj*>(thread);
    if (t && !t->joined && !pthread_equal(t->tid, pthread_self())) {
        pthread_join(t->tid, nullptr);
        t->joined = true;
    }
    return 1;
}

int OS_CloseThreadHandle(OS_THREAD thread)
{
    ThreadObj* t = static_cast<ThreadObj*>(thread);
    if (t) {
        if (!t->joined)
            pthread_detach(t->tid);
        delete t;
    }
    return 1;
}
