/*
 * Loads a component library on first use and fills a caller-owned table of atomic entry pointers
 * by name. Load and Unload count references under one mutex, so the table is filled for the first
 * user and nulled after the last. A name that is not found leaves a null entry while Load still
 * succeeds, so callers test an entry before calling it.
 */
#include "module/player/PlayerDLinker.h"

#include <cerrno>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

CPlayerDLinker::CPlayerDLinker(uint32_t component, const char* what, const char* const* names,
                               std::atomic<void*>* entries, int count)
    : m_component(component), m_what(what), m_names(names), m_entries(entries), m_count(count)
{
    XRT_MutexCreate(&m_lock, 0);
}

CPlayerDLinker::~CPlayerDLinker() { XRT_MutexDestroy(&m_lock); }

const char* CPlayerDLinker::FuncName(int index) const
{
    return index >= 0 && index < m_count ? m_names[index] : nullptr;
}

int CPlayerDLinker::LoadFuncs(void** libraryHandle)
{
    if (libraryHandle == nullptr || *libraryHandle == nullptr) {
        return -1;
    }
    for (int i = 0; i < m_count; ++i) {
        m_entries[i].store(XRT_GetProcAddress(*libraryHandle, m_names[i]), std::memory_order_release);
    }
    return 0;
}

int CPlayerDLinker::Load()
{
    XRT_MutexLock(&m_lock);
    // Later calls just add a reference. After a failed load the count is still 0, so the next Load
    // tries again.
    if (m_refCount.load() == 0) {
        m_library = GetGlobalCtrl()->LoadComponentLib(m_component);
        if (m_library != nullptr) {
            LoadFuncs(&m_library);
        } else {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Load %s failed[syserr: %d]", m_what, errno);
        }
    }
    bool loaded = m_library != nullptr;
    if (loaded) {
        m_refCount.fetch_add(1);
    }
    XRT_MutexUnlock(&m_lock);
    return loaded ? 0 : -1;
}

int CPlayerDLinker::Unload()
{
    XRT_MutexLock(&m_lock);
    // The first test keeps a surplus Unload from taking the count below 0. Entries are nulled
    // before the library goes, so a later reader finds null instead of an address in unloaded
    // code.
    if (m_refCount.load() > 0 && m_refCount.fetch_sub(1) == 1) {
        for (int i = 0; i < m_count; ++i) {
            m_entries[i].store(nullptr, std::memory_order_release);
        }
        if (m_library != nullptr) {
            XRT_FreeLibrary(m_library);
            m_library = nullptr;
        }
    }
    XRT_MutexUnlock(&m_lock);
    return 0;
}
