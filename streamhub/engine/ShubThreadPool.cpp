/*
 * Runs tasks on reusable threads. Dispatch hands a task to an idle worker, makes a new one below
 * the maximum, or otherwise blocks until one is free; each worker runs its task, puts itself on
 * the idle list and waits for its event. Where both locks are held, the worker's mutex comes
 * before the pool's.
 */
#include "ShubThreadPool.h"

#include "ShubLog.h"

#include <sys/syscall.h>
#include <unistd.h>

// A count of 0 or less becomes 2.
SHUB_ThreadPool::SHUB_ThreadPool(int32_t threads, const char* name)
    : name_(name ? name : "unknown"), maximum_(threads > 0 ? threads : 2)
{
    idle_.reserve(static_cast<size_t>(maximum_));
}

int32_t SHUB_ThreadPool::ThreadCount()
{
    std::lock_guard<std::mutex> g(mutex_);
    return threadCount_;
}

int32_t SHUB_ThreadPool::IdleCount()
{
    std::lock_guard<std::mutex> g(mutex_);
    return idleCount_;
}

int32_t SHUB_ThreadPool::Dispatch(SHUB_Task* task)
{
    std::unique_lock<std::mutex> g(mutex_);
    // Another caller may take the freed worker first, so both conditions are tested again after
    // each wait.
    while (idle_.empty() && threadCount_ >= maximum_) {
        g.unlock();
        idleEvent_.WaitFor(100);
        g.lock();
    }
    if (!idle_.empty()) {
        Worker* w = idle_.back();
        idle_.pop_back();
        --idleCount_;
        // Popped from the list, the worker is this caller's alone. The pool's mutex must go before
        // the worker's is taken, since ThreadMain locks them the other way round.
        g.unlock();
        std::lock_guard<std::mutex> wg(w->mutex);
        w->task = task;
        w->event.Set();
        return 0;
    }
    Worker* w = new Worker;
    w->pool = this;
    w->task = task;
    bool started = false;
    if (!failCreate_) {
        try {
            w->thread = std::thread(&SHUB_ThreadPool::ThreadMain, w);
            started = true;
        } catch (...) {
        }
    }
    // The task has not run and is not deleted; it stays with the caller.
    if (!started) {
        SHUB_Log(4, "[tp@%s] cannot create thread\n", name_.c_str());
        delete w;
        return -1;
    }
    // Still under the pool's mutex, so a quick task cannot put its worker on the idle list before
    // the worker is counted.
    ++threadCount_;
    all_.push_back(w);
    SHUB_Log(5, "[tp@%s] create thread#%ld\n", name_.c_str(), static_cast<long>(w->thread.native_handle()));
    return 0;
}

void SHUB_ThreadPool::ThreadMain(Worker* w)
{
    SHUB_ThreadPool* pool = w->pool;
    for (;;) {
        SHUB_Task* task;
        {
            std::lock_guard<std::mutex> wg(w->mutex);
            task = w->task;
            w->task = nullptr;
        }
        // The task may delete itself in Run, as SHUB_SimpleTask can, so it is not touched
        // afterwards.
        if (task)
            task->Run();
        {
            std::lock_guard<std::mutex> wg(w->mutex);
            std::lock_guard<std::mutex> pg(pool->mutex_);
            if (pool->shutdown_)
                break;
            pool->idle_.push_back(w);
            ++pool->idleCount_;
            pool->idleEvent_.Set();
            if (pool->idleCount_ == pool->threadCount_)
                pool->allIdleEvent_.Set();
        }
        w->event.Wait();
        bool leave;
        {
            // Its own mutex first, then the pool's.
            std::lock_guard<std::mutex> wg(w->mutex);
            std::lock_guard<std::mutex> pg(pool->mutex_);
            // A task already handed over is run before the thread leaves.
            leave = pool->shutdown_ && !w->task;
        }
        if (leave)
            break;
    }
    std::lock_guard<std::mutex> pg(pool->mutex_);
    if (--pool->threadCount_ == 0)
        pool->allGoneEvent_.Set();
}

SHUB_ThreadPool::~SHUB_ThreadPool()
{
    std::unique_lock<std::mutex> g(mutex_);
    if (idleCount_ < threadCount_)
        SHUB_Log(5, "[tp@%s] waiting for %d thread(s) to finish\n", name_.c_str(), threadCount_ - idleCount_);
    // The events are auto-reset and shared; the short waits re-check the counts.
    while (idleCount_ < threadCount_) {
        g.unlock();
        allIdleEvent_.WaitFor(100);
        g.lock();
    }
    shutdown_ = true;
    // Copied so that the workers' mutexes can be taken without holding the pool's.
    std::vector<Worker*> idle = idle_;
    g.unlock();
    for (Worker* w : idle) {
        std::lock_guard<std::mutex> wg(w->mutex);
        w->event.Set();
    }
    g.lock();
    if (threadCount_ > 0)
        SHUB_Log(5, "[tp@%s] waiting for %d thread(s) to exit\n", name_.c_str(), threadCount_);
    while (threadCount_ > 0) {
        g.unlock();
        allGoneEvent_.WaitFor(100);
        g.lock();
    }
    SHUB_Log(5, "[tp@%s] destroy %d thread structure(s)\n", name_.c_str(), static_cast<int>(idle_.size()));
    g.unlock();
    for (Worker* w : all_) {
        // A thread that has counted itself out may still be releasing the pool's mutex, so it is
        // joined before its worker and the pool go away.
        if (w->thread.joinable())
            w->thread.join();
        delete w;
    }
}
