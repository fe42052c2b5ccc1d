#pragma once
// A named task queue with one dispatcher thread in front of a thread pool.
// The dispatcher runs tasks itself when the pool allows fewer than 2 threads
// or cannot take a task.
#include "ShubBlockingQueue.h"
#include "ShubEvent.h"
#include "ShubTask.h"
#include "ShubThreadPool.h"

#include <mutex>
#include <string>
#include <thread>

class SHUB_Executor {
public:
    SHUB_Executor(const char* name, int32_t threads);
    ~SHUB_Executor(); // shuts down when still running

    bool Started() const { return started_; }
    // Wraps the function in a task that deletes itself after its run.
    void Execute(SHUB_SimpleTask::Func func, void* arg);
    void Push(SHUB_Task* task) { queue_.Push(task); }
    // Runs every queued task, ends the dispatcher and the pool.
    void Shutdown();
    SHUB_ThreadPool* Pool() { return pool_; }
    int32_t State();

private:
    void DispatcherMain();

    std::string name_;
    SHUB_ThreadPool* pool_;
    SHUB_BlockingQueue queue_;
    int32_t state_ = 0;
    std::mutex mutex_;
    SHUB_Event event_{false};
    std::thread dispatcher_;
    SHUB_Task* wake_ = nullptr;
    bool started_ = false;
    bool shut_ = false;
};
