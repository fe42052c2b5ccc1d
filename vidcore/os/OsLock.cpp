#include "os/OsLock.h"

void OS_InitLock(OS_CRITICAL_SECTION* cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void OS_Lock(OS_CRITICAL_SECTION* cs) { pthread_mutex_lock(&cs->mutex); }

void OS_Unlock(OS_CRITICAL_SECTION* cs) { pthread_mutex_unlock(&cs->mutex); }

void OS_DeleteLock(OS_CRITICAL_SECTION* cs) { pthread_mutex_destroy(&cs->mutex); }
