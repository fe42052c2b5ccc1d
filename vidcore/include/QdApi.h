/* The handle API of Vidcore: one engine handle per player, beneath the port
 * API of VcxApi.h.
 *
 * Rules common to all functions unless a comment says otherwise:
 * - Every function returns QD_OK (0) for success or one of the codes of
 *   QdErrors.h; no function keeps a last error. An invalid handle (null, or no
 *   live player) gives QD_ERR_HANDLE, a null pointer the function needs
 *   QD_ERR_PARAM, a module the call needs and the player lacks
 *   QD_ERR_NO_OBJECT, a call the player's state refuses (most before an open)
 *   QD_ERR_STATE.
 * - Any thread may call. A managed handle (QD_HANDLE_MANAGED) serialises its
 *   calls with its own recursive lock; a plain handle has none and its caller
 *   serialises the calls.
 * - `index` and `pin` arguments name a stream or region of the player (0 for
 *   the first); callbacks come on the engine's threads, as each registration
 *   says, with the records they point to valid only during the call.
 * - Pointers handed in stay the caller's; records handed out point into
 *   memory the engine owns, valid while the input stays open. */
#ifndef QD_API_H
#define QD_API_H
#include <stdint.h>

#include "QdErrors.h"
#include "QdMediaInfo.h"
#include "QdRecords.h"
#include "FisheyeTypes.h"

#define QD_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void* QD_HANDLE;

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
    QD_BUFFER_AUDIO_FILLED = 5   // read only
} QD_BUFFER;

typedef enum _QD_TIMER_ { QD_TIMER_MULTIMEDIA = 1, QD_TIMER_WAITABLE = 2 } QD_TIMER;

