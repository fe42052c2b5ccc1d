#pragma once
// A unit of work for the executors.

class SHUB_Task {
public:
    virtual ~SHUB_Task() = default;
    virtual void Run() = 0;
};

// Calls a function with one pointer; deletes itself after the run when asked.
class SHUB_SimpleTask : public SHUB_Task {
public:
    typedef void (*Func)(void* arg);
    SHUB_SimpleTask(Func func, void* arg, bool deleteAfterRun) : func_(func), arg_(arg), deleteAfterRun_(deleteAfterRun) {}
    void Run() override
    {
        Func f = func_;
        void* a = arg_;
        bool del = deleteAfterRun_;
        if (f)
            f(a);
        if (del)
            delete this;
    }

private:
    Func func_;
    void* arg_;
    bool deleteAfterRun_;
};
