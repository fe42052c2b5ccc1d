#include "ShubExecutor.h"

#include "ShubLog.h"

namespace {
void Nothing(void*) {}
} // namespace

SHUB_Executor::SHUB_Executor(const char* name, int32_t threads)
    : name_(name ? name : ""), pool_(new SHUB_ThreadPool(threads, name))
{
    try {
        dispatcher_ = std::thread(&SHUB_Executor::DispatcherMain, this);
        started_ = true;
        SHUB_Log(5, "[ex@%s] Thread #%ld has been created for executor", name_.c_str(),
                 static_cast<long>(dispatcher_.native_handle()));
    } catch (...) {
        SHUB_Log(4, "[ex@%s] Unable to create a thread for executor", name_.c_str());
        state_ = 2;
    }
}

SHUB_Executor::~SHUB_Executor() { Shutdown(); }

void SHUB_Executor::Execute(SHUB_SimpleTask::Func func, void* arg)
{
    queue_.Push(new SHUB_SimpleTask(func, arg, true));
}

int32_t SHUB_Executor::State()
{
    std::lock_guard<std::mutex> g(mutex_);
    return state_;
}

void SHUB_Executor::DispatcherMain()
{
    // Runs until the wake-up task of the shut-down comes out of the queue;
    // every task queued before it is handed over first.
    for (;;) {
        SHUB_Task* task = static_cast<SHUB_Task*>(queue_.Pop());
        if (!task)
            continue;
        bool last;
        {
            std::lock_guard<std::mutex> g(mutex_);
            last = task == wake_;
        }
        if (last) {
            task->Run();
            break;
        }
        if (pool_->Maximum() < 2 || pool_->Dispatch(task) != 0)
            task->Run();
    }
    std::lock_guard<std::mutex> g(mutex_);
    state_ = 2;
    event_.Set();
}

void SHUB_Executor::Shutdown()
{
    if (shut_)
        return;
    shut_ = true;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (state_ == 0) {
            state_ = 1;
            wake_ = new SHUB_SimpleTask(&Nothing, nullptr, true);
            queue_.Push(wake_);
        }
    }
    if (started_) {
        // The dispatcher leaves only after the wake-up task, which was queued
        // last, so every earlier task has been handed over.
        dispatcher_.join();
    }
    // Tasks pushed after the wake-up were never handed over: run them here.
    while (SHUB_Task* t = static_cast<SHUB_Task*>(queue_.TryPop()))
        t->Run();
    delete pool_;
    pool_ = nullptr;
}
