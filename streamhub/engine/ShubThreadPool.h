#pragma once
// Threads made on demand up to a maximum and kept; the thread that became
// idle last is reused first.
#include "ShubEvent.h"
#include "ShubTask.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SHUB_ThreadPool {
public:
    SHUB_ThreadPool(int32_t threads, const char* name);
    ~SHUB_ThreadPool(); // destroy: waits for busy threads, then ends all
    SHUB_ThreadPool(const SHUB_ThreadPool&) = delete;
    SHUB_ThreadPool& operator=(const SHUB_ThreadPool&) = delete;

    // 0, or -1 when no thread could be made.
    int32_t Dispatch(SHUB_Task* task);

    int32_t Maximum() const { return maximum_; }
    int32_t ThreadCount();
    int32_t IdleCount();
    const std::string& Name() const { return name_; }

    // For tests: a pool that cannot make threads.
    void SetFailThreadCreationForTest(bool fail) { failCreate_ = fail; }

private:
    struct Worker {
        SHUB_ThreadPool* pool = nullptr;
        std::mutex mutex;
        SHUB_Event event{false};
        SHUB_Task* task = nullptr;
        std::thread thread;
        long tid = 0;
    };

    static void ThreadMain(Worker* w);

    std::string name_;
    int32_t maximum_;
    int32_t idleCount_ = 0;
    int32_t threadCount_ = 0;
    bool shutdown_ = false;
    bool failCreate_ = false;
    std::mutex mutex_;
    SHUB_Event idleEvent_{false};
    SHUB_Event allIdleEvent_{false};
    SHUB_Event allGoneEvent_{false};
    std::vector<Worker*> idle_;
    std::vector<Worker*> all_;
};
