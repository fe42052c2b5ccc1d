// The port API: every program plays recordings and streams through these flat
// functions. A port is a small integer 0..499; behind it stands one engine
// handle. Results are 1/0 for yes-or-no functions, the value (or -1) for
// value functions; the reason of a failure is read with Vcx_GetLastError.
//
// The names are the ones callers bind to at run time, misspellings included
// (Vcx_RigisterDrawFun, Vcx_RealeseDDraw, Vcx_SetSycGroup, Vcx_SetSycStartTime,
// Vcx_SetDisplayBufAddtionalLen, and the second export VCx_ConvertToBmpFile).
#pragma once
#include <cstdint>

#include "handle/QdRecords.h"
#include "render/FisheyeTypes.h"

#define VCX_API extern "C" __attribute__((visibility("default")))

// A draw callback's device context: a pointer to the renderer's drawing
// surface (premultiplied ARGB32 pixels of the window's client area).
typedef void* HDC;

enum { STREAME_REALTIME = 0, STREAME_FILE = 1 };

// Speed codes of Vcx_Fast / Vcx_Slow: 1 normal, 2..16 faster, -2..-16 slower.

struct VCX_SYSTEM_TIME {
    int32_t dwYear;
    int32_t dwMonth;
    int32_t dwDay;
    int32_t dwHour;
    int32_t dwMin;
    int32_t dwSec;
    int32_t dwMilliSec;
};
static_assert(sizeof(VCX_SYSTEM_TIME) == 28, "seven 32-bit fields");
#define VCX_SYSTEM_TIME_DEFINED 1

struct VCX_FRAME_POS {
    int32_t nFilePos;
    int32_t nFrameNum;
    int32_t nFrameTime;
};
static_assert(sizeof(VCX_FRAME_POS) == 12, "three 32-bit fields");

struct VCX_FRAME_INFO {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStamp;
    int32_t nType;
    int32_t nFrameRate;
    int32_t nFrameNum;
};
static_assert(sizeof(VCX_FRAME_INFO) == 24, "six 32-bit fields");

struct VCX_DISPLAY_INFO {
    int32_t nPort;
    char* pBuf;
    int32_t nBufLen;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nStamp;
    int32_t nType;
    void* nUser;
};

struct VCX_DRAW_EXTRA {
    int32_t nExtraLen;
    int32_t nExtraFlag;
    int32_t nExtraValue;
};

struct VCX_WATERMARK_INFO {
    char* pData;
    int32_t nLength;
    int32_t nFrameNum;
    int32_t nFlag;
    int32_t nReserved;
};

struct VCX_ENCRYPT_INFO {
    int32_t nVideoEncType;
    int32_t nAudioEncType;
    int32_t nKeySet;
};

struct VCX_RECORD_DATA_INFO {
    int32_t nType;
    int32_t nStamp;
    int32_t nFrameNum;
    int32_t nLength;
    char* pData;
    VCX_SYSTEM_TIME stTime;
};

// Image-enhancement parameters: eighteen 32-bit fields, the first the bit set
// of enabled modules.
struct _VCX_VIE_DYNPARAM_ {
    int32_t nValues[18];
};
static_assert(sizeof(_VCX_VIE_DYNPARAM_) == 72, "eighteen 32-bit fields");

// Picture kinds drawn by Vcx_RenderPrivateData.
enum { VCX_RENDER_ANA_INTEL_DATA = 1, VCX_RENDER_MD = 2, VCX_RENDER_ADD_POS = 4 };

// Records passed through unchanged to the fisheye views and crop snapshots;
// their layouts are the video display's.
struct QD_CROP_PIC_INFO;
struct VCX_RECT {
    int32_t left, top, right, bottom;
};

// The caller's callbacks. User values are pointer-sized and come back unchanged.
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

// Port table and port life.
VCX_API int Vcx_GetPort(int* pPort);
VCX_API int Vcx_FreePort(int nPort);
VCX_API int Vcx_GetLastError(int nPort);

