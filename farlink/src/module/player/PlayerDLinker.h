// A player library bound by name at run time: its entries looked up exactly as
// spelled and its reference-counted load. The soft player binds Vidcore, the
// hard player Boxlink; each keeps its own table of names and entries.
#pragma once

#include <atomic>
#include <cstdint>

#include "xrt/XrtBase.h"

class CPlayerDLinker {
public:
    // names and entries hold count items each and outlive the binder; what is
    // the library's name in the log line of a failed load.
    CPlayerDLinker(uint32_t component, const char* what, const char* const* names, std::atomic<void*>* entries,
                   int count);
    ~CPlayerDLinker();
    CPlayerDLinker(const CPlayerDLinker&) = delete;
    CPlayerDLinker& operator=(const CPlayerDLinker&) = delete;

    const char* FuncName(int index) const;
    // -1 when the handle is null; else every entry looked up (null when missing) and 0.
    int LoadFuncs(void** libraryHandle);
    // 0 when the library is loaded and one reference was taken; -1 otherwise (no last error).
    int Load();
    // Drops one reference; at 0 the table is nulled and the library freed. Always 0.
    int Unload();
    int32_t RefCount() const { return m_refCount.load(); }

private:
    const uint32_t m_component;
    const char* const m_what;
    const char* const* const m_names;
    std::atomic<void*>* const m_entries;
    const int m_count;
    XRT_MUTEX_T m_lock;
    std::atomic<int32_t> m_refCount{0};
    void* m_library = nullptr;
};
