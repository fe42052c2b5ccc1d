// Scoped locks over OS_CRITICAL_SECTION.
#pragma once
#include "os/OsLock.h"

// Mode 0 (any but 1): enters on construction, leaves on destruction, around a
// guarded stretch. Mode 1: initialises on construction and deletes on
// destruction, for a static object owning a process-wide lock.
class CAutoLock {
public:
    enum { MODE_ENTER = 0, MODE_OWN = 1 };
    CAutoLock(OS_CRITICAL_SECTION* cs, int mode = MODE_ENTER);
    ~CAutoLock();
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    int m_nMode;
    OS_CRITICAL_SECTION* m_pLock;
};

// Explicit enter/leave (the port functions leave on every return path), and
// init/delete for a static owner of a lock.
class CSectionLock {
public:
    CSectionLock() = default;
    void Enter(OS_CRITICAL_SECTION* cs);
    void Leave();
    void Init(OS_CRITICAL_SECTION* cs);
    void Delete();

private:
    OS_CRITICAL_SECTION* m_pLock = nullptr;
};