// Opening, input, playback control and sound.
VCX_API int Vcx_OpenFile(int nPort, const char* pPath);
VCX_API int Vcx_CloseFile(int nPort);
VCX_API int Vcx_SetStreamOpenMode(int nPort, int nMode);
VCX_API int Vcx_GetStreamOpenMode(int nPort);
VCX_API int Vcx_OpenStream(int nPort, const char* pHeader, unsigned nHeaderLen, unsigned nBufferSize);
VCX_API int Vcx_OpenStreamAdvanced(int nPort, int nKind, _VCX_SESSION_INFO_* pSession, unsigned nBufferSize);
VCX_API int Vcx_CloseStream(int nPort);
VCX_API int Vcx_InputData(int nPort, const char* pData, unsigned nLength);
VCX_API int Vcx_SetSecretKey(int nPort, int nKeyType, const char* pKey, int nKeyBits);
VCX_API int Vcx_Play(int nPort, HWND hWnd);
VCX_API int Vcx_Stop(int nPort);
VCX_API int Vcx_Pause(int nPort, int nPause);
VCX_API int Vcx_Fast(int nPort);
VCX_API int Vcx_Slow(int nPort);
VCX_API int Vcx_SpeedNormal(int nPort);
VCX_API int Vcx_OneByOne(int nPort);
VCX_API int Vcx_OneByOneBack(int nPort);
VCX_API int Vcx_ReversePlay(int nPort);
VCX_API int Vcx_PlaySound(int nPort);
VCX_API int Vcx_StopSound();
VCX_API int Vcx_PlaySoundShare(int nPort);
VCX_API int Vcx_StopSoundShare(int nPort);
VCX_API int Vcx_SetVolume(int nPort, unsigned nVolume);
VCX_API int Vcx_GetVolume(int nPort);
VCX_API int Vcx_AdjustWaveAudio(int nPort, int nAdjust);

// Positions, times, media information, buffers and decoding options.
VCX_API int Vcx_SetPlayPos(int nPort, float fRelativePos);
VCX_API int Vcx_SetPlayedTimeEx(int nPort, unsigned nTime);
VCX_API int Vcx_SetCurrentFrameNum(int nPort, unsigned nFrameNum);
VCX_API float Vcx_GetPlayPos(int nPort);
VCX_API int Vcx_GetPlayedTime(int nPort);
VCX_API int Vcx_GetPlayedTimeEx(int nPort);
VCX_API int Vcx_GetCurrentFrameNum(int nPort);
VCX_API int Vcx_GetPlayedFrames(int nPort);
VCX_API int Vcx_GetFileTime(int nPort);
VCX_API int Vcx_GetFileTotalFrames(int nPort);
VCX_API int Vcx_GetFileTimeEx(int nPort, unsigned* pStart, unsigned* pEnd, unsigned nReserved);
VCX_API int Vcx_GetCurrentFrameRate(int nPort);
VCX_API int Vcx_GetCurrentFrameRateEx(int nPort, float* pRate);
VCX_API int Vcx_GetPictureSize(int nPort, int* pWidth, int* pHeight);
VCX_API int Vcx_GetSpecialData(int nPort);
VCX_API int Vcx_GetAbsFrameNum(int nPort);
VCX_API int Vcx_GetSystemTime(int nPort, VCX_SYSTEM_TIME* pTime);
VCX_API int Vcx_GetKeyFramePos(int nPort, unsigned nValue, unsigned nType, VCX_FRAME_POS* pPos);
VCX_API int Vcx_GetNextKeyFramePos(int nPort, unsigned nValue, unsigned nType, VCX_FRAME_POS* pPos);
VCX_API int Vcx_SetSycGroup(int nPort, unsigned nGroup);
VCX_API int Vcx_SetSycStartTime(int nPort, VCX_SYSTEM_TIME* pTime);
VCX_API int Vcx_GetSourceBufferRemain(int nPort);
VCX_API int Vcx_ResetSourceBuffer(int nPort);
VCX_API int Vcx_SetDisplayBuf(int nPort, unsigned nCount);
VCX_API int Vcx_GetDisplayBuf(int nPort);
VCX_API int Vcx_ResetBuffer(int nPort, unsigned nType);
VCX_API int Vcx_GetBufferValue(int nPort, unsigned nType);
VCX_API int Vcx_SetDecodeFrameType(int nPort, unsigned nType);
VCX_API int Vcx_ThrowBFrameNum(int nPort, unsigned nNum);
VCX_API int Vcx_SkipErrorData(int nPort, int bSkip);
VCX_API int Vcx_SetTimerType(int nPort, unsigned nTimerType, unsigned nReserved);
VCX_API int Vcx_GetTimerType(int nPort, unsigned* pTimerType, unsigned* pReserved);
VCX_API int Vcx_SetDisplayMode(int nPort, unsigned nMode);
VCX_API int Vcx_GetRefValue(int nPort, char* pBuffer, unsigned* pSize);
VCX_API int Vcx_SetRefValue(int nPort, char* pBuffer, unsigned nSize);

