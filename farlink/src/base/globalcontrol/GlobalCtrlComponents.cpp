// The component libraries: their paths and where each is loaded from. A set
// path wins, then Farlink's own folder, then the system's search order.
#include "base/globalcontrol/GlobalCtrlInstance.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Indexed by component number. These names are also the initial stored paths, so a stored text
// equal to its name means that no path was set.
const char* const kDefaultNames[COMPONENT_COUNT] = {
    "libvidcore.so", "libBoxlink.so", "libRemuxlib.so", "libRelaytap.so", "libFlowguard.so", "libIntervox.so",
};

// The folder of the file that holds this code: libfarlink.so, or a program
// that links the core statically. Empty when it cannot be told.
bool OwnFolder(char* out, size_t size)
{
    Dl_info info;
    std::memset(&info, 0, sizeof info);
    char path[PATH_MAX];
    path[0] = '\0';
    // dladdr names the file that holds the given address. A name without a slash tells no folder,
    // so it is left to the /proc link below.
    if (dladdr(reinterpret_cast<void*>(&GetGlobalCtrl), &info) != 0 && info.dli_fname != nullptr &&
        std::strchr(info.dli_fname, '/') != nullptr) {
        // Resolves symbolic links: the components are looked for beside the real file, not beside
        // a link to it.
        if (realpath(info.dli_fname, path) == nullptr) {
            path[0] = '\0';
        }
    }
    if (path[0] == '\0') {
        // A program started through PATH names itself without a folder.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) {
            return false;
        }
        // readlink writes no closing zero; the size passed to it keeps one byte free for this.
        path[n] = '\0';
    }
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        return false;
    }
    // Keeps the slash, so a file name can be appended directly: "/opt/app/libfarlink.so" becomes
    // "/opt/app/".
    slash[1] = '\0';
    std::snprintf(out, size, "%s", path);
    return true;
}

// A failed load leaves a system error number for the caller's "[syserr: %d]";
// the loader's own words are in dlerror().
void* LoadLibraryWithReason(const char* path)
{
    // Cleared first, so that a number found after a failure comes from this load and not from an
    // earlier call. ENOENT fills in when the load set none.
    errno = 0;
    void* handle = XRT_LoadLibrary(path);
    if (handle == nullptr && errno == 0) {
        errno = ENOENT;
    }
    return handle;
}

}  // namespace

const char* GlobalCtrlInstance::DefaultComponentName(uint32_t component)
{
    return component < COMPONENT_COUNT ? kDefaultNames[component] : "";
}

void GlobalCtrlInstance::SetDefaultComponentPaths()
{
    CXrtMutexGuard guard(&m_pathLock);
    for (uint32_t i = 0; i < COMPONENT_COUNT; ++i) {
        std::snprintf(m_szComponentPath[i], kPathSize, "%s", kDefaultNames[i]);
    }
}

// The component is not checked here; it must be below COMPONENT_COUNT, which holds for the
// constants the setters pass. The length is checked first, so a long path is refused rather than
// cut short.
int GlobalCtrlInstance::SetComponentPath(uint32_t component, const char* path)
{
    if (path == nullptr || std::strlen(path) > kMaxSetPath) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CXrtMutexGuard guard(&m_pathLock);
    char* stored = m_szComponentPath[component];
    std::snprintf(stored, kPathSize, "%s", path);
    // LoadComponentLib knows a path by its '/', so "lib\libvidcore.so" has to be stored as
    // "lib/libvidcore.so" to count as one.
    for (char* p = stored; *p != '\0'; ++p) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    return 0;
}

const char* GlobalCtrlInstance::GetComponentPath(uint32_t component)
{
    // A copy per thread: a setter on another thread never changes text being read.
    thread_local char copies[COMPONENT_COUNT][kPathSize];
    // The lock covers the copying alone; the returned text is read without it.
    CXrtMutexGuard guard(&m_pathLock);
    std::memcpy(copies[component], m_szComponentPath[component], kPathSize);
    return copies[component];
}

int GlobalCtrlInstance::SetVidcorePath(const char* path) { return SetComponentPath(COMPONENT_VIDCORE, path); }
const char* GlobalCtrlInstance::GetVidcorePath() { return GetComponentPath(COMPONENT_VIDCORE); }
int GlobalCtrlInstance::SetBoxlinkPath(const char* path) { return SetComponentPath(COMPONENT_BOXLINK, path); }
const char* GlobalCtrlInstance::GetBoxlinkPath() { return GetComponentPath(COMPONENT_BOXLINK); }
int GlobalCtrlInstance::SetRemuxlibPath(const char* path) { return SetComponentPath(COMPONENT_REMUXLIB, path); }
const char* GlobalCtrlInstance::GetRemuxlibPath() { return GetComponentPath(COMPONENT_REMUXLIB); }
int GlobalCtrlInstance::SetRelaytapPath(const char* path) { return SetComponentPath(COMPONENT_RELAYTAP, path); }
const char* GlobalCtrlInstance::GetRelaytapPath() { return GetComponentPath(COMPONENT_RELAYTAP); }
int GlobalCtrlInstance::SetFlowguardPath(const char* path) { return SetComponentPath(COMPONENT_FLOWGUARD, path); }
const char* GlobalCtrlInstance::GetFlowguardPath() { return GetComponentPath(COMPONENT_FLOWGUARD); }

void* GlobalCtrlInstance::LoadFromOwnFolder(const char* name)
{
    char folder[PATH_MAX];
    // The 32 extra bytes hold the library name after the longest folder.
    char path[PATH_MAX + 32];
    void* handle = nullptr;
    if (OwnFolder(folder, sizeof folder)) {
        std::snprintf(path, sizeof path, "%s%s", folder, name);
        handle = XRT_LoadLibrary(path);
    }
    if (handle != nullptr) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "GlobalCtrl load [%s] with sdk path success and get handle[%#lx]",
                    name, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "GlobalCtrl load [%s] with sdk path failed and get handle[%#x]",
                    name, 0u);
    }
    return handle;
}

void* GlobalCtrlInstance::LoadComponentLib(uint32_t component)
{
    if (component >= COMPONENT_COUNT) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return nullptr;
    }
    const char* name = kDefaultNames[component];
    char path[kPathSize];
    // Taken out of the per-thread copy, so a later getter call on this thread cannot change the
    // path in use.
    std::memcpy(path, GetComponentPath(component), kPathSize);
    // Only a text with a slash counts as a set path. A bare name such as "other.so" goes on to the
    // default name below.
    if (std::strcmp(path, name) != 0 && std::strchr(path, '/') != nullptr) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "GlobalCtrl need to load [%s] by the set path [%s]", name, path);
        // A set path that fails to load is final: null goes back without trying the other places,
        // so a wrong path shows up instead of being covered by another copy of the library.
        return LoadLibraryWithReason(path);
    }
    void* handle = LoadFromOwnFolder(name);
    if (handle != nullptr) {
        return handle;
    }
    // The last attempt leaves the error number for the caller; a miss in the own folder is not yet
    // a failure.
    return LoadLibraryWithReason(name);
}
