/* The port API of Vidcore: every program plays recordings and streams through
 * these flat functions.
 *
 * Rules common to all port functions unless a comment says otherwise:
 * - A port is a small integer 0..499. Behind it
 *   stands one engine handle of the handle API (QdApi.h). A port never handed
 *   out by Vcx_GetPort is claimed by the first function called on it; a port
 *   freed by Vcx_FreePort refuses every function until Vcx_GetPort hands it
 *   out again.
 * - Yes-or-no functions return 1 for success and 0 for failure; value
 *   functions return the value, or their failure value (-1 unless stated).
 * - A failure of the engine, or a refused argument, is recorded as the port's
 *   last error; read it with Vcx_GetLastError (the VCX_ERROR_ numbers below).
 *   A success leaves the last error as it was. A port outside 0..499, or one
 *   without an engine handle, fails at once and records nothing.
 * - Any thread may call any function; calls on one port are serialised by the
 *   port's lock, which is recursive, so a callback may call functions of its
 *   own port. Callbacks come on the engine's threads (see each registration).
 * - Pointers handed in stay the caller's and are not kept beyond the call,
 *   unless a comment says otherwise; paths are 8-bit local code page text.
 * - Times are milliseconds; "frame numbers" count from the file's first frame.
 *
 * The names are the ones callers bind to at run time, misspellings included
 * (Vcx_RigisterDrawFun, Vcx_RealeseDDraw, Vcx_SetSycGroup, Vcx_SetSycStartTime,
 * Vcx_SetDisplayBufAddtionalLen, and the second export VCx_ConvertToBmpFile). */
#ifndef VCX_API_H
#define VCX_API_H
#include <stdint.h>

#include "QdRecords.h"
#include "FisheyeTypes.h"

#define VCX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Public error numbers of Vcx_GetLastError, and the engine codes (QdErrors.h)
 * they stand for. */
enum {
    VCX_ERROR_NONE = 0,           /* no error; also the sound device's QD_ERR_SOUND */
    VCX_ERROR_PARAM = 1,          /* bad argument or null pointer (QD_ERR_PARAM) */
    VCX_ERROR_ORDER = 2,          /* not allowed now, or a needed module missing (QD_ERR_STATE, QD_ERR_NO_OBJECT) */
    VCX_ERROR_DECODE = 4,         /* a frame could not be decoded (QD_ERR_DECODE) */
    VCX_ERROR_MEMORY = 6,         /* out of memory, no thread or timer (QD_ERR_NO_MEMORY) */
    VCX_ERROR_FILE_END = 7,       /* no more data in the file (QD_ERR_FILE_END) */
    VCX_ERROR_BUFFER_FULL = 11,   /* a buffer or queue is full: try again later (QD_ERR_QUEUE_FULL, ..._FULL) */
    VCX_ERROR_NOT_SUPPORTED = 16, /* not supported (QD_ERR_NOT_SUPPORTED), and every code not listed here */
    VCX_ERROR_BLOCK_SIZE = 19,    /* QD_ERR_BLOCK_SIZE */
    VCX_ERROR_NO_DISPLAY = 22,    /* QD_ERR_NO_DISPLAY */
    VCX_ERROR_NEED_DATA = 31,     /* not enough data yet (QD_ERR_NEED_DATA) */
    VCX_ERROR_NO_PORT = 32,       /* port outside 0..499, freed, or without engine handle (QD_ERR_HANDLE) */
    VCX_ERROR_NO_NEXT_KEY = 33,   /* no key frame after the given one (QD_ERR_NO_NEXT_KEY) */
    VCX_ERROR_FISHEYE_BASE = 100, /* 100..109: fisheye codes 0x500..0x509 */
    VCX_ERROR_FISHEYE_HIGH_BASE = 110 /* 110..115: fisheye codes 0x510..0x515 */
};

// A draw callback's device context: a pointer to the renderer's drawing
// surface (premultiplied ARGB32 pixels of the window's client area).
typedef void* HDC;

// Stream open modes of Vcx_SetStreamOpenMode: a live stream, played as it
// arrives, or a stream that carries a recording, played like a file.
enum { STREAME_REALTIME = 0, STREAME_FILE = 1 };

// Speed codes of Vcx_Fast / Vcx_Slow: 1 normal, 2..16 faster, -2..-16 slower.

typedef struct VCX_SYSTEM_TIME {
    int32_t dwYear;
    int32_t dwMonth;
    int32_t dwDay;
    int32_t dwHour;
    int32_t dwMin;
    int32_t dwSec;
    int32_t dwMilliSec;
} VCX_SYSTEM_TIME;
#define VCX_SYSTEM_TIME_DEFINED 1

// A key frame: byte offset in the file, frame number, time in ms.
typedef struct VCX_FRAME_POS {
    int32_t nFilePos;
    int32_t nFrameNum;
    int32_t nFrameTime;
} VCX_FRAME_POS;

