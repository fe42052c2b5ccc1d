// Threads of the engine's operating-system layer.
#pragma once
#include <cstdint>

typedef void* OS_THREAD;
typedef uint32_t (*OS_THREAD_PROC)(void* arg);

// Priorities: 0 lowest, 1 below normal, 2 normal, 3 above normal, 4 (or a null
// pointer) highest. A raise the process may not make is quietly not had.
OS_THREAD OS_CreateThread(const int* priority, OS_THREAD_PROC proc, void* arg);
// Waits without limit for the thread to end; 1.
int OS_WaitThread(OS_THREAD thread);
// Releases the handle (a thread never waited for runs on detached); 1.
int OS_CloseThreadHandle(OS_THREAD thread);

// Nice value, relative to the process's own, used for an engine priority
// (exposed for tests).
int OS_NiceForPriority(const int* priority);

// Sets the calling thread's nice value to the process's own plus `shift`.
void OS_ShiftThreadNice(int shift);
