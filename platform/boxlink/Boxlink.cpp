// The Boxlink stand-in: there is no decode card on this platform. The device
// opens with 0 channels and its device-wide calls succeed; every call that
// needs a channel answers that there is no such channel.
#include "Boxlink.h"

namespace {
const uint32_t kNoChannel = BOXLINK_NO_SUCH_CHANNEL;
}  // namespace

// Reports success so that a caller's start-up sequence goes on to HW_InitDecDevice, where it
// learns that there are no channels.
BOXLINK_API uint32_t HW_InitDirectDraw(uint32_t, uint32_t) { return 0; }
BOXLINK_API uint32_t HW_ReleaseDirectDraw() { return 0; }
// Success with a count of 0 is the answer that tells callers there is nothing to open; a loop over
// the reported channels simply does not run.
BOXLINK_API uint32_t HW_InitDecDevice(uint32_t* channels)
{
    // The count is optional: a null pointer is skipped and the call still succeeds.
    if (channels != nullptr) {
        *channels = 0;
    }
    return 0;
}
BOXLINK_API uint32_t HW_ReleaseDecDevice() { return 0; }
// The index is ignored, since no index can name a channel here.
BOXLINK_API uint32_t HW_ChannelOpen(uint32_t, int32_t* handle)
{
    // Writes -1 as well as returning the error, so the caller's variable does not keep an older
    // handle value.
    if (handle != nullptr) {
        *handle = -1;
    }
    return kNoChannel;
}
BOXLINK_API uint32_t HW_ChannelClose(int32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_OpenStream(int32_t, const char*, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_CloseStream(int32_t) { return kNoChannel; }
// The result is a byte count, not a status, so 0 means that nothing was taken. Returning
// kNoChannel here would read as 3221225477 bytes accepted.
BOXLINK_API uint32_t HW_InputData(int32_t, const char*, uint32_t) { return 0; }
BOXLINK_API uint32_t HW_OpenFile(int32_t, const char*) { return kNoChannel; }
BOXLINK_API uint32_t HW_CloseFile(int32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_OpenStreamEx(int32_t, const char*, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_CloseStreamEx(int32_t) { return kNoChannel; }
// Unlike HW_InputData, this call and the video one answer with a status, so they give the error
// value.
BOXLINK_API uint32_t HW_InputAudioData(int32_t, const char*, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_InputVideoData(int32_t, const char*, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_SetDisplayPara(int32_t, const void*) { return kNoChannel; }
BOXLINK_API uint32_t HW_Play(int32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_Stop(int32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_Pause(int32_t, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_PlaySound(int32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_StopSound(int32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_SetVolume(int32_t, uint32_t) { return kNoChannel; }
// The output pointers are not touched, here and in the other getters below, so callers must check
// the status before they read width, height or any other result.
BOXLINK_API uint32_t HW_GetPictureSize(int32_t, int32_t*, int32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_GetYV12Image(int32_t, char*, uint32_t) { return kNoChannel; }
// This conversion and the JPEG one take no channel handle but are refused too: no file is written,
// and the JPEG buffer and its length stay as they were.
BOXLINK_API uint32_t HW_ConvertToBmpFile(char*, int32_t, int32_t, int32_t, const char*, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t GetJpegImage(char*, int32_t, int32_t, char*, uint32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_GetSpeed(int32_t, int32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_SetSpeed(int32_t, int32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_SetPlayPos(int32_t, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_GetPlayPos(int32_t, uint32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_GetFileTotalFrames(int32_t, uint32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_GetFileTime(int32_t, uint32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_GetCurrentFrameTime(int32_t, uint32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_GetPlayedFrames(int32_t, uint32_t*) { return kNoChannel; }
BOXLINK_API uint32_t HW_SetStreamOpenMode(int32_t, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t SetDecoderAudioOutput(int32_t, uint32_t, uint32_t) { return kNoChannel; }
BOXLINK_API uint32_t HW_SetAudioPreview(int32_t, uint32_t) { return kNoChannel; }
// The callback and its user pointer are not stored, so the callback is never called from here and
// the caller may release the user data at once.
BOXLINK_API uint32_t HW_RegisterDrawFun(int32_t, BOXLINK_DRAW_CALLBACK, void*) { return kNoChannel; }
BOXLINK_API uint32_t HW_StopRegisterDrawFun(int32_t) { return kNoChannel; }
// The three surface calls have no surface to work on and report success without doing anything.
BOXLINK_API uint32_t HW_RefreshSurface() { return 0; }
BOXLINK_API uint32_t HW_RestoreSurface() { return 0; }
BOXLINK_API uint32_t HW_ClearSurface() { return 0; }
// Takes a card index instead of a handle, but is refused like the channel calls.
BOXLINK_API uint32_t HW_ResetDsp(uint32_t) { return kNoChannel; }
// Not tied to a channel: the card's dead-lock message is only kept.
BOXLINK_API uint32_t HW_SetDspDeadlockMsg(uint32_t, uint32_t) { return 0; }
BOXLINK_API uint32_t HW_GetDeviceSerialNo(int32_t, uint32_t*) { return kNoChannel; }
