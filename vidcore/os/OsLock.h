// Locks of the engine's operating-system layer: recursive, so the owning thread
// may enter again; every enter is matched by one leave.
#pragma once
#include <pthread.h>

struct OS_CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

void OS_InitLock(OS_CRITICAL_SECTION* cs);
void OS_Lock(OS_CRITICAL_SECTION* cs);
void OS_Unlock(OS_CRITICAL_SECTION* cs);
void OS_DeleteLock(OS_CRITICAL_SECTION* cs);