// Kind 2 is the audio stream: value 1 skips it (sound off), 0 plays it.
typedef enum _QD_SKIP_TYPE_ {
    QD_SKIP_NONE = 0,
    QD_SKIP_VIDEO = 1,
    QD_SKIP_AUDIO = 2,
    QD_SKIP_PRIVATE = 3,
    QD_SKIP_RESYNC_KEY = 5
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

// The engine version 7.2.0.30, one number per byte from bit 31.
#define QD_SDK_VERSION 0x0702001Eu


/* ---- Handle life ---- */

// Makes an engine handle and writes it to *handle (null on failure). status
// QD_HANDLE_MANAGED gives it its own lock; `value` is the player's identity in
// synchronised playback (the port API passes its port). QD_ERR_PARAM for a
// null out pointer, QD_ERR_HANDLE when it cannot be made.
QD_API uint32_t QD_CreateHandle(QD_HANDLE* handle, THREAD_STATUS status, int32_t value);
// Closes and deletes a plain handle at once; a managed one is deleted by the
// next managed QD_CreateHandle and must not be used meanwhile.
QD_API uint32_t QD_DestroyHandle(QD_HANDLE handle);

/* ---- Back-ends, timer, buffers and stream mode ---- */

// Chooses the video back-end (both give the Glaze display); QD_ERR_STATE once
// the video display exists.
QD_API uint32_t QD_SetVideoEngine(QD_HANDLE handle, VIDEO_ENGINE engine);
// Writes the video back-end choice.
QD_API uint32_t QD_GetVideoEngine(QD_HANDLE handle, VIDEO_ENGINE* engine);
// Chooses the sound back-end; QD_ERR_STATE once the sound output exists.
QD_API uint32_t QD_SetAudioEngine(QD_HANDLE handle, AUDIO_ENGINE engine);
// Writes the sound back-end choice.
QD_API uint32_t QD_GetAudioEngine(QD_HANDLE handle, AUDIO_ENGINE* engine);
// Chooses the render timer; only while nothing is open.
QD_API uint32_t QD_SetTimerType(QD_HANDLE handle, QD_TIMER type);
// Writes the render timer type.
QD_API uint32_t QD_GetTimerType(QD_HANDLE handle, QD_TIMER* type);
// Sets a buffer's size (bytes for the source buffer, frames for the queues).
QD_API uint32_t QD_SetBufferValue(QD_HANDLE handle, QD_BUFFER kind, uint32_t value, uint32_t index);
// Writes a buffer's size or filling.
QD_API uint32_t QD_GetBufferValue(QD_HANDLE handle, QD_BUFFER kind, uint32_t* value, uint32_t index);
// Empties a buffer.
QD_API uint32_t QD_ResetBuffer(QD_HANDLE handle, QD_BUFFER kind, uint32_t index);
// Not supported: always QD_ERR_NOT_SUPPORTED; checks nothing.
QD_API uint32_t QD_OpenURL(QD_HANDLE handle, const char* url);
// Sets the stream count and open mode (0 real-time, 1 like a file); only
// while nothing is open.
QD_API uint32_t QD_SetStreamMode(QD_HANDLE handle, QD_STREAM_PARA* para);
// Writes the stream count and open mode.
QD_API uint32_t QD_GetStreamMode(QD_HANDLE handle, QD_STREAM_PARA* para);

/* ---- Windows and stepping ---- */

// Binds an X11 window (0 unbinds) to display region 0..3.
QD_API uint32_t QD_SetVideoWindow(QD_HANDLE handle, HWND window, uint32_t region, uint32_t index);
// Shows the part `rect` (picture pixels; null for all) of the picture in a region.
QD_API uint32_t QD_SetVideoDisplayRegion(QD_HANDLE handle, const QD_RECT* rect, uint32_t region, uint32_t index);
// Shows the next frame and stays paused.
QD_API uint32_t QD_FrameForward(QD_HANDLE handle);
// Shows the previous frame and stays paused.
QD_API uint32_t QD_FrameBackward(QD_HANDLE handle);
// Fills the description of the open input; its pointers are the engine's.
QD_API uint32_t QD_GetMediaInfo(QD_HANDLE handle, QD_MEDIA_INFO* info);

/* ---- Sound ---- */

// Sets the volume, 0..0xFFFF.
QD_API uint32_t QD_SetVolume(QD_HANDLE handle, uint16_t volume);
// Adjusts the sound's level by -100..100.
QD_API uint32_t QD_AdjustWaveAudio(QD_HANDLE handle, int32_t value);
// Writes the volume.
QD_API uint32_t QD_GetVolume(QD_HANDLE handle, uint16_t* volume);

/* ---- Opening and input ---- */

// Opens a recording file (path in the local code page).
QD_API uint32_t QD_OpenFile(QD_HANDLE handle, const char* path);
// Opens a pushed stream from a record of type 0 holding its 40-byte media header.
QD_API uint32_t QD_OpenStream(QD_HANDLE handle, QD_STREAM_DATA* header);
// Opens a pushed stream from a session record (kind 1: session description text).
QD_API uint32_t QD_OpenStreamAdvanced(QD_HANDLE handle, int32_t kind, VCX_SESSION_INFO* session);
// Pushes stream data (type 1; copied). A record of type 1 with no bytes and
// length -1 marks the end of the stream. QD_ERR_QUEUE_FULL: try again later.
QD_API uint32_t QD_InputData(QD_HANDLE handle, QD_STREAM_DATA* data, uint32_t index);

/* ---- Play control ---- */

// Starts or resumes playing.
QD_API uint32_t QD_Play(QD_HANDLE handle);
// Stops playing and waits for the player's threads.
QD_API uint32_t QD_Stop(QD_HANDLE handle);
// Closes the open file or stream.
QD_API uint32_t QD_Close(QD_HANDLE handle);
// 1 pauses, 0 resumes; another value QD_ERR_PARAM.
QD_API uint32_t QD_Pause(QD_HANDLE handle, uint32_t pause);
// Sets the speed code: 1 normal, 2, 4, 8, 16 faster, -2 .. -16 slower.
QD_API uint32_t QD_SetPlaySpeed(QD_HANDLE handle, int32_t speed);
// Writes the speed code.
QD_API uint32_t QD_GetPlaySpeed(QD_HANDLE handle, int32_t* speed);
// Seeks by a fraction 0..1, a time in ms or a frame number (QD_POS_TYPE).
QD_API uint32_t QD_SetPlayPosition(QD_HANDLE handle, QD_POS_TYPE kind, QD_POS_INFO pos);
// Writes the play position as a fraction, a time in ms or a frame number.
QD_API uint32_t QD_GetPlayPosition(QD_HANDLE handle, QD_POS_TYPE kind, QD_POS_INFO* pos);
// Fills the information of the frame shown last (only the picture size
// while none has been shown).
QD_API uint32_t QD_GetCurrentFrameInfo(QD_HANDLE handle, QD_FRAME_INFO* info, uint32_t index);
// Skips a kind of data (value 1) or plays it (0).
QD_API uint32_t QD_SetSkipType(QD_HANDLE handle, QD_SKIP_TYPE kind, uint32_t value);
// Sets a decoding option for a pin (0 video, 1 audio).
QD_API uint32_t QD_SetDecodeType(QD_HANDLE handle, QD_DECODE_TYPE type, uint32_t pin);

/* ---- Pictures ---- */

// Snapshot of the current picture as BMP or JPEG (quality 0..100) into
// `buffer`; *size is its capacity on entry and the picture's bytes on return.
// `unused` is not read.
QD_API uint32_t QD_GetPictureData(QD_HANDLE handle, QD_PICTURE format, int32_t quality, uint8_t* buffer,
                                  uint32_t* size, intptr_t unused, uint32_t index);
// Snapshot of the current picture into a file, created or truncated.
QD_API uint32_t QD_GetPictureFile(QD_HANDLE handle, QD_PICTURE format, int32_t quality, const char* path,
                                  intptr_t unused, uint32_t index);
// Sets (key type 1, 128 bits) or clears (type 0) the stream decryption key.
QD_API uint32_t QD_SetDecryptKey(QD_HANDLE handle, QD_DECRYPT_KEY* key, uint32_t index);

/* ---- Callbacks ----
 * A null callback unregisters. Those typed QD_CALLBACK are called with the
 * signature their producer (the video display, the splitter) gives them. */

// Called (handle, 0 or QD_ERR_FILE_END, user) when the file's index is done,
// on the indexing thread. Only while nothing is open (else QD_ERR_STATE); a
// file is indexed only when one is registered.
QD_API uint32_t QD_RegisterFileIndexCB(QD_HANDLE handle, QD_FILE_INDEX_CB cb, void* user);
// Called (handle, user, 0) once at each end of the data, on a decode thread.
QD_API uint32_t QD_RegisterPlayEndCB(QD_HANDLE handle, QD_PLAY_END_CB cb, void* user);
// Called (handle, frame, user, pin) for each decoded frame of a pin (0 video,
// 1 audio), on that pin's decode thread.
QD_API uint32_t QD_RegisterDecodeCB(QD_HANDLE handle, QD_DECODE_CB cb, void* user, uint32_t pin);
// Called (handle, frame, user, region, 0) for each displayed frame, on the
// render thread.
QD_API uint32_t QD_RegisterDisplayCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, int32_t option, uint32_t index);
// Called (handle, frame, user, 0) for each frame with a watermark block, on the
// render thread.
QD_API uint32_t QD_RegisterWatermarkCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, uint32_t index);
// Called (handle, types, user, 0) from the splitter: kind 0 on every change,
// 1 only when the stream becomes encrypted (another: QD_ERR_PARAM).
QD_API uint32_t QD_RegisterEncryptTypeCB(QD_HANDLE handle, uint32_t kind, QD_ENCRYPT_TYPE_CB cb, void* user,
                                         uint32_t index);
