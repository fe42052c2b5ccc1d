// The handle API of Vidcore: one engine handle per player. Every function
// returns 0 for success or one of the engine's codes (0x80000001 invalid
// handle, 0x80000004 not supported, 0x80000005 not allowed in this state,
// 0x80000008 bad argument, 0x8000000d missing module, ...).
#pragma once
#include <cstdint>

#include "handle/QdRecords.h"
#include "source/StreamInfo.h"

#define QD_API extern "C" __attribute__((visibility("default")))

typedef void* QD_HANDLE;

// Records that the modules filling them define.
struct tagFECParam;
struct _VCX_VIE_DYNPARAM_;
struct QD_CROP_PIC_INFO;

// Second argument of QD_CreateHandle: 0 managed (own lock, registry), any
// other value a plain handle whose caller serialises its calls.
typedef enum _THREAD_STATUS_ { QD_HANDLE_MANAGED = 0, QD_HANDLE_PLAIN = 1 } THREAD_STATUS;

typedef enum _QD_POS_TYPE_ { QD_POS_FRACTION = 0, QD_POS_TIME = 1, QD_POS_FRAME = 2 } QD_POS_TYPE;

typedef enum _QD_BUFFER_ {
    QD_BUFFER_SOURCE = 0,        // source input buffer, bytes
    QD_BUFFER_SOURCE_VALUE = 1,  // read only
    QD_BUFFER_VIDEO = 2,         // video display queue, frames
    QD_BUFFER_VIDEO_FILLED = 3,  // read only
    QD_BUFFER_AUDIO = 4,         // audio queue, frames
    QD_BUFFER_AUDIO_FILLED = 5,  // read only
} QD_BUFFER;

typedef enum _QD_TIMER_ { QD_TIMER_MULTIMEDIA = 1, QD_TIMER_WAITABLE = 2 } QD_TIMER;

// Kind 2 is the audio stream: value 1 skips it (sound off), 0 plays it.
typedef enum _QD_SKIP_TYPE_ {
    QD_SKIP_NONE = 0,
    QD_SKIP_VIDEO = 1,
    QD_SKIP_AUDIO = 2,
    QD_SKIP_PRIVATE = 3,
    QD_SKIP_RESYNC_KEY = 5,
} QD_SKIP_TYPE;

typedef enum _QD_DECODE_TYPE_ {
    QD_DECODE_ALL = 0,
    QD_DECODE_NONE = 1,
    QD_DECODE_VIDEO_ALL = 2,
    QD_DECODE_VIDEO_OFF = 3,
    QD_DECODE_AUDIO_ON = 4,
    QD_DECODE_AUDIO_OFF = 5,
    QD_DECODE_KEY_ONLY = 6,
    QD_DECODE_SKIP_B1 = 7,
    QD_DECODE_SKIP_B2 = 8,
    QD_DECODE_WAIT_KEY = 9,
    QD_DECODE_NO_WAIT_KEY = 10,
    QD_DECODE_AUDIO_CB_ONLY = 11,
    QD_DECODE_AUDIO_DOWNSTREAM = 12,
    QD_DECODE_WATERMARK_ON = 13,
    QD_DECODE_WATERMARK_OFF = 14,
} QD_DECODE_TYPE;

typedef enum _QD_PICTURE_ { QD_PICTURE_BMP = 0, QD_PICTURE_JPEG = 1 } QD_PICTURE;

// Kinds 0..3 colour values (0..128, default 64), 4 a value for all regions,
// 5..7 the display options of QD_SetDisplayType.
typedef enum _QD_VIDEO_EFFECT_ {
    QD_EFFECT_0 = 0,
    QD_EFFECT_1 = 1,
    QD_EFFECT_2 = 2,
    QD_EFFECT_3 = 3,
    QD_EFFECT_ALL_REGIONS = 4,
    QD_EFFECT_DISPLAY_5 = 5,
    QD_EFFECT_DISPLAY_6 = 6,
    QD_EFFECT_DISPLAY_7 = 7,
} QD_VIDEO_EFFECT;

