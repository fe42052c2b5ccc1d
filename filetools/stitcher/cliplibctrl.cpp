/*
 * Wraps one Cliplib handle in a single shared object. Files are added to the merge list first,
 * then MergeFileInList writes them out as one. The mutex covers making and releasing the object,
 * not the calls made through it.
 */
#include "cliplibctrl.h"

#include <cstring>
#include <mutex>
#include <new>

CCliplibCtrl* CCliplibCtrl::s_pInstance = nullptr;

namespace {
// The worker may reach the control while the GUI thread first makes it.
std::mutex g_mxInstance;
} // namespace

CCliplibCtrl* CCliplibCtrl::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_mxInstance);
    if (!s_pInstance) {
        // If Cliplib gives no handle the object is still kept, and its list and merge calls answer
        // false.
        s_pInstance = new (std::nothrow) CCliplibCtrl;
        if (s_pInstance)
            s_pInstance->CreateHandle();
    }
    return s_pInstance;
}

// Pointers from GetInstance are dead after this, so a merge must have ended first. A later
// GetInstance makes a new object.
void CCliplibCtrl::ReleaseInstance()
{
    std::lock_guard<std::mutex> lock(g_mxInstance);
    delete s_pInstance;
    s_pInstance = nullptr;
}

CCliplibCtrl::~CCliplibCtrl() { DestroyHandle(); }

void CCliplibCtrl::CreateHandle()
{
    // A handle already held is kept, so a repeated call does not lose it.
    if (!m_hCliplib)
        m_hCliplib = CLIPLIB_CreateHandle();
}

void CCliplibCtrl::DestroyHandle()
{
    if (m_hCliplib) {
        CLIPLIB_DestroyHandle(m_hCliplib);
        m_hCliplib = nullptr;
    }
}

bool CCliplibCtrl::AddToMergeList(char* szPath, int32_t nStartMs, int32_t nEndMs)
{
    if (!m_hCliplib)
        return false;
    m_nLastResult = CLIPLIB_AddToMergeList(m_hCliplib, szPath, nStartMs, nEndMs);
    return m_nLastResult == 0;
}

bool CCliplibCtrl::MergeFileInList(char* szOutputPath)
{
    if (!m_hCliplib)
        return false;
    const int32_t r = CLIPLIB_MergeFileInList(m_hCliplib, szOutputPath);
    m_nLastResult = r;
    // Answers from the local r, since a call on the other thread may overwrite m_nLastResult in
    // between.
    return r == 0;
}

bool CCliplibCtrl::ClearMergeList()
{
    if (!m_hCliplib)
        return false;
    const int32_t r = CLIPLIB_ClearMergeList(m_hCliplib);
    m_nLastResult = r;
    return r == 0;
}

bool CCliplibCtrl::Stop()
{
    if (!m_hCliplib)
        return false;
    const int32_t r = CLIPLIB_Stop(m_hCliplib);
    m_nLastResult = r;
    return r == 0;
}

bool CCliplibCtrl::GetPercent(uint32_t* pPercent)
{
    if (!m_hCliplib)
        return false;
    // The result is not stored, so asking for progress leaves LastResult as it was.
    return CLIPLIB_GetPercent(m_hCliplib, pPercent) == 0;
}

char* CCliplibCtrl::GetLastErrorText()
{
    std::memset(m_szErrorText, 0, sizeof(m_szErrorText));
    return m_szErrorText;
}