// Called with (user, drawing surface, ...) when the frame of region 0..3 can
// be drawn on, on the render thread.
QD_API uint32_t QD_RegisterDrawCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, int32_t region, uint32_t index);
// Called with (user, drawing surface, frame, ...) when analysis overlays can be
// drawn, on the render thread.
QD_API uint32_t QD_RegisterIVSDrawFunCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, int32_t option,
                                        uint32_t index);

/* ---- Picture settings and display ---- */

// Sets a colour value (0..128, 64 default) or display option of a region;
// QD_ERR_STATE unless open.
QD_API uint32_t QD_SetVideoEffect(QD_HANDLE handle, QD_VIDEO_EFFECT kind, int32_t value, uint32_t region,
                                  uint32_t index);
// Writes a colour value or display option of a region.
QD_API uint32_t QD_GetVideoEffect(QD_HANDLE handle, QD_VIDEO_EFFECT kind, int32_t* value, uint32_t region,
                                  uint32_t index);
// 0 frames shown by the render timer, 1 by a render thread.
QD_API uint32_t QD_SetDisplayMode(QD_HANDLE handle, uint32_t mode);
// Called (handle, user, width, height, index) when the picture size changes,
// on the render thread.
QD_API uint32_t QD_RegisterVideoDimensionCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, uint32_t index);
// Plays backwards from the current frame.
QD_API uint32_t QD_BackPlay(QD_HANDLE handle);
// Writes the current frame's date and time (QD_ERR_PARAM for null, checked first).
QD_API uint32_t QD_GetSystemTime(QD_HANDLE handle, QD_SYSTEM_TIME* time);