typedef enum _VIDEO_ENGINE_ { QD_VIDEO_ENGINE_1 = 1, QD_VIDEO_ENGINE_2 = 2 } VIDEO_ENGINE;
typedef enum _AUDIO_ENGINE_ {
    QD_AUDIO_ENGINE_1 = 1,
    QD_AUDIO_ENGINE_2 = 2,
    QD_AUDIO_ENGINE_3 = 3,
    QD_AUDIO_ENGINE_4 = 4,
} AUDIO_ENGINE;

enum : uint32_t { QD_SDK_VERSION = 0x0702001E };

// Handle life.
QD_API uint32_t QD_CreateHandle(QD_HANDLE* handle, THREAD_STATUS status, int32_t value);
QD_API uint32_t QD_DestroyHandle(QD_HANDLE handle);

// Back-ends, timer, buffers and stream mode.
QD_API uint32_t QD_SetVideoEngine(QD_HANDLE handle, VIDEO_ENGINE engine);
QD_API uint32_t QD_GetVideoEngine(QD_HANDLE handle, VIDEO_ENGINE* engine);
QD_API uint32_t QD_SetAudioEngine(QD_HANDLE handle, AUDIO_ENGINE engine);
QD_API uint32_t QD_GetAudioEngine(QD_HANDLE handle, AUDIO_ENGINE* engine);
QD_API uint32_t QD_SetTimerType(QD_HANDLE handle, QD_TIMER type);
QD_API uint32_t QD_GetTimerType(QD_HANDLE handle, QD_TIMER* type);
QD_API uint32_t QD_SetBufferValue(QD_HANDLE handle, QD_BUFFER kind, uint32_t value, uint32_t index);
QD_API uint32_t QD_GetBufferValue(QD_HANDLE handle, QD_BUFFER kind, uint32_t* value, uint32_t index);
QD_API uint32_t QD_ResetBuffer(QD_HANDLE handle, QD_BUFFER kind, uint32_t index);
QD_API uint32_t QD_OpenURL(QD_HANDLE handle, const char* url);
QD_API uint32_t QD_SetStreamMode(QD_HANDLE handle, QD_STREAM_PARA* para);
QD_API uint32_t QD_GetStreamMode(QD_HANDLE handle, QD_STREAM_PARA* para);

// Windows and stepping.
QD_API uint32_t QD_SetVideoWindow(QD_HANDLE handle, HWND window, uint32_t region, uint32_t index);
QD_API uint32_t QD_SetVideoDisplayRegion(QD_HANDLE handle, const QD_RECT* rect, uint32_t region, uint32_t index);
QD_API uint32_t QD_FrameForward(QD_HANDLE handle);
QD_API uint32_t QD_FrameBackward(QD_HANDLE handle);
QD_API uint32_t QD_GetMediaInfo(QD_HANDLE handle, QD_MEDIA_INFO* info);

// Sound.
QD_API uint32_t QD_SetVolume(QD_HANDLE handle, uint16_t volume);
QD_API uint32_t QD_AdjustWaveAudio(QD_HANDLE handle, int32_t value);
QD_API uint32_t QD_GetVolume(QD_HANDLE handle, uint16_t* volume);

// Opening and input. A stream record of type 1 with no bytes and length -1
// marks the end of a pushed stream.
QD_API uint32_t QD_OpenFile(QD_HANDLE handle, const char* path);
QD_API uint32_t QD_OpenStream(QD_HANDLE handle, QD_STREAM_DATA* header);
QD_API uint32_t QD_OpenStreamAdvanced(QD_HANDLE handle, int32_t kind, VCX_SESSION_INFO* session);
QD_API uint32_t QD_InputData(QD_HANDLE handle, QD_STREAM_DATA* data, uint32_t index);

// Play control.
QD_API uint32_t QD_Play(QD_HANDLE handle);
QD_API uint32_t QD_Stop(QD_HANDLE handle);
QD_API uint32_t QD_Close(QD_HANDLE handle);
QD_API uint32_t QD_Pause(QD_HANDLE handle, uint32_t pause);
QD_API uint32_t QD_SetPlaySpeed(QD_HANDLE handle, int32_t speed);
QD_API uint32_t QD_GetPlaySpeed(QD_HANDLE handle, int32_t* speed);
QD_API uint32_t QD_SetPlayPosition(QD_HANDLE handle, QD_POS_TYPE kind, QD_POS_INFO pos);
QD_API uint32_t QD_GetPlayPosition(QD_HANDLE handle, QD_POS_TYPE kind, QD_POS_INFO* pos);
QD_API uint32_t QD_GetCurrentFrameInfo(QD_HANDLE handle, QD_FRAME_INFO* info, uint32_t index);
QD_API uint32_t QD_SetSkipType(QD_HANDLE handle, QD_SKIP_TYPE kind, uint32_t value);
QD_API uint32_t QD_SetDecodeType(QD_HANDLE handle, QD_DECODE_TYPE type, uint32_t pin);