// Frame information of the callbacks. For a sound block (type 101) given to a
// decode callback: nWidth channels, nHeight bits per sample, nFrameRate
// samples per second.
typedef struct VCX_FRAME_INFO {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStamp;      // ms
    int32_t nType;       // 3 planar YUV 4:2:0 (Y, V, U), 101 16-bit PCM
    int32_t nFrameRate;  // frames per second, 25 when the stream does not say
    int32_t nFrameNum;
} VCX_FRAME_INFO;

typedef struct VCX_DISPLAY_INFO {
    int32_t nPort;
    char* pBuf;
    int32_t nBufLen;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStamp;
    int32_t nType;
    void* nUser;
} VCX_DISPLAY_INFO;

typedef struct VCX_DRAW_EXTRA {
    int32_t nExtraLen;
    int32_t nExtraFlag;
    int32_t nExtraValue;
} VCX_DRAW_EXTRA;

typedef struct VCX_WATERMARK_INFO {
    char* pData;        // the watermark block
    int32_t nLength;
    int32_t nFrameNum;
    int32_t nFlag;      // 1 when the frame carries a watermark block
    int32_t nReserved;  // 0
} VCX_WATERMARK_INFO;

typedef struct VCX_ENCRYPT_INFO {
    int32_t nVideoEncType;
    int32_t nAudioEncType;
    int32_t nKeySet;  // 1 when a decryption key is set
} VCX_ENCRYPT_INFO;

// One piece of pre-recorded data: 1 media header, 2 video, 3 audio, 4 private
// data; stamp in 90 kHz / 2 units; the frame's date and time.
typedef struct VCX_RECORD_DATA_INFO {
    int32_t nType;
    int32_t nStamp;
    int32_t nFrameNum;
    int32_t nLength;
    char* pData;
    VCX_SYSTEM_TIME stTime;
} VCX_RECORD_DATA_INFO;

// Picture kinds drawn by Vcx_RenderPrivateData.
enum { VCX_RENDER_ANA_INTEL_DATA = 1, VCX_RENDER_MD = 2, VCX_RENDER_ADD_POS = 4 };

typedef struct VCX_RECT {
    int32_t left, top, right, bottom;
} VCX_RECT;

// The caller's callbacks. User values are pointer-sized and come back
// unchanged; the records they point to are valid only during the call.
typedef void (*VCX_DisplayCallBack)(int nPort, char* pBuf, int nSize, int nWidth, int nHeight, int nStamp,
                                    int nType, int nReserved);
typedef void (*VCX_DisplayCallBackEx)(VCX_DISPLAY_INFO* pInfo);
typedef void (*VCX_DecCallBack)(int nPort, char* pBuf, int nSize, VCX_FRAME_INFO* pInfo, void* pUser,
                                int nReserved);
typedef void (*VCX_DrawCallBack)(int nPort, HDC hDc, void* pUser);
typedef void (*VCX_IVSDrawCallBack)(int nPort, HDC hDc, VCX_FRAME_INFO* pInfo, VCX_DRAW_EXTRA* pExtra,
                                    void* pUser);
typedef void (*VCX_PortCallBack)(int nPort, void* pUser);
typedef void (*VCX_WatermarkCallBack)(int nPort, VCX_WATERMARK_INFO* pInfo, void* pUser);
typedef void (*VCX_EncryptTypeCallBack)(int nPort, VCX_ENCRYPT_INFO* pInfo, void* pUser, int nReserved);
typedef void (*VCX_PreRecordCallBack)(int nPort, VCX_RECORD_DATA_INFO* pInfo, void* pUser);
// Fisheye view draw callback: (user, sub-port, callback type, drawing context, 0, 0).
typedef int (*VCX_FECDrawCallBack)(void* pUser, int nSubPort, int nType, void* hDc, int nReserved1,
                                   int nReserved2);

/* ---- Port table and port life ---- */

// Takes the lowest free port and writes its number to *pPort. 1, or 0 for a
// null pointer, all 500 ports in use or a failed engine handle.
VCX_API int Vcx_GetPort(int* pPort);
// Switches the port's sound off, stops and closes what is open and frees the
// port and its engine handle. 1/0.
VCX_API int Vcx_FreePort(int nPort);
// The port's last error as a VCX_ERROR_ number; VCX_ERROR_NO_PORT for a port
// outside 0..499 or without engine handle. Does not clear it.
VCX_API int Vcx_GetLastError(int nPort);

/* ---- Opening, input, playback control and sound ----
 * Opening closes what is open first, which also forgets the port's callbacks:
 * register callbacks after any close and before the open. */

// Opens a recording file (path in the local code page). 1/0.
VCX_API int Vcx_OpenFile(int nPort, const char* pPath);
// Closes the open file and forgets the port's callbacks and window. 1/0;
// with a stream open: 0 and VCX_ERROR_ORDER, the engine closed all the same.
VCX_API int Vcx_CloseFile(int nPort);
// STREAME_REALTIME or STREAME_FILE, only while nothing is open. 1/0
// (VCX_ERROR_ORDER after an open, VCX_ERROR_PARAM for another mode).
VCX_API int Vcx_SetStreamOpenMode(int nPort, int nMode);
// The stream open mode, or -1.
VCX_API int Vcx_GetStreamOpenMode(int nPort);
// Opens a pushed stream: its 40-byte media header, the header length and the
// source buffer size in bytes. 1/0. Feed it with Vcx_InputData.
VCX_API int Vcx_OpenStream(int nPort, const char* pHeader, unsigned nHeaderLen, unsigned nBufferSize);
// As Vcx_OpenStream, described by a session record (kind 1: session
// description text) instead of a media header. 1/0.
VCX_API int Vcx_OpenStreamAdvanced(int nPort, int nKind, struct _VCX_SESSION_INFO_* pSession,
                                   unsigned nBufferSize);