/* ---- File index export and import, post-processing ----
 * These four take no lock: their caller serialises them. */

// Exports the file's index; *length is the capacity on entry and the bytes
// written or needed on return.
QD_API uint32_t QD_GetRefValue(QD_HANDLE handle, uint8_t* buffer, uint32_t* length);
// Imports an index exported by QD_GetRefValue (QD_ERR_PARAM for null or length 0).
QD_API uint32_t QD_SetRefValue(QD_HANDLE handle, const uint8_t* buffer, uint32_t length);
// Sets a decoder post-processing option of the video pin: kind 0 deflash, 1
// picture quality (another kind: QD_ERR_PARAM). Kept for a decoder made later.
QD_API uint32_t QD_SetVideoPostProcess(QD_HANDLE handle, uint32_t kind, uint32_t value);
// Writes a decoder post-processing option of the video pin.
QD_API uint32_t QD_GetVideoPostProcess(QD_HANDLE handle, uint32_t kind, uint32_t* value);

/* ---- Synchronised playback, refresh, version, key frames ---- */

// Puts the player into synchronised-playback group 0..3; 0xFFFFFFFF leaves it.
QD_API uint32_t QD_SetSyncGroup(QD_HANDLE handle, uint32_t group);
// Not supported: QD_ERR_NOT_SUPPORTED after the handle check.
QD_API uint32_t QD_SetSyncStartTime(QD_HANDLE handle, QD_SYSTEM_TIME* time);
// Draws the current frame of region 0..3 again.
QD_API uint32_t QD_RefreshPlay(QD_HANDLE handle, uint32_t region);
// QD_SDK_VERSION; no handle.
QD_API uint32_t QD_GetSdkVersion(void);
// Fills the position of the key frame at or before `value` (a time or frame
// number as `kind` says); QD_ERR_STATE while the file has no index.
QD_API uint32_t QD_GetKeyFramePos(QD_HANDLE handle, QD_POS_TYPE kind, uint32_t value, QD_FRAME_POS* pos,
                                  uint32_t index);
// As QD_GetKeyFramePos for the next key frame after `value`; QD_ERR_NO_NEXT_KEY
// when there is none.
QD_API uint32_t QD_GetNextKeyFramePos(QD_HANDLE handle, QD_POS_TYPE kind, uint32_t value, QD_FRAME_POS* pos,
                                      uint32_t index);
// Sets the display option flags.
QD_API uint32_t QD_SetDisplayType(QD_HANDLE handle, uint32_t flags);
// Writes the display option flags.
QD_API uint32_t QD_GetDisplayType(QD_HANDLE handle, uint32_t* flags);
// Rotates a region's picture by an angle code of the display.
QD_API uint32_t QD_SetRotateAngle(QD_HANDLE handle, uint32_t region, int32_t angle);

/* ---- Fisheye correction ----
 * Views are sub-ports 1..31 of the video display; failures are the fisheye
 * codes QD_FEC_ERR_ (QD_FEC_ERR_NOT_ENABLED before a video display exists). */

// Enables fisheye correction on the video display.
QD_API uint32_t QD_FEC_Enable(QD_HANDLE handle);
// Disables it and deletes every sub-port.
QD_API uint32_t QD_FEC_Disable(QD_HANDLE handle);
// Adds a view for a placement (FEC_PLACE_) and correction type (FEC_CORRECT_)
// and writes its sub-port.
QD_API uint32_t QD_FEC_GetPort(QD_HANDLE handle, int32_t placeType, int32_t correctType, int32_t* subPort);
// Deletes a sub-port.
QD_API uint32_t QD_FEC_DelPort(QD_HANDLE handle, int32_t subPort);
// Sets the parameters that param's update bits (FEC_UPDATE_) name.
QD_API uint32_t QD_FEC_SetParam(QD_HANDLE handle, int32_t subPort, tagFECParam* param);
// Fills a sub-port's parameters.
QD_API uint32_t QD_FEC_GetParam(QD_HANDLE handle, int32_t subPort, tagFECParam* param);
// Binds the X11 window a sub-port is drawn in.
QD_API uint32_t QD_FEC_SetWnd(QD_HANDLE handle, int32_t subPort, HWND window);
// Called (user, sub-port, type, surface, 0, 0) when a sub-port's picture can
// be drawn on, on the render thread.
QD_API uint32_t QD_FEC_SetCallBack(QD_HANDLE handle, int32_t subPort, QD_CALLBACK cb, void* user);
// Where a PTZ view moves for a drag from `from` to `to` begun at `start`
// (fractions of the picture); writes the new position (QD_ERR_PARAM for bad
// arguments).
QD_API uint32_t QD_FEC_PTZ2Window(QD_HANDLE handle, int32_t subPort, PTZParam start, PTZParam from, PTZParam to,
                                  float* x, float* y);
