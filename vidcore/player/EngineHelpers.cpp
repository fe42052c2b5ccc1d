#include "player/EngineHelpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <string>

const char kEngineFileName[] = "libvidcore.so";

int LoadSiblingLibraryAt(void** holder, const char* fileName, const char* enginePath)
{
    if (!holder || !fileName || !*fileName || !enginePath)
        return 0;
    if (*holder)
        return 1;
    // Only the file-name part names the engine: a folder that happens to
    // contain the same text is left alone.
    std::string path(enginePath);
    const size_t slash = path.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    if (path.compare(nameAt, std::string::npos, kEngineFileName) != 0)
        return 0;
    if (std::strchr(fileName, '/'))
        return 0;
    path.replace(nameAt, std::string::npos, fileName);
    if (path.size() >= PATH_MAX)
        return 0;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return 0;
    *holder = module;
    return 1;
}

int LoadSiblingLibrary(void** holder, const char* fileName)
{
    if (holder && *holder)
        return 1;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&LoadSiblingLibrary), &info) || !info.dli_fname)
        return 0;
    char real[PATH_MAX];
    const char* enginePath = realpath(info.dli_fname, real) ? real : info.dli_fname;
    return LoadSiblingLibraryAt(holder, fileName, enginePath);
}

int FreeSiblingLibrary(void* module)
{
    if (module)
        dlclose(module);
    return 1;
}

void DebugTrace(const char* format, ...)
{
    static const bool enabled = std::getenv("VIDCORE_TRACE") != nullptr;
    if (!enabled || !format)
        return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}