// Closes the open stream, as Vcx_CloseFile does a file. 1/0.
VCX_API int Vcx_CloseStream(int nPort);
// Pushes nLength bytes of stream data (copied). 1/0; a full source buffer
// gives 0 with VCX_ERROR_BUFFER_FULL: try again later.
VCX_API int Vcx_InputData(int nPort, const char* pData, unsigned nLength);
// Sets the stream decryption key: type 1 with 128 bits sets it, type 0 clears
// it; nKeyBits is the key length in bits (at most 256). 1/0.
VCX_API int Vcx_SetSecretKey(int nPort, int nKeyType, const char* pKey, int nKeyBits);
// Starts playing into the X11 window hWnd; 0 plays without display (a window
// given before stays stored). In decode-only mode nothing is shown. 1/0.
VCX_API int Vcx_Play(int nPort, HWND hWnd);
// Switches the port's sound off and stops playing. 1/0.
VCX_API int Vcx_Stop(int nPort);
// nPause 1 pauses, 0 resumes; another value records VCX_ERROR_PARAM. 1/0.
VCX_API int Vcx_Pause(int nPort, int nPause);
// One step faster (1, 2, 4, 8, 16; from slow speeds back towards 1). 1/0;
// at 16: 0 with VCX_ERROR_ORDER.
VCX_API int Vcx_Fast(int nPort);
// One step slower (down to -16, i.e. 1/16). 1/0; at -16: 0 with VCX_ERROR_ORDER.
VCX_API int Vcx_Slow(int nPort);
// Back to normal speed. 1/0.
VCX_API int Vcx_SpeedNormal(int nPort);
// Shows the next frame and stays paused. 1/0.
VCX_API int Vcx_OneByOne(int nPort);
// Shows the previous frame and stays paused. 1/0.
VCX_API int Vcx_OneByOneBack(int nPort);
// Plays backwards from the current frame. 1/0.
VCX_API int Vcx_ReversePlay(int nPort);
// Gives the port the exclusive sound, taking it from the port that had it.
// 1/0 (a stream without audio: VCX_ERROR_ORDER).
VCX_API int Vcx_PlaySound(int nPort);
// Switches off the exclusive sound of whichever port holds it. 1, or 0 when
// no port holds it; records no error.
VCX_API int Vcx_StopSound(void);
// Switches the port's sound on beside the other ports' sound. 1/0.
VCX_API int Vcx_PlaySoundShare(int nPort);
// Switches the port's shared sound off. 1/0.
VCX_API int Vcx_StopSoundShare(int nPort);
// Sets the volume; the low 16 bits are used (0..0xFFFF). 1/0.
VCX_API int Vcx_SetVolume(int nPort, unsigned nVolume);
// The 16-bit volume, or 0 on failure.
VCX_API int Vcx_GetVolume(int nPort);
// Adjusts the sound's level by nAdjust, -100..100. 1/0.
VCX_API int Vcx_AdjustWaveAudio(int nPort, int nAdjust);

/* ---- Positions, times, media information, buffers and decoding options ----
 * Seeking by time or frame needs the file's index (Vcx_SetFileRefCallBack). */

