/*
 * Wraps the dynamic loader: dlopen, dlsym and dlclose behind null-checked calls, and a class that
 * keeps a handle together with a path text. Paths are turned to forward slashes on their way to
 * the loader. The class looks names up through its handle and closes it when destroyed.
 */
#include "xrt/XrtBase.h"

#include <cstring>
#include <dlfcn.h>

void* XRT_LoadLibrary(const char* name)
{
    if (!name)
        return nullptr;
    char path[260];
    // strncpy leaves no terminator when name fills the buffer, so the last byte is set by hand.
    std::strncpy(path, name, sizeof path - 1);
    path[sizeof path - 1] = '\0';
    for (char* p = path; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    // A library loaded by path finds its own dependencies through its RUNPATH.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

int XRT_FreeLibrary(void* h)
{
    if (!h)
        return XRT_ERROR;
    return dlclose(h) == 0 ? XRT_OK : XRT_ERROR;
}

void* XRT_GetProcAddress(void* h, const char* name)
{
    if (!h || !name)
        return nullptr;
    return dlsym(h, name);
}

CXrtLibrary::CXrtLibrary() : m_hLibrary(nullptr) { std::memset(m_szPath, 0, sizeof m_szPath); }

CXrtLibrary::CXrtLibrary(void* handle) : m_hLibrary(handle) { std::memset(m_szPath, 0, sizeof m_szPath); }

CXrtLibrary::CXrtLibrary(const CXrtLibrary& other) : m_hLibrary(other.m_hLibrary)
{
    std::memcpy(m_szPath, other.m_szPath, sizeof m_szPath);
    for (char& c : m_szPath) {
        if (c == '/')
            c = '\\';
    }
}

// Only records the path and loads nothing, so the handle stays null. A null path, or one too long
// for m_szPath, leaves the text empty.
CXrtLibrary::CXrtLibrary(const char* path) : m_hLibrary(nullptr)
{
    std::memset(m_szPath, 0, sizeof m_szPath);
    if (!path || std::strlen(path) >= sizeof m_szPath)
        return;
    // The path is one word: it ends at the first blank or control character.
    for (size_t i = 0; path[i] && static_cast<unsigned char>(path[i]) > ' '; ++i)
        m_szPath[i] = path[i];
}

CXrtLibrary::~CXrtLibrary()
{
    if (m_hLibrary)
        XRT_FreeLibrary(m_hLibrary);
}

void* CXrtLibrary::GetProcAddress(const char* name) const { return XRT_GetProcAddress(m_hLibrary, name); }