// Pictures. The request records are those of the video display.
QD_API uint32_t QD_GetPictureData(QD_HANDLE handle, QD_PICTURE format, int32_t quality, uint8_t* buffer,
                                  uint32_t* size, intptr_t unused, uint32_t index);
QD_API uint32_t QD_GetPictureFile(QD_HANDLE handle, QD_PICTURE format, int32_t quality, const char* path,
                                  intptr_t unused, uint32_t index);
QD_API uint32_t QD_SetDecryptKey(QD_HANDLE handle, QD_DECRYPT_KEY* key, uint32_t index);

// Callbacks. Those typed QD_CALLBACK are called with the signature their
// producer (the video display, the splitter) gives them.
QD_API uint32_t QD_RegisterFileIndexCB(QD_HANDLE handle, QD_FILE_INDEX_CB cb, void* user);
QD_API uint32_t QD_RegisterPlayEndCB(QD_HANDLE handle, QD_PLAY_END_CB cb, void* user);
QD_API uint32_t QD_RegisterDecodeCB(QD_HANDLE handle, QD_DECODE_CB cb, void* user, uint32_t pin);
QD_API uint32_t QD_RegisterDisplayCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, int32_t option, uint32_t index);
QD_API uint32_t QD_RegisterWatermarkCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, uint32_t index);
QD_API uint32_t QD_RegisterEncryptTypeCB(QD_HANDLE handle, uint32_t kind, QD_ENCRYPT_TYPE_CB cb, void* user,
                                         uint32_t index);
QD_API uint32_t QD_RegisterDrawCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, int32_t region, uint32_t index);
QD_API uint32_t QD_RegisterIVSDrawFunCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, int32_t option,
                                        uint32_t index);

// Picture settings and display.
QD_API uint32_t QD_SetVideoEffect(QD_HANDLE handle, QD_VIDEO_EFFECT kind, int32_t value, uint32_t region,
                                  uint32_t index);
QD_API uint32_t QD_GetVideoEffect(QD_HANDLE handle, QD_VIDEO_EFFECT kind, int32_t* value, uint32_t region,
                                  uint32_t index);
QD_API uint32_t QD_SetDisplayMode(QD_HANDLE handle, uint32_t mode);
QD_API uint32_t QD_RegisterVideoDimensionCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, uint32_t index);
QD_API uint32_t QD_BackPlay(QD_HANDLE handle);
QD_API uint32_t QD_GetSystemTime(QD_HANDLE handle, QD_SYSTEM_TIME* time);

// File index export and import, post-processing (these four take no lock:
// their caller serialises them).
QD_API uint32_t QD_GetRefValue(QD_HANDLE handle, uint8_t* buffer, uint32_t* length);
QD_API uint32_t QD_SetRefValue(QD_HANDLE handle, const uint8_t* buffer, uint32_t length);
QD_API uint32_t QD_SetVideoPostProcess(QD_HANDLE handle, uint32_t kind, uint32_t value);
QD_API uint32_t QD_GetVideoPostProcess(QD_HANDLE handle, uint32_t kind, uint32_t* value);

// Synchronised playback, refresh, version, key frames.
QD_API uint32_t QD_SetSyncGroup(QD_HANDLE handle, uint32_t group);
QD_API uint32_t QD_SetSyncStartTime(QD_HANDLE handle, QD_SYSTEM_TIME* time);
QD_API uint32_t QD_RefreshPlay(QD_HANDLE handle, uint32_t region);
QD_API uint32_t QD_GetSdkVersion(void);
QD_API uint32_t QD_GetKeyFramePos(QD_HANDLE handle, QD_POS_TYPE kind, uint32_t value, QD_FRAME_POS* pos,
                                  uint32_t index);