// Seeks to a fraction 0.0..1.0 of the file. 1/0.
VCX_API int Vcx_SetPlayPos(int nPort, float fRelativePos);
// Seeks to a time in ms. 1/0.
VCX_API int Vcx_SetPlayedTimeEx(int nPort, unsigned nTime);
// Seeks to a frame number. 1/0.
VCX_API int Vcx_SetCurrentFrameNum(int nPort, unsigned nFrameNum);
// The play position as a fraction 0.0..1.0; 0.0 on failure.
VCX_API float Vcx_GetPlayPos(int nPort);
// The played time in whole seconds, or -1.
VCX_API int Vcx_GetPlayedTime(int nPort);
// The played time in ms, or -1.
VCX_API int Vcx_GetPlayedTimeEx(int nPort);
// The current frame number, or -1.
VCX_API int Vcx_GetCurrentFrameNum(int nPort);
// The current frame number + 1, or -1.
VCX_API int Vcx_GetPlayedFrames(int nPort);
// The file's duration in whole seconds, or -1.
VCX_API int Vcx_GetFileTime(int nPort);
// The file's frame count (last frame number - first + 1), or -1.
VCX_API int Vcx_GetFileTotalFrames(int nPort);
// Writes the packed times (bits 31-26 year - 2000, month, day, hour, minute,
// second) of the file's first and last frames. 1, or -1 on failure (null
// pointers: VCX_ERROR_PARAM). nReserved is not read.
VCX_API int Vcx_GetFileTimeEx(int nPort, unsigned* pStart, unsigned* pEnd, unsigned nReserved);
// Frames per second of the current frame (25 when unknown), or -1.
VCX_API int Vcx_GetCurrentFrameRate(int nPort);
// Writes the frame rate of the current frame (25.0 when unknown; 0.0 on an
// engine failure). 1/0; a null pointer records VCX_ERROR_PARAM.
VCX_API int Vcx_GetCurrentFrameRateEx(int nPort, float* pRate);
// Writes the picture size in pixels; 352 x 288 while no size is known. 1, or
// 0 for null pointers (VCX_ERROR_PARAM).
VCX_API int Vcx_GetPictureSize(int nPort, int* pWidth, int* pHeight);
// The current frame's date and time, packed as in Vcx_GetFileTimeEx; or -1.
VCX_API int Vcx_GetSpecialData(int nPort);
// The current frame's own sequence number in the stream, or -1.
VCX_API int Vcx_GetAbsFrameNum(int nPort);
// Writes the current frame's date and time. 1/0.
VCX_API int Vcx_GetSystemTime(int nPort, VCX_SYSTEM_TIME* pTime);
// Finds the key frame at or before nValue, a frame number (nType 1) or a time
// in ms (nType 2), and writes its position. 1/0 (another type or a null
// pointer: VCX_ERROR_PARAM; no index yet: VCX_ERROR_ORDER).
VCX_API int Vcx_GetKeyFramePos(int nPort, unsigned nValue, unsigned nType, VCX_FRAME_POS* pPos);
// As Vcx_GetKeyFramePos for the next key frame after nValue
// (VCX_ERROR_NO_NEXT_KEY when there is none).
VCX_API int Vcx_GetNextKeyFramePos(int nPort, unsigned nValue, unsigned nType, VCX_FRAME_POS* pPos);
// Puts the port into synchronised-playback group 0..3; 0xFFFFFFFF leaves it. 1/0.
VCX_API int Vcx_SetSycGroup(int nPort, unsigned nGroup);
// Not supported: always 0 with VCX_ERROR_NOT_SUPPORTED (null: VCX_ERROR_PARAM).
VCX_API int Vcx_SetSycStartTime(int nPort, VCX_SYSTEM_TIME* pTime);
// Bytes waiting in the source buffer of a pushed stream, or -1.
VCX_API int Vcx_GetSourceBufferRemain(int nPort);
// Drops the bytes waiting in the source buffer. 1/0.
VCX_API int Vcx_ResetSourceBuffer(int nPort);
// Sets the length of the video display queue in frames. 1/0.
VCX_API int Vcx_SetDisplayBuf(int nPort, unsigned nCount);
// The length of the video display queue in frames, or -1.
VCX_API int Vcx_GetDisplayBuf(int nPort);
// Empties a buffer: 1, 2 source buffer, 3 video queue, 4 audio queue. 1/0;
// another type records VCX_ERROR_PARAM.
VCX_API int Vcx_ResetBuffer(int nPort, unsigned nType);
// A buffer's value: 1, 2 source buffer bytes, 3 video queue length, 4 audio
// queue length, 5 frames waiting for display, 6 audio frames waiting; or -1
// (another type: VCX_ERROR_PARAM).
VCX_API int Vcx_GetBufferValue(int nPort, unsigned nType);
// Which video frames are decoded: 0 all, 1 key frames only, 2 none. 1/0;
// another value records VCX_ERROR_PARAM.
VCX_API int Vcx_SetDecodeFrameType(int nPort, unsigned nType);
// Levels of B pictures to drop, 0..2. 1/0; another value records VCX_ERROR_PARAM.
VCX_API int Vcx_ThrowBFrameNum(int nPort, unsigned nNum);
// 1 skips damaged data until the next key frame, 0 decodes it. 1/0.
VCX_API int Vcx_SkipErrorData(int nPort, int bSkip);
// Render timer: 1 multimedia timer, 2 waitable-timer thread; only while
// nothing is open. nReserved is not read. 1/0 (another value: VCX_ERROR_PARAM).
VCX_API int Vcx_SetTimerType(int nPort, unsigned nTimerType, unsigned nReserved);
// Writes the render timer type (1 or 2); pReserved is not written. 1/0 (a null
// pointer: VCX_ERROR_PARAM).
VCX_API int Vcx_GetTimerType(int nPort, unsigned* pTimerType, unsigned* pReserved);
// 0 frames shown by the render timer, 1 by a render thread. 1/0. Takes no port
// lock.
VCX_API int Vcx_SetDisplayMode(int nPort, unsigned nMode);
// Exports the file's index into pBuffer; *pSize is its capacity on entry and
// the bytes written (or needed) on return. 1/0.
VCX_API int Vcx_GetRefValue(int nPort, char* pBuffer, unsigned* pSize);
// Imports an index exported by Vcx_GetRefValue, so the file need not be
// indexed again. 1/0.
VCX_API int Vcx_SetRefValue(int nPort, char* pBuffer, unsigned nSize);

