/*
 * Ties a critical section to an object's lifetime, or to explicit calls, and does nothing when
 * given a null pointer.
 */
#include "os/AutoLock.h"

CAutoLock::CAutoLock(OS_CRITICAL_SECTION* cs, int mode) : m_nMode(mode), m_pLock(cs)
{
    if (!m_pLock)
        return;
    if (m_nMode == MODE_OWN)
        OS_InitLock(m_pLock);
    else
        OS_Lock(m_pLock);
}

CAutoLock::~CAutoLock()
{
    if (m_pLock) {
        if (m_nMode == MODE_OWN)
            OS_DeleteLock(m_pLock);
        else
            OS_Unlock(m_pLock);
    }
    m_nMode = 0;
    m_pLock = nullptr;
}

void CSectionLock::Enter(OS_CRITICAL_SECTION* cs)
{
    m_pLock = cs;
    if (m_pLock)
        OS_Lock(m_pLock);
}

void CSectionLock::Leave()
{
    // The pointer is kept after unlocking, so each Leave must match one Enter.
    if (m_pLock)
        OS_Unlock(m_pLock);
}

void CSectionLock::Init(OS_CRITICAL_SECTION* cs)
{
    m_pLock = cs;
    if (m_pLock)
        OS_InitLock(m_pLock);
}

void CSectionLock::Delete()
{
    if (m_pLock)
        OS_DeleteLock(m_pLock);
}