QD_API uint32_t QD_GetNextKeyFramePos(QD_HANDLE handle, QD_POS_TYPE kind, uint32_t value, QD_FRAME_POS* pos,
                                      uint32_t index);
QD_API uint32_t QD_SetDisplayType(QD_HANDLE handle, uint32_t flags);
QD_API uint32_t QD_GetDisplayType(QD_HANDLE handle, uint32_t* flags);
QD_API uint32_t QD_SetRotateAngle(QD_HANDLE handle, uint32_t region, int32_t angle);

// Fisheye correction.
QD_API uint32_t QD_FEC_Enable(QD_HANDLE handle);
QD_API uint32_t QD_FEC_Disable(QD_HANDLE handle);
QD_API uint32_t QD_FEC_GetPort(QD_HANDLE handle, int32_t placeType, int32_t correctType, int32_t* subPort);
QD_API uint32_t QD_FEC_DelPort(QD_HANDLE handle, int32_t subPort);
QD_API uint32_t QD_FEC_SetParam(QD_HANDLE handle, int32_t subPort, tagFECParam* param);
QD_API uint32_t QD_FEC_GetParam(QD_HANDLE handle, int32_t subPort, tagFECParam* param);
QD_API uint32_t QD_FEC_SetWnd(QD_HANDLE handle, int32_t subPort, HWND window);
QD_API uint32_t QD_FEC_SetCallBack(QD_HANDLE handle, int32_t subPort, QD_CALLBACK cb, void* user);
// Fisheye view geometry: points are fractions of the picture.
QD_API uint32_t QD_FEC_PTZ2Window(QD_HANDLE handle, int32_t subPort, PTZParam start, PTZParam from, PTZParam to,
                                  float* x, float* y);
QD_API uint32_t QD_FEC_Scan(QD_HANDLE handle, int32_t subPort, float step, float* x, float* y, int32_t placeType);
// A drag in the window of `targetPort` (the PTZ view itself, a panorama or
// the fisheye view) moving the PTZ view `subPort`.
QD_API uint32_t QD_FEC_PTZ2WindowEx(QD_HANDLE handle, int32_t subPort, int32_t targetPort, PTZParam start,
                                    PTZParam from, PTZParam to, float* x, float* y);
// The PTZ view whose outline holds a point of the panorama or fisheye view.
QD_API uint32_t QD_FEC_GetCurrentPTZPort(QD_HANDLE handle, float x, float y, int32_t* subPort);
QD_API uint32_t QD_FEC_SetCurrentPTZPort(QD_HANDLE handle, int32_t subPort);
// 0 no outlines, 1 the current PTZ view's, 2 all of them.
QD_API uint32_t QD_FEC_SetPTZOutLineShowMode(QD_HANDLE handle, int32_t mode);
// format 1 BMP, 0 JPEG.
QD_API uint32_t QD_FEC_Capture(QD_HANDLE handle, int32_t subPort, int32_t format, const char* path);

// Image enhancement.
QD_API uint32_t QD_VIE_SetModuConfig(QD_HANDLE handle, int32_t bits, int32_t enable);
QD_API uint32_t QD_VIE_SetRegion(QD_HANDLE handle, int32_t region, const QD_RECT* rect);
QD_API uint32_t QD_VIE_GetModuConfig(QD_HANDLE handle, int32_t* bits);
QD_API uint32_t QD_VIE_SetParaConfig(QD_HANDLE handle, _VCX_VIE_DYNPARAM_* param);
QD_API uint32_t QD_VIE_GetParaConfig(QD_HANDLE handle, _VCX_VIE_DYNPARAM_* param);

// Motion flow, crop pictures, private-data rendering, pre-recording.
QD_API uint32_t QD_MotionFlow(QD_HANDLE handle, uint32_t mode);
QD_API uint32_t QD_GetCropPictureData(QD_HANDLE handle, QD_PICTURE format, int32_t quality, QD_CROP_PIC_INFO* info);
QD_API uint32_t QD_RenderPrivateData(QD_HANDLE handle, int32_t kind, int32_t enable);
QD_API uint32_t QD_SetPreRecordFlag(QD_HANDLE handle, uint32_t enable);
QD_API uint32_t QD_RegisterPreRecordCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, uint32_t index);