/* ---- Callbacks ----
 * A null function unregisters. Registrations are kept until the port's file
 * or stream is closed (also by the close at the start of an open) or the port
 * is freed. A registration refused because another kind excludes it records
 * VCX_ERROR_ORDER and changes nothing. 1/0 unless stated. */

// Called (port, data, length, width, height, stamp, type, 0) for each displayed
// frame, on the render thread. Refused while an extended display callback is set.
VCX_API int Vcx_SetDisplayCallBack(int nPort, VCX_DisplayCallBack fn);
// Called with a VCX_DISPLAY_INFO for each displayed frame, on the render
// thread. Refused while a plain display callback is set.
VCX_API int Vcx_SetDisplayCallBackEx(int nPort, VCX_DisplayCallBackEx fn, void* pUser);
// As Vcx_SetDecCallBackMend with a null user value.
VCX_API int Vcx_SetDecCallBack(int nPort, VCX_DecCallBack fn);
// Called (port, data, length, frame info, user, 0) for each decoded frame of
// the streams chosen by Vcx_SetDecCBStream, on the decode threads. A function
// puts the port into decode-only mode (nothing displayed or played); null
// leaves it.
VCX_API int Vcx_SetDecCallBackMend(int nPort, VCX_DecCallBack fn, void* pUser);
// As Vcx_SetDecCallBackExMend with a null user value.
VCX_API int Vcx_SetDecCallBackEx(int nPort, VCX_DecCallBack fn, char* pDest, int nDestSize);
// As Vcx_SetDecCallBackMend without decode-only mode: a frame that fits the
// caller's buffer pDest (nDestSize bytes, kept until unregistered) is copied
// there and passed in it, a larger one is passed in the engine's buffer.
VCX_API int Vcx_SetDecCallBackExMend(int nPort, VCX_DecCallBack fn, char* pDest, int nDestSize, void* pUser);
// Streams of the next decode registration: 1 video, 2 audio, 3 both (the
// default). Another value records VCX_ERROR_PARAM.
VCX_API int Vcx_SetDecCBStream(int nPort, unsigned nStream);
// Called (port, drawing surface, user) when the main region's frame can be
// drawn on, on the render thread. Refused while an analysis draw callback is set.
VCX_API int Vcx_RegisterDrawFun(int nPort, VCX_DrawCallBack fn, void* pUser);
// The same as Vcx_RegisterDrawFun (a second export name).
VCX_API int Vcx_RigisterDrawFun(int nPort, VCX_DrawCallBack fn, void* pUser);
// As Vcx_RegisterDrawFun for display region 0..3 (another: VCX_ERROR_PARAM);
// each region keeps its own function.
VCX_API int Vcx_RegisterDrawFunEx(int nPort, int nRegion, VCX_DrawCallBack fn, void* pUser);
// Called (port, surface, frame info, extra, user) when analysis overlays can
// be drawn, on the render thread. Refused while a draw callback is set.
VCX_API int Vcx_RegisterIVSDrawFunCB(int nPort, VCX_IVSDrawCallBack fn, void* pUser);
// Called (port, user) once the file's index is built, on the indexing thread.
// Register it while nothing is open (else VCX_ERROR_ORDER): only then is an
// index built.
VCX_API int Vcx_SetFileRefCallBack(int nPort, VCX_PortCallBack fn, void* pUser);
// Called (port, user) once at the end of the data, on a decode thread.
VCX_API int Vcx_SetFileEndCallback(int nPort, VCX_PortCallBack fn, void* pUser);
// Called (port, user) when the picture size changes, on the render thread.
VCX_API int Vcx_SetEncTypeChangeCallBack(int nPort, VCX_PortCallBack fn, void* pUser);
// Called (port, watermark, user) for each frame that carries a watermark
// block, on the render thread; switches watermark checking on or (null) off.
VCX_API int Vcx_SetCheckWatermarkCallBack(int nPort, VCX_WatermarkCallBack fn, void* pUser);
// Called (port, encryption types, user, 0) from the splitter's thread: nMode 0
// on every change, 1 only when the stream becomes encrypted (another:
// VCX_ERROR_PARAM). Refused while a plain display callback is set.
VCX_API int Vcx_SetEncryptTypeCallBack(int nPort, int nMode, VCX_EncryptTypeCallBack fn, void* pUser);
// Called (port, piece, user) with each piece of pre-recorded data, on the
// pre-record thread.
VCX_API int Vcx_SetPreRecordCallBack(int nPort, VCX_PreRecordCallBack fn, void* pUser);
// 1 starts pre-recording into the pre-record callback, 0 stops it.
VCX_API int Vcx_SetPreRecordFlag(int nPort, int bFlag);

/* ---- Pictures, conversions, display regions and image options ---- */

