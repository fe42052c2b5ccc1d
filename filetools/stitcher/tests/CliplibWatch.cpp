/*
 * Puts the test program's own functions in front of Cliplib's: the dynamic linker finds these
 * definitions first, and each counts its call in the one object that Watch() returns. The
 * library's function of the same name is looked up at first need, kept in a static and called with
 * the same arguments. Tests steer the exceptions through that object's switches.
 */
#include "CliplibWatch.h"

#include <dlfcn.h>

#include <chrono>

CliplibWatch& Watch()
{
    static CliplibWatch w;
    return w;
}

namespace {
template <typename F>
F Real(const char* name)
{
    // RTLD_NEXT searches after this program; a plain lookup would find the wrapper again and
    // recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {

CLIPLIB_HANDLE CLIPLIB_CreateHandle(void)
{
    ++Watch().createHandle;
    if (Watch().refuseHandles)
        return nullptr;
    static auto real = Real<CLIPLIB_HANDLE (*)()>("CLIPLIB_CreateHandle");
    return real();
}

int32_t CLIPLIB_DestroyHandle(CLIPLIB_HANDLE h)
{
    ++Watch().destroyHandle;
    static auto real = Real<int32_t (*)(CLIPLIB_HANDLE)>("CLIPLIB_DestroyHandle");
    return real(h);
}

int32_t CLIPLIB_ClearMergeList(CLIPLIB_HANDLE h)
{
    ++Watch().clearMergeList;
    static auto real = Real<int32_t (*)(CLIPLIB_HANDLE)>("CLIPLIB_ClearMergeList");
    return real(h);
}

int32_t CLIPLIB_AddToMergeList(CLIPLIB_HANDLE h, const char* path, int32_t start, int32_t end)
{
    ++Watch().addToMergeList;
    static auto real = Real<int32_t (*)(CLIPLIB_HANDLE, const char*, int32_t, int32_t)>("CLIPLIB_AddToMergeList");
    return real(h, path, start, end);
}

int32_t CLIPLIB_MergeFileInList(CLIPLIB_HANDLE h, const char* target)
{
    CliplibWatch& w = Watch();
    w.lastMergeHandle = h;
    {
        // The wait gives up the lock, so Release() can get in, and ends after 30 seconds at the
        // latest. The lock is gone before the real merge starts.
        std::unique_lock<std::mutex> lock(w.mx);
        ++w.mergeEntered;
        w.cv.notify_all();
        if (w.holdMerges)
            w.cv.wait_for(lock, std::chrono::seconds(30), [&] { return w.release; });
    }
    static auto real = Real<int32_t (*)(CLIPLIB_HANDLE, const char*)>("CLIPLIB_MergeFileInList");
    const int32_t r = real(h, target);
    ++w.mergeReturned;
    return r;
}

int32_t CLIPLIB_GetPercent(CLIPLIB_HANDLE h, uint32_t* p)
{
    ++Watch().getPercent;
    static auto real = Real<int32_t (*)(CLIPLIB_HANDLE, uint32_t*)>("CLIPLIB_GetPercent");
    const int32_t r = real(h, p);
    const int shown = Watch().shownPercent;
    // Replaced only after a successful answer, so the window still sees failures.
    if (r == 0 && p && shown >= 0)
        *p = (uint32_t)shown;
    return r;
}

int32_t CLIPLIB_Stop(CLIPLIB_HANDLE h)
{
    ++Watch().stop;
    static auto real = Real<int32_t (*)(CLIPLIB_HANDLE)>("CLIPLIB_Stop");
    return real(h);
}

} // extern "C"