// Callbacks.
VCX_API int Vcx_SetDisplayCallBack(int nPort, VCX_DisplayCallBack fn);
VCX_API int Vcx_SetDisplayCallBackEx(int nPort, VCX_DisplayCallBackEx fn, void* pUser);
VCX_API int Vcx_SetDecCallBack(int nPort, VCX_DecCallBack fn);
VCX_API int Vcx_SetDecCallBackMend(int nPort, VCX_DecCallBack fn, void* pUser);
VCX_API int Vcx_SetDecCallBackEx(int nPort, VCX_DecCallBack fn, char* pDest, int nDestSize);
VCX_API int Vcx_SetDecCallBackExMend(int nPort, VCX_DecCallBack fn, char* pDest, int nDestSize, void* pUser);
VCX_API int Vcx_SetDecCBStream(int nPort, unsigned nStream);
VCX_API int Vcx_RegisterDrawFun(int nPort, VCX_DrawCallBack fn, void* pUser);
VCX_API int Vcx_RigisterDrawFun(int nPort, VCX_DrawCallBack fn, void* pUser);
VCX_API int Vcx_RegisterDrawFunEx(int nPort, int nRegion, VCX_DrawCallBack fn, void* pUser);
VCX_API int Vcx_RegisterIVSDrawFunCB(int nPort, VCX_IVSDrawCallBack fn, void* pUser);
VCX_API int Vcx_SetFileRefCallBack(int nPort, VCX_PortCallBack fn, void* pUser);
VCX_API int Vcx_SetFileEndCallback(int nPort, VCX_PortCallBack fn, void* pUser);
VCX_API int Vcx_SetEncTypeChangeCallBack(int nPort, VCX_PortCallBack fn, void* pUser);
VCX_API int Vcx_SetCheckWatermarkCallBack(int nPort, VCX_WatermarkCallBack fn, void* pUser);
VCX_API int Vcx_SetEncryptTypeCallBack(int nPort, int nMode, VCX_EncryptTypeCallBack fn, void* pUser);
VCX_API int Vcx_SetPreRecordCallBack(int nPort, VCX_PreRecordCallBack fn, void* pUser);
VCX_API int Vcx_SetPreRecordFlag(int nPort, int bFlag);

// Pictures, conversions, display regions and image options.
VCX_API int Vcx_GetBMP(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize);
VCX_API int Vcx_GetJPEG(int nPort, char* pBuffer, unsigned nBufSize, unsigned* pPicSize);
VCX_API int Vcx_GetCropBMP(int nPort, QD_CROP_PIC_INFO* pInfo);
VCX_API int Vcx_GetCropJPEG(int nPort, QD_CROP_PIC_INFO* pInfo);
VCX_API int Vcx_SetDisplayRegion(int nPort, int nRegion, VCX_RECT* pRect, HWND hWnd, int bEnable);
VCX_API int Vcx_SetVideoWindow(int nPort, int nRegion, HWND hWnd);
VCX_API int Vcx_RefreshPlay(int nPort);
VCX_API int Vcx_RefreshPlayEx(int nPort, int nRegion);
VCX_API int Vcx_SetRotateAngle(int nPort, int nRegion, int nAngle);
VCX_API int Vcx_SetColor(int nPort, int nRegion, int nBrightness, int nContrast, int nSaturation, int nHue);
VCX_API int Vcx_GetColor(int nPort, int nRegion, int* pBrightness, int* pContrast, int* pSaturation, int* pHue);
VCX_API int Vcx_SetImageSharpen(int nPort, unsigned nLevel);
VCX_API int Vcx_SetDeflash(int nPort, int bEnable);
VCX_API int Vcx_SetPicQuality(int nPort, int bHighQuality);
VCX_API int Vcx_GetPictureQuality(int nPort, int* pHighQuality);
VCX_API int Vcx_SetDisplayType(int nPort, int nType);
VCX_API int Vcx_GetDisplayType(int nPort);
VCX_API int Vcx_SetDisplayEngine(int nPort, int nEngine);
VCX_API int Vcx_MotionFlow(int nPort, int nMode);
VCX_API int Vcx_RenderPrivateData(int nPort, int nKind, int bShow);
VCX_API int Vcx_SetJpegQuality(int nQuality);
VCX_API int Vcx_ConvertToJpeg(char* pData, int nLength, int nWidth, int nHeight, int nType, char* pDest,
                              int nDestSize, int* pJpegLen);