// Snapshot of the current picture as a BMP (32-bit, top-down) into pBuffer of
// nBufSize bytes; *pPicSize gets the picture's size in bytes. 1/0 (null
// pointers: VCX_ERROR_PARAM).
VCX_API int Vcx_GetBMP(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize);
// As Vcx_GetBMP as a JPEG of the quality of Vcx_SetJpegQuality.
VCX_API int Vcx_GetJPEG(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize);
// Snapshot of a part of the picture as a BMP into the request's buffer. 1/0.
VCX_API int Vcx_GetCropBMP(int nPort, QD_CROP_PIC_INFO* pInfo);
// As Vcx_GetCropBMP as a JPEG.
VCX_API int Vcx_GetCropJPEG(int nPort, QD_CROP_PIC_INFO* pInfo);
// Region 0: shows the part pRect (picture pixels; null for all) of the
// picture. Regions 1..3: bEnable binds hWnd to the region and shows pRect in
// it, 0 unbinds the region's window. 1/0.
VCX_API int Vcx_SetDisplayRegion(int nPort, int nRegion, VCX_RECT* pRect, HWND hWnd, int bEnable);
// Binds the window of region 0 (the only region accepted) and shows the whole
// picture. 1/0 (another region or no window: VCX_ERROR_PARAM).
VCX_API int Vcx_SetVideoWindow(int nPort, int nRegion, HWND hWnd);
// Draws the current frame of region 0 again. 1/0.
VCX_API int Vcx_RefreshPlay(int nPort);
// Draws the current frame of a region 0..3 again. 1/0.
VCX_API int Vcx_RefreshPlayEx(int nPort, int nRegion);
// Rotates a region's picture by an angle code of the display. 1/0.
VCX_API int Vcx_SetRotateAngle(int nPort, int nRegion, int nAngle);
// Sets a region's colour values, each 0..128 (64 default). 1, or 0 with the
// OR of the four engine codes recorded.
VCX_API int Vcx_SetColor(int nPort, int nRegion, int nBrightness, int nContrast, int nSaturation, int nHue);
// Writes a region's four colour values; results as Vcx_SetColor.
VCX_API int Vcx_GetColor(int nPort, int nRegion, int* pBrightness, int* pContrast, int* pSaturation, int* pHue);
// Sharpens the picture of all regions by a level. 1/0.
VCX_API int Vcx_SetImageSharpen(int nPort, unsigned nLevel);
// The decoder's deflash option (its post-processing option 0): 1 on, 0 off. 1/0.
VCX_API int Vcx_SetDeflash(int nPort, int bEnable);
// The decoder's picture-quality option (post-processing option 1): 1 high, 0
// normal. 1/0.
VCX_API int Vcx_SetPicQuality(int nPort, int bHighQuality);
// Writes the picture quality chosen by Vcx_SetPicQuality. 1/0.
VCX_API int Vcx_GetPictureQuality(int nPort, int* pHighQuality);
// Sets the display option flags. 1/0.
VCX_API int Vcx_SetDisplayType(int nPort, int nType);
// The display option flags, or 0 on failure.
VCX_API int Vcx_GetDisplayType(int nPort);
// Back-ends before they are made: 1..3 video engines, 4..7 audio engines 1..4.
// 1/0 (VCX_ERROR_ORDER once made; another value: VCX_ERROR_PARAM).
VCX_API int Vcx_SetDisplayEngine(int nPort, int nEngine);
// Motion-flow frame interpolation: 0 off, 1 or 2 on. 1/0.
VCX_API int Vcx_MotionFlow(int nPort, int nMode);
// Draws (bShow 1) or hides (0) a kind of private data: VCX_RENDER_ANA_INTEL_DATA,
// VCX_RENDER_MD or VCX_RENDER_ADD_POS. 1/0.
VCX_API int Vcx_RenderPrivateData(int nPort, int nKind, int bShow);
// JPEG quality 0..100 of every port's snapshots (another value gives 80, the
// default). Always 1; no port.
VCX_API int Vcx_SetJpegQuality(int nQuality);
// Encodes a planar YUV 4:2:0 frame (type 3, Y V U; nLength = w * h * 3 / 2,
// width a multiple of 16, 96..3840 x 64..3072) as JPEG into pDest of nDestSize
// bytes and writes its length. 1, or 0 on any failure; no port, no error kept.
VCX_API int Vcx_ConvertToJpeg(char* pData, int nLength, int nWidth, int nHeight, int nType, char* pDest,
                              int nDestSize, int* pJpegLen);
// As Vcx_ConvertToJpeg into a file, created or truncated. 1 or 0.
VCX_API int Vcx_ConvertToJpegFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                  const char* pFile);
// Converts a frame (types 1, 3, 7; 96..3840 x 64..3072) to a 32-bit top-down
// BMP of w * h * 4 + 54 bytes in pDest and writes its length. 1, or 0 on any
// failure; no port, no error kept.
VCX_API int Vcx_ConvertToBmp(char* pData, int nLength, int nWidth, int nHeight, int nType, char* pDest,
                             int nDestSize, int* pBmpLen);
// As Vcx_ConvertToBmp into a file, created or truncated. 1 or 0.
VCX_API int Vcx_ConvertToBmpFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                 const char* pFile);
// The same as Vcx_ConvertToBmpFile (a second export name).
VCX_API int VCx_ConvertToBmpFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                 const char* pFile);

/* ---- Functions with a fixed result ----
 * No port, no effect; the arguments are not read. */

