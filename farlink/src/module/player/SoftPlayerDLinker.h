// Vidcore bound by name at run time: the 71 port functions the soft player
// calls, looked up exactly as spelled, and the reference-counted load of the
// library (component 0). Farlink never links libvidcore.so.
#pragma once

#include <atomic>
#include <cstdint>

#include "VcxApi.h"

#define SOFT_PLAYER_FUNC_NAMES(X)                                                                                   \
    X(Vcx_GetCaps) X(Vcx_OpenFile) X(Vcx_CloseFile) X(Vcx_Play) X(Vcx_Stop) X(Vcx_Pause) X(Vcx_Fast) X(Vcx_Slow)     \
    X(Vcx_OneByOne) X(Vcx_SetPlayPos) X(Vcx_GetPlayPos) X(Vcx_SetVolume) X(Vcx_StopSound) X(Vcx_PlaySound)          \
    X(Vcx_PlaySoundShare) X(Vcx_StopSoundShare) X(Vcx_OpenStream) X(Vcx_OpenStreamEx) X(Vcx_InputData)              \
    X(Vcx_CloseStream) X(Vcx_CloseStreamEx) X(Vcx_InputAudioData) X(Vcx_InputVideoData) X(Vcx_GetFileTime)         \
    X(Vcx_GetPlayedTime) X(Vcx_GetPlayedFrames) X(Vcx_GetPort) X(Vcx_FreePort) X(Vcx_SetStreamOpenMode)             \
    X(Vcx_RefreshPlay) X(Vcx_SetDisplayBuf) X(Vcx_GetDisplayBuf) X(Vcx_ThrowBFrameNum) X(Vcx_GetVolume)             \
    X(Vcx_CheckDiscontinuousFrameNum) X(Vcx_SetDecodeFrameType) X(Vcx_SyncToAudio) X(Vcx_GetSourceBufferRemain)     \
    X(Vcx_ResetSourceBuffer) X(Vcx_ResetBuffer) X(Vcx_GetFileTotalFrames) X(Vcx_SetFileEndCallback)                 \
    X(Vcx_ConvertToBmpFile) X(Vcx_ConvertToJpegFile) X(Vcx_OneByOneBack) X(Vcx_SetDecCallBack)                     \
    X(Vcx_SetDisplayCallBack) X(Vcx_SetOverlayMode) X(Vcx_GetSpecialData) X(Vcx_GetPictureSize)                     \
    X(Vcx_RigisterDrawFun) X(Vcx_GetLastError) X(Vcx_InitDDrawDevice) X(Vcx_ReleaseDDrawDevice)                     \
    X(Vcx_GetDDrawDeviceTotalNums) X(Vcx_SetDDrawDevice) X(Vcx_GetBMP) X(Vcx_GetJPEG) X(Vcx_SetSecretKey)          \
    X(Vcx_ReversePlay) X(Vcx_GetSystemTime) X(Vcx_SetPlayedTimeEx) X(Vcx_GetSdkVersion) X(Vcx_FEC_Enable)           \
    X(Vcx_FEC_Disable) X(Vcx_FEC_GetPort) X(Vcx_FEC_DelPort) X(Vcx_FEC_SetParam) X(Vcx_FEC_GetParam)               \
    X(Vcx_FEC_SetWnd) X(Vcx_FEC_SetCallBack)

enum SoftPlayerFuncIndex {
#define SOFT_PLAYER_FUNC_INDEX(name) SPF_##name,
    SOFT_PLAYER_FUNC_NAMES(SOFT_PLAYER_FUNC_INDEX)
#undef SOFT_PLAYER_FUNC_INDEX
        SOFT_PLAYER_FUNC_COUNT
};
static_assert(SOFT_PLAYER_FUNC_COUNT == 71, "71 Vidcore entry points");

// Null entries while Vidcore is not loaded. Players read them without the
// binding lock while they hold a reference; the entries are atomic words.
struct SOFT_PLAYER_FUNCS {
    std::atomic<void*> entries[SOFT_PLAYER_FUNC_COUNT];
};
static_assert(sizeof(SOFT_PLAYER_FUNCS) == 71 * sizeof(void*), "one pointer per entry");

SOFT_PLAYER_FUNCS* GetSoftPlayerFuncs();
const char* SoftPlayerFuncName(int index);
// -1 when the handle is null; else every entry looked up (null when missing) and 0.
int LoadSoftPlayerFuncs(void** libraryHandle);
// 0 when Vidcore is loaded and one reference was taken; -1 otherwise (no last error).
int SoftPlayerLoadLib();
// Drops one reference; at 0 the table is nulled and the library freed. Always 0.
int SoftPlayerUnloadLib();
int32_t SoftPlayerRefCount();

// The entry of a Vidcore function, typed as VcxApi.h declares it.
#define SOFT_FN(name) \
    (reinterpret_cast<decltype(&::name)>(GetSoftPlayerFuncs()->entries[SPF_##name].load(std::memory_order_acquire)))