VCX_API int Vcx_ConvertToJpegFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                  const char* pFile);
VCX_API int Vcx_ConvertToBmp(char* pData, int nLength, int nWidth, int nHeight, int nType, char* pDest,
                             int nDestSize, int* pBmpLen);
VCX_API int Vcx_ConvertToBmpFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                 const char* pFile);
VCX_API int VCx_ConvertToBmpFile(char* pData, int nLength, int nWidth, int nHeight, int nType,
                                 const char* pFile);

// Functions with a fixed result (no port).
VCX_API int Vcx_InitDDraw(HWND hWnd);
VCX_API int Vcx_RealeseDDraw();
VCX_API int Vcx_InitDDrawDevice();
VCX_API void Vcx_ReleaseDDrawDevice();
VCX_API int Vcx_SetDDrawDevice(int nPort, unsigned nDevice);
VCX_API int Vcx_SetDDrawDeviceEx(int nPort, unsigned nRegion, unsigned nDevice);
VCX_API int Vcx_GetDDrawDeviceTotalNums();
VCX_API int Vcx_GetDDrawDeviceInfo(unsigned nDevice, char* pDescription, int nDescriptionLen, char* pName,
                                   int nNameLen, void* hMonitor);
VCX_API int Vcx_GetCaps();
VCX_API int Vcx_GetCapsEx(unsigned nDevice);
VCX_API int Vcx_GetFileHeadLength();
VCX_API int Vcx_GetSparePortNum();
VCX_API unsigned Vcx_GetSdkVersion();

// Port functions this engine does not support: each reports "not supported".
VCX_API int Vcx_OpenStreamEx(int nPort, char* pHeader, unsigned nSize, unsigned nBufferSize);
VCX_API int Vcx_CloseStreamEx(int nPort);
VCX_API int Vcx_InputVideoData(int nPort, char* pData, unsigned nSize);
VCX_API int Vcx_InputAudioData(int nPort, char* pData, unsigned nSize);
VCX_API int Vcx_InputFileHead(int nPort, char* pData, unsigned nSize);
VCX_API int Vcx_GetFileSpecialAttr(int nPort, unsigned* pTimeStamp, unsigned* pFileNum, unsigned* pReserved);
VCX_API int Vcx_GetSpecialDataEx(int nPort, char* pBuffer, unsigned nSize, unsigned* pReturned);
VCX_API int Vcx_SyncToAudio(int nPort, int bSync);
VCX_API int Vcx_SetOverlayMode(int nPort, int bOverlay, unsigned nColorKey);
VCX_API int Vcx_GetOverlayMode(int nPort);
VCX_API int Vcx_SetOverlayFlipMode(int nPort, int bTrue);
VCX_API int Vcx_GetColorKey(int nPort);
VCX_API int Vcx_ResetSourceBufFlag(int nPort);
VCX_API int Vcx_SetPlayMode(int nPort, int nMode);
VCX_API int Vcx_CheckDiscontinuousFrameNum(int nPort, int bCheck);
VCX_API int Vcx_SetFileEndMsg(int nPort, HWND hWnd, unsigned nMsg);
VCX_API int Vcx_SetEncChangeMsg(int nPort, HWND hWnd, unsigned nMsg);
VCX_API int Vcx_SetVerifyCallBack(int nPort, unsigned nBegin, unsigned nEnd, void* fn, void* pUser);
VCX_API int Vcx_SetGetUserDataCallBack(int nPort, void* fn, void* pUser);
VCX_API int Vcx_SetSourceBufCallBack(int nPort, unsigned nThreshold, void* fn, void* pUser, void* pReserved);
VCX_API int Vcx_EnableIVS(int nPort, int bEnable);
VCX_API int Vcx_SetVideoSyncBuf(int nPort, int nCount);
VCX_API int Vcx_SetIVSSyncBuf(int nPort, int nCount);
VCX_API int Vcx_InitLastKeyBuf(int nPort, unsigned nSize);
VCX_API int Vcx_ReleaseLastKeyBuf(int nPort);
VCX_API int Vcx_GetLastKeyDataSize(int nPort);
VCX_API int Vcx_LockLastKeyBuf(int nPort, char** ppBuffer);
VCX_API int Vcx_UnlockLastKeyBuf(int nPort);
VCX_API int Vcx_PauseDecoder(int nPort, int bPause);
VCX_API int Vcx_GetOriginalFrameCallBack(int nPort, int bChange, int bNormalSpeed, int nStartFrame,
                                         int nStartStamp, int nFileHeader, void* fn, void* pUser);