// Always 0.
VCX_API int Vcx_InitDDraw(HWND hWnd);
// Always 0.
VCX_API int Vcx_RealeseDDraw(void);
// Always 0.
VCX_API int Vcx_InitDDrawDevice(void);
// Does nothing.
VCX_API void Vcx_ReleaseDDrawDevice(void);
// Always 0.
VCX_API int Vcx_SetDDrawDevice(int nPort, unsigned nDevice);
// Always 0.
VCX_API int Vcx_SetDDrawDeviceEx(int nPort, unsigned nRegion, unsigned nDevice);
// Always 1.
VCX_API int Vcx_GetDDrawDeviceTotalNums(void);
// Always 1; nothing is written.
VCX_API int Vcx_GetDDrawDeviceInfo(unsigned nDevice, char* pDescription, int nDescriptionLen, char* pName,
                                   int nNameLen, void* hMonitor);
// Always 511 (nine capability bits).
VCX_API int Vcx_GetCaps(void);
// Always 511.
VCX_API int Vcx_GetCapsEx(unsigned nDevice);
// Always 40, the length of a media header.
VCX_API int Vcx_GetFileHeadLength(void);
// Always -1.
VCX_API int Vcx_GetSparePortNum(void);
// The engine version, QD_SDK_VERSION (7.2.0.30, one number per byte from bit 31).
VCX_API unsigned Vcx_GetSdkVersion(void);

/* ---- Port functions this engine does not support ----
 * Each records VCX_ERROR_NOT_SUPPORTED on a port with an engine handle and
 * returns its failure value, 0 unless stated; the arguments are not read. */

// Not supported.
VCX_API int Vcx_OpenStreamEx(int nPort, char* pHeader, unsigned nSize, unsigned nBufferSize);
// Not supported.
VCX_API int Vcx_CloseStreamEx(int nPort);
// Not supported.
VCX_API int Vcx_InputVideoData(int nPort, char* pData, unsigned nSize);
// Not supported.
VCX_API int Vcx_InputAudioData(int nPort, char* pData, unsigned nSize);
// Not supported.
VCX_API int Vcx_InputFileHead(int nPort, char* pData, unsigned nSize);
// Not supported.
VCX_API int Vcx_GetFileSpecialAttr(int nPort, unsigned* pTimeStamp, unsigned* pFileNum, unsigned* pReserved);
// Not supported; takes no port lock.
VCX_API int Vcx_GetSpecialDataEx(int nPort, char* pBuffer, unsigned nSize, unsigned* pReturned);
// Not supported; takes no port lock.
VCX_API int Vcx_SyncToAudio(int nPort, int bSync);
// Not supported.
VCX_API int Vcx_SetOverlayMode(int nPort, int bOverlay, unsigned nColorKey);
// Not supported.
VCX_API int Vcx_GetOverlayMode(int nPort);
// Not supported.
VCX_API int Vcx_SetOverlayFlipMode(int nPort, int bTrue);
// Not supported.
VCX_API int Vcx_GetColorKey(int nPort);
// Not supported.
VCX_API int Vcx_ResetSourceBufFlag(int nPort);
// Not supported.
VCX_API int Vcx_SetPlayMode(int nPort, int nMode);
// Not supported.
VCX_API int Vcx_CheckDiscontinuousFrameNum(int nPort, int bCheck);
// Not supported.
VCX_API int Vcx_SetFileEndMsg(int nPort, HWND hWnd, unsigned nMsg);
// Not supported.
VCX_API int Vcx_SetEncChangeMsg(int nPort, HWND hWnd, unsigned nMsg);
// Not supported.
VCX_API int Vcx_SetVerifyCallBack(int nPort, unsigned nBegin, unsigned nEnd, void* fn, void* pUser);
// Not supported.
VCX_API int Vcx_SetGetUserDataCallBack(int nPort, void* fn, void* pUser);
// Not supported.
VCX_API int Vcx_SetSourceBufCallBack(int nPort, unsigned nThreshold, void* fn, void* pUser, void* pReserved);
// Not supported.
VCX_API int Vcx_EnableIVS(int nPort, int bEnable);
// Not supported.
VCX_API int Vcx_SetVideoSyncBuf(int nPort, int nCount);
// Not supported.
VCX_API int Vcx_SetIVSSyncBuf(int nPort, int nCount);
// Not supported.
VCX_API int Vcx_InitLastKeyBuf(int nPort, unsigned nSize);
// Not supported.
VCX_API int Vcx_ReleaseLastKeyBuf(int nPort);
// Not supported: -1.
VCX_API int Vcx_GetLastKeyDataSize(int nPort);
// Not supported: -1.
VCX_API int Vcx_LockLastKeyBuf(int nPort, char** ppBuffer);
// Not supported: -1.
VCX_API int Vcx_UnlockLastKeyBuf(int nPort);
// Not supported.
VCX_API int Vcx_PauseDecoder(int nPort, int bPause);
// Not supported.
VCX_API int Vcx_GetOriginalFrameCallBack(int nPort, int bChange, int bNormalSpeed, int nStartFrame,
                                         int nStartStamp, int nFileHeader, void* fn, void* pUser);