// The next position of a scan by `step` for a placement; writes it.
QD_API uint32_t QD_FEC_Scan(QD_HANDLE handle, int32_t subPort, float step, float* x, float* y, int32_t placeType);
// As QD_FEC_PTZ2Window for a drag in the window of `targetPort` (the PTZ view
// itself, a panorama or the fisheye view) moving the PTZ view `subPort`.
QD_API uint32_t QD_FEC_PTZ2WindowEx(QD_HANDLE handle, int32_t subPort, int32_t targetPort, PTZParam start,
                                    PTZParam from, PTZParam to, float* x, float* y);
// Writes the PTZ view whose outline holds a point of the panorama or fisheye view.
QD_API uint32_t QD_FEC_GetCurrentPTZPort(QD_HANDLE handle, float x, float y, int32_t* subPort);
// Selects a PTZ view.
QD_API uint32_t QD_FEC_SetCurrentPTZPort(QD_HANDLE handle, int32_t subPort);
// Outlines of the PTZ views: 0 none, 1 the selected one, 2 all.
QD_API uint32_t QD_FEC_SetPTZOutLineShowMode(QD_HANDLE handle, int32_t mode);
// Writes a snapshot of a sub-port's corrected picture to a file: format 1 BMP, 0 JPEG.
QD_API uint32_t QD_FEC_Capture(QD_HANDLE handle, int32_t subPort, int32_t format, const char* path);

/* ---- Image enhancement ---- */

// Switches enhancement modules (bits 1..255) on (enable 1) or off.
QD_API uint32_t QD_VIE_SetModuConfig(QD_HANDLE handle, int32_t bits, int32_t enable);
// The part of a region's picture to enhance (null: all of it).
QD_API uint32_t QD_VIE_SetRegion(QD_HANDLE handle, int32_t region, const QD_RECT* rect);
// Writes the bits of the enabled modules.
QD_API uint32_t QD_VIE_GetModuConfig(QD_HANDLE handle, int32_t* bits);
// Sets the enhancement parameters.
QD_API uint32_t QD_VIE_SetParaConfig(QD_HANDLE handle, _VCX_VIE_DYNPARAM_* param);
// Fills the enhancement parameters.
QD_API uint32_t QD_VIE_GetParaConfig(QD_HANDLE handle, _VCX_VIE_DYNPARAM_* param);

/* ---- Motion flow, crop pictures, private-data rendering, pre-recording ---- */

// Motion-flow frame interpolation: 0 off, 1 or 2 on.
QD_API uint32_t QD_MotionFlow(QD_HANDLE handle, uint32_t mode);
// Snapshot of a part of the picture into the request's buffer.
QD_API uint32_t QD_GetCropPictureData(QD_HANDLE handle, QD_PICTURE format, int32_t quality, QD_CROP_PIC_INFO* info);
// Draws (enable 1) or hides a kind 1..7 of private data (another: QD_ERR_PARAM).
QD_API uint32_t QD_RenderPrivateData(QD_HANDLE handle, int32_t kind, int32_t enable);
// 1 starts pre-recording into the pre-record callback, 0 stops it.
QD_API uint32_t QD_SetPreRecordFlag(QD_HANDLE handle, uint32_t enable);
// Registers a QD_PRE_RECORD_CB, called with each piece of pre-recorded data
// on the pre-record thread.
QD_API uint32_t QD_RegisterPreRecordCB(QD_HANDLE handle, QD_CALLBACK cb, void* user, uint32_t index);

#ifdef __cplusplus
}
#endif

#endif