VCX_API int Vcx_SetIFrameCallBack(int nPort, void* fn, void* pUser);
VCX_API int Vcx_GetThrowBFrameCallBack(int nPort, void* fn, void* pUser);
VCX_API int Vcx_SetAudioCallBack(int nPort, void* fn, void* pUser);
VCX_API int Vcx_SetDisplayBufAddtionalLen(int nPort, unsigned nLength);

// Fisheye correction and image enhancement.
VCX_API int Vcx_FEC_Enable(int nPort);
VCX_API int Vcx_FEC_Disable(int nPort);
VCX_API int Vcx_FEC_GetPort(int nPort, int* pSubPort, tagFECPlaceType placeType, tagFECCorrectType correctType);
VCX_API int Vcx_FEC_DelPort(int nPort, int nSubPort);
VCX_API int Vcx_FEC_SetParam(int nPort, int nSubPort, tagFECParam* pParam);
VCX_API int Vcx_FEC_GetParam(int nPort, int nSubPort, tagFECParam* pParam);
VCX_API int Vcx_FEC_SetWnd(int nPort, int nSubPort, HWND hWnd);
VCX_API int Vcx_FEC_SetCallBack(int nPort, int nSubPort, VCX_FECDrawCallBack fn, void* pUser);
VCX_API int Vcx_FEC_PTZ2Window(int nPort, int nSubPort, tagPTZParam start, tagPTZParam from, tagPTZParam to,
                               float* pX, float* pY);
VCX_API int Vcx_FEC_Scan(int nPort, int nSubPort, float fStep, float* pX, float* pY, tagFECPlaceType placeType);
VCX_API int Vcx_FEC_PTZ2WindowEx(int nPort, int nSubPort, int nWindowSubPort, tagPTZParam start,
                                 tagPTZParam from, tagPTZParam to, float* pX, float* pY);
VCX_API int Vcx_FEC_GetCurrentPTZPort(int nPort, float fX, float fY, int* pSubPort);
VCX_API int Vcx_FEC_SetCurrentPTZPort(int nPort, int nSubPort);
VCX_API int Vcx_FEC_SetPTZOutLineShowMode(int nPort, int nMode);
VCX_API int Vcx_FEC_Capture(int nPort, int nSubPort, int nFormat, const char* pFile);
VCX_API int Vcx_VIE_SetModuConfig(int nPort, int nModules, int bEnable);
VCX_API int Vcx_VIE_GetModuConfig(int nPort, int* pModules);
VCX_API int Vcx_VIE_SetRegion(int nPort, int nRegion, VCX_RECT* pRect);
VCX_API int Vcx_VIE_SetParaConfig(int nPort, _VCX_VIE_DYNPARAM_* pParam);
VCX_API int Vcx_VIE_GetParaConfig(int nPort, _VCX_VIE_DYNPARAM_* pParam);