// Not supported.
VCX_API int Vcx_SetIFrameCallBack(int nPort, void* fn, void* pUser);
// Not supported.
VCX_API int Vcx_GetThrowBFrameCallBack(int nPort, void* fn, void* pUser);
// Not supported.
VCX_API int Vcx_SetAudioCallBack(int nPort, void* fn, void* pUser);
// Not supported.
VCX_API int Vcx_SetDisplayBufAddtionalLen(int nPort, unsigned nLength);

/* ---- Fisheye correction and image enhancement ----
 * Fisheye views are sub-ports 1..31 of a playing port, each drawn in a window
 * of its own; points are fractions 0..1 of the picture. The fisheye codes
 * are reported as VCX_ERROR_FISHEYE_BASE.. (VCX_ERROR_FISHEYE_BASE + 1 before
 * a video display exists). 1/0. */

// Enables fisheye correction on the port's display.
VCX_API int Vcx_FEC_Enable(int nPort);
// Disables it and deletes every sub-port.
VCX_API int Vcx_FEC_Disable(int nPort);
// Adds a view for a camera placement (FEC_PLACE_) and correction type
// (FEC_CORRECT_) and writes its sub-port number.
VCX_API int Vcx_FEC_GetPort(int nPort, int* pSubPort, tagFECPlaceType placeType, tagFECCorrectType correctType);
// Deletes a sub-port.
VCX_API int Vcx_FEC_DelPort(int nPort, int nSubPort);
// Sets the parameters that pParam's update bits (FEC_UPDATE_) name.
VCX_API int Vcx_FEC_SetParam(int nPort, int nSubPort, tagFECParam* pParam);
// Writes a sub-port's parameters.
VCX_API int Vcx_FEC_GetParam(int nPort, int nSubPort, tagFECParam* pParam);
// Binds the X11 window a sub-port is drawn in.
VCX_API int Vcx_FEC_SetWnd(int nPort, int nSubPort, HWND hWnd);
// Called (user, sub-port, type, surface, 0, 0) when a sub-port's picture can
// be drawn on, on the render thread; null unregisters.
VCX_API int Vcx_FEC_SetCallBack(int nPort, int nSubPort, VCX_FECDrawCallBack fn, void* pUser);
// Where a PTZ view moves for a drag from `from` to `to` begun at `start`;
// writes the new position.
VCX_API int Vcx_FEC_PTZ2Window(int nPort, int nSubPort, tagPTZParam start, tagPTZParam from, tagPTZParam to,
                               float* pX, float* pY);
// The next position of a scan by fStep, for a placement; writes it.
VCX_API int Vcx_FEC_Scan(int nPort, int nSubPort, float fStep, float* pX, float* pY, tagFECPlaceType placeType);
// As Vcx_FEC_PTZ2Window for a drag in the window of nWindowSubPort (a panorama
// or the fisheye view) that moves the PTZ view nSubPort.
VCX_API int Vcx_FEC_PTZ2WindowEx(int nPort, int nSubPort, int nWindowSubPort, tagPTZParam start,
                                 tagPTZParam from, tagPTZParam to, float* pX, float* pY);
// Writes the PTZ view whose outline holds the point (fX, fY).
VCX_API int Vcx_FEC_GetCurrentPTZPort(int nPort, float fX, float fY, int* pSubPort);
// Selects a PTZ view.
VCX_API int Vcx_FEC_SetCurrentPTZPort(int nPort, int nSubPort);
// Outlines of the PTZ views: 0 none, 1 the selected one, 2 all.
VCX_API int Vcx_FEC_SetPTZOutLineShowMode(int nPort, int nMode);
// Writes a snapshot of a sub-port's corrected picture to a file: nFormat 1
// BMP, 0 JPEG.
VCX_API int Vcx_FEC_Capture(int nPort, int nSubPort, int nFormat, const char* pFile);
// Switches image-enhancement modules (bits 1..255) on (bEnable 1) or off.
VCX_API int Vcx_VIE_SetModuConfig(int nPort, int nModules, int bEnable);
// Writes the bits of the enabled enhancement modules.
VCX_API int Vcx_VIE_GetModuConfig(int nPort, int* pModules);
// The part of a region's picture to enhance (null: all of it).
VCX_API int Vcx_VIE_SetRegion(int nPort, int nRegion, VCX_RECT* pRect);
// Sets the enhancement parameters.
VCX_API int Vcx_VIE_SetParaConfig(int nPort, _VCX_VIE_DYNPARAM_* pParam);
// Writes the enhancement parameters.
VCX_API int Vcx_VIE_GetParaConfig(int nPort, _VCX_VIE_DYNPARAM_* pParam);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifndef __cplusplus
#include <assert.h>
#endif
static_assert(sizeof(VCX_SYSTEM_TIME) == 28, "seven 32-bit fields");
static_assert(sizeof(VCX_FRAME_POS) == 12, "three 32-bit fields");
static_assert(sizeof(VCX_FRAME_INFO) == 24, "six 32-bit fields");
#endif

#endif
