// Boxlink bound by name at run time (component 1): the 45 HW_ functions and
// the reference-counted load, as for Vidcore.
#pragma once

#include <atomic>
#include <cstdint>

#include "Boxlink.h"

// The single list behind the names, the indexes and the table size. A new function goes in here
// once, spelled exactly as Boxlink.h declares it, because HARD_FN takes its type from that
// declaration.
#define HARD_PLAYER_FUNC_NAMES(X)                                                                                   \
    X(HW_InitDirectDraw) X(HW_ReleaseDirectDraw) X(HW_InitDecDevice) X(HW_ReleaseDecDevice) X(HW_ChannelOpen)      \
    X(HW_ChannelClose) X(HW_OpenStream) X(HW_CloseStream) X(HW_InputData) X(HW_OpenFile) X(HW_CloseFile)           \
    X(HW_OpenStreamEx) X(HW_CloseStreamEx) X(HW_InputAudioData) X(HW_InputVideoData) X(HW_SetDisplayPara)          \
    X(HW_Play) X(HW_Stop) X(HW_Pause) X(HW_PlaySound) X(HW_StopSound) X(HW_SetVolume) X(HW_GetPictureSize)         \
    X(HW_GetYV12Image) X(HW_ConvertToBmpFile) X(GetJpegImage) X(HW_GetSpeed) X(HW_SetSpeed) X(HW_SetPlayPos)       \
    X(HW_GetPlayPos) X(HW_GetFileTotalFrames) X(HW_GetFileTime) X(HW_GetCurrentFrameTime) X(HW_GetPlayedFrames)    \
    X(HW_SetStreamOpenMode) X(SetDecoderAudioOutput) X(HW_SetAudioPreview) X(HW_RegisterDrawFun)                  \
    X(HW_StopRegisterDrawFun) X(HW_RefreshSurface) X(HW_RestoreSurface) X(HW_ClearSurface) X(HW_ResetDsp)         \
    X(HW_SetDspDeadlockMsg) X(HW_GetDeviceSerialNo)

// Each name becomes its position in the list: HPF_HW_InitDirectDraw is 0 and
// HPF_HW_ReleaseDirectDraw is 1. The count comes last and so equals the number of names.
enum HardPlayerFuncIndex {
#define HARD_PLAYER_FUNC_INDEX(name) HPF_##name,
    HARD_PLAYER_FUNC_NAMES(HARD_PLAYER_FUNC_INDEX)
#undef HARD_PLAYER_FUNC_INDEX
        HARD_PLAYER_FUNC_COUNT
};
static_assert(HARD_PLAYER_FUNC_COUNT == 45, "45 Boxlink entry points");

struct HARD_PLAYER_FUNCS {
    std::atomic<void*> entries[HARD_PLAYER_FUNC_COUNT];
};
// Fails the build if an atomic pointer takes more room than a plain one.
static_assert(sizeof(HARD_PLAYER_FUNCS) == 45 * sizeof(void*), "one pointer per entry");

HARD_PLAYER_FUNCS* GetHardPlayerFuncs();
const char* HardPlayerFuncName(int index);
int LoadHardPlayerFuncs(void** libraryHandle);
int HardPlayerLoadLib();
int HardPlayerUnloadLib();
int32_t HardPlayerRefCount();

// Null while the entry is not filled, so test the result before calling it. decltype only reads
// the declared type and does not evaluate the name, so no link-time reference to Boxlink arises.
#define HARD_FN(name) \
    (reinterpret_cast<decltype(&::name)>(GetHardPlayerFuncs()->entries[HPF_##name].load(std::memory_order_acquire)))
