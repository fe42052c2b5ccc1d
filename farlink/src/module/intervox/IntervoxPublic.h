// Intervox bound by name at run time (component 5): the 18 functions the
// intercom interface calls, and the reference-counted load of the library.
// Farlink never links libIntervox.so.
#pragma once

#include <atomic>
#include <cstdint>

#include "Intervox.h"

#define INTERVOX_FUNC_NAMES(X)                                                                                  \
    X(INTERVOX_GetSoundCardNum) X(INTERVOX_GetOneSoundCardInfo) X(INTERVOX_RegisterOutputDataCallBack)          \
    X(INTERVOX_RegisterCaptureDataCallBack) X(INTERVOX_CreateCaptureHandle) X(INTERVOX_CreatePlayHandle)         \
    X(INTERVOX_OpenStream) X(INTERVOX_InputStreamData) X(INTERVOX_StartCapture) X(INTERVOX_StopCapture)          \
    X(INTERVOX_ReleaseCaptureHandle) X(INTERVOX_StartPlay) X(INTERVOX_StopPlay) X(INTERVOX_SetVolume)            \
    X(INTERVOX_GetVolume) X(INTERVOX_ReleasePlayHandle) X(INTERVOX_RegisterDecodeDataCallBack)                   \
    X(INTERVOX_GetLastError)

enum IntervoxFuncIndex {
#define INTERVOX_FUNC_INDEX(name) IVF_##name,
    INTERVOX_FUNC_NAMES(INTERVOX_FUNC_INDEX)
#undef INTERVOX_FUNC_INDEX
        INTERVOX_FUNC_COUNT
};
static_assert(INTERVOX_FUNC_COUNT == 18, "18 Intervox entry points");

// Null entries while Intervox is not loaded; read without the binding lock by
// interfaces that hold a reference.
struct INTERVOX_FUNCS {
    std::atomic<void*> entries[INTERVOX_FUNC_COUNT];
};
static_assert(sizeof(INTERVOX_FUNCS) == 18 * sizeof(void*), "one pointer per entry");

INTERVOX_FUNCS* GetIntervoxFuncs();
const char* IntervoxFuncName(int index);
// -1 for a null handle or when one of the 18 names is missing (the table is
// then left null); else 0 with every entry bound.
int LoadIntervoxFuncs(void** libraryHandle);
// 0 when Intervox is loaded and one reference was taken; -1 otherwise (no last error).
int IntervoxLoadLib();
// Drops one reference; at 0 the table is nulled and, 100 ms later, the
// library freed. Always 0.
int IntervoxUnloadLib();
int32_t IntervoxRefCount();

// The bound entry of an Intervox function, typed as Intervox.h declares it.
#define INTERVOX_FN(name) \
    (reinterpret_cast<decltype(&::name)>(GetIntervoxFuncs()->entries[IVF_##name].load(std::memory_order_acquire)))
