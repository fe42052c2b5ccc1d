#pragma once
// The library's one log function: a process-wide pointer, so that tests of
// internals can read the lines. Levels: 3 failure of a system call, 4 refusal
// or lost connection, 5 progress, 6 handler diagnostics.
#include <atomic>

typedef void (*SHUB_LogFunc)(int level, const char* format, ...);

// Called as the function it holds. The call goes through load() by name: a call
// through the atomic's own conversion is ambiguous to clang (const and const
// volatile conversions).
struct SHUB_LogPointer : std::atomic<SHUB_LogFunc> {
    using std::atomic<SHUB_LogFunc>::atomic;
    template <class... Args>
    void operator()(int level, const char* format, Args... args) const
    {
        load()(level, format, args...);
    }
};

extern SHUB_LogPointer SHUB_Log;

// Formats into 1024 bytes and writes "#<thread id> <text>\n" to standard
// output; no second line feed when the text has one already.
void SHUB_DefaultLogSink(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
