// Boxlink: the decode-card library's C functions as Farlink calls them. A
// status of 0 is success; any other value is the card's own error. This
// platform has no decode card: the stand-in reports none (Boxlink.cpp).
#pragma once

#include <cstdint>

#define BOXLINK_API extern "C" __attribute__((visibility("default")))

// The stand-in's answer to every call that needs a channel.
#define BOXLINK_NO_SUCH_CHANNEL 0xC0000005u

// The drawing callback on a card channel's output: channel handle, surface, user value.
typedef void (*BOXLINK_DRAW_CALLBACK)(int32_t handle, void* surface, void* user);

BOXLINK_API uint32_t HW_InitDirectDraw(uint32_t first, uint32_t second);
BOXLINK_API uint32_t HW_ReleaseDirectDraw();
BOXLINK_API uint32_t HW_InitDecDevice(uint32_t* channels);
BOXLINK_API uint32_t HW_ReleaseDecDevice();
BOXLINK_API uint32_t HW_ChannelOpen(uint32_t index, int32_t* handle);
BOXLINK_API uint32_t HW_ChannelClose(int32_t handle);
BOXLINK_API uint32_t HW_OpenStream(int32_t handle, const char* header, uint32_t length);
BOXLINK_API uint32_t HW_CloseStream(int32_t handle);
// The number of bytes the card took; 0 when it took none.
BOXLINK_API uint32_t HW_InputData(int32_t handle, const char* data, uint32_t length);
BOXLINK_API uint32_t HW_OpenFile(int32_t handle, const char* fileName);
BOXLINK_API uint32_t HW_CloseFile(int32_t handle);
BOXLINK_API uint32_t HW_OpenStreamEx(int32_t handle, const char* header, uint32_t length);
BOXLINK_API uint32_t HW_CloseStreamEx(int32_t handle);
BOXLINK_API uint32_t HW_InputAudioData(int32_t handle, const char* data, uint32_t length);
BOXLINK_API uint32_t HW_InputVideoData(int32_t handle, const char* data, uint32_t length);
// The display block: seven 32-bit words.
BOXLINK_API uint32_t HW_SetDisplayPara(int32_t handle, const void* block);
BOXLINK_API uint32_t HW_Play(int32_t handle);
BOXLINK_API uint32_t HW_Stop(int32_t handle);
BOXLINK_API uint32_t HW_Pause(int32_t handle, uint32_t pause);
BOXLINK_API uint32_t HW_PlaySound(int32_t handle);
BOXLINK_API uint32_t HW_StopSound(int32_t handle);
BOXLINK_API uint32_t HW_SetVolume(int32_t handle, uint32_t volume);
BOXLINK_API uint32_t HW_GetPictureSize(int32_t handle, int32_t* width, int32_t* height);
BOXLINK_API uint32_t HW_GetYV12Image(int32_t handle, char* buffer, uint32_t size);
BOXLINK_API uint32_t HW_ConvertToBmpFile(char* buffer, int32_t size, int32_t width, int32_t height,
                                         const char* fileName, uint32_t reserved);
BOXLINK_API uint32_t GetJpegImage(char* yv12, int32_t width, int32_t height, char* jpeg, uint32_t* jpegLength);
BOXLINK_API uint32_t HW_GetSpeed(int32_t handle, int32_t* speed);
BOXLINK_API uint32_t HW_SetSpeed(int32_t handle, int32_t speed);
// Positions in whole per cent.
BOXLINK_API uint32_t HW_SetPlayPos(int32_t handle, uint32_t percent);
BOXLINK_API uint32_t HW_GetPlayPos(int32_t handle, uint32_t* percent);
BOXLINK_API uint32_t HW_GetFileTotalFrames(int32_t handle, uint32_t* frames);
BOXLINK_API uint32_t HW_GetFileTime(int32_t handle, uint32_t* seconds);
BOXLINK_API uint32_t HW_GetCurrentFrameTime(int32_t handle, uint32_t* time);
BOXLINK_API uint32_t HW_GetPlayedFrames(int32_t handle, uint32_t* frames);
BOXLINK_API uint32_t HW_SetStreamOpenMode(int32_t handle, uint32_t mode);
BOXLINK_API uint32_t SetDecoderAudioOutput(int32_t handle, uint32_t enable, uint32_t output);
BOXLINK_API uint32_t HW_SetAudioPreview(int32_t handle, uint32_t enable);
BOXLINK_API uint32_t HW_RegisterDrawFun(int32_t handle, BOXLINK_DRAW_CALLBACK fn, void* user);
BOXLINK_API uint32_t HW_StopRegisterDrawFun(int32_t handle);
BOXLINK_API uint32_t HW_RefreshSurface();
BOXLINK_API uint32_t HW_RestoreSurface();
BOXLINK_API uint32_t HW_ClearSurface();
BOXLINK_API uint32_t HW_ResetDsp(uint32_t index);
BOXLINK_API uint32_t HW_SetDspDeadlockMsg(uint32_t first, uint32_t second);
BOXLINK_API uint32_t HW_GetDeviceSerialNo(int32_t handle, uint32_t* serial);
