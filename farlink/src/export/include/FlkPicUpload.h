/* Pictures sent to a device, a device's screen pictures and picture stream,
 * the upgrade of a video control system, the network flow test, and the video
 * effect (levels 0..10 of brightness, contrast, saturation and hue). */
#ifndef FLK_PIC_UPLOAD_H
#define FLK_PIC_UPLOAD_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The picture upload's record (80 bytes, dwSize 80). */
typedef struct FLK_PICTURE_UPLOAD {
    uint32_t dwSize;
    uint8_t byValue4;
    uint8_t byValue5;
    uint8_t byRes6[2];
    uint8_t byValue8;
    uint8_t byValue9;
    uint8_t byRes10[2];
    uint16_t wValue12;
    uint16_t wValue14;
    uint8_t byName[32];
    uint32_t dwValue48;
    uint8_t byRes52[28];
} FLK_PICTURE_UPLOAD;
FLK_STATIC_ASSERT(sizeof(FLK_PICTURE_UPLOAD) == 80, "picture upload size");

/* The picture preview's record (56 bytes, dwSize 56). */
typedef struct FLK_PICTURE_PREVIEW {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    uint8_t byRes12[12];
    uint8_t byValue24;
    uint8_t byRes25[3];
    uint32_t dwValue28;
    uint32_t dwValue32;
    uint32_t dwValue36;
    uint8_t byValue40;
    uint8_t byRes41[15];
} FLK_PICTURE_PREVIEW;
FLK_STATIC_ASSERT(sizeof(FLK_PICTURE_PREVIEW) == 56, "picture preview size");

/* The video control system's upgrade record (56 bytes, dwSize 56). */
typedef struct FLK_DVCS_UPGRADE {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint32_t dwValue8;
    uint8_t byData[44];
} FLK_DVCS_UPGRADE;
FLK_STATIC_ASSERT(sizeof(FLK_DVCS_UPGRADE) == 56, "video control upgrade size");

/* The picture-view request (180 bytes, dwSize 180). */
typedef struct FLK_PIC_VIEW_REQUEST {
    uint32_t dwSize;
    char sIpV4[16];
    char sIpV6[128];
    uint16_t wPort;
    uint8_t byValue150;
    uint8_t byRes151[29];
} FLK_PIC_VIEW_REQUEST;
FLK_STATIC_ASSERT(sizeof(FLK_PIC_VIEW_REQUEST) == 180, "picture view request size");

/* Picture data: (handle, type, data, length, user value). */
typedef void (*FLK_PIC_VIEW_CALLBACK)(int32_t lHandle, uint32_t dwType, char* pData, uint32_t dwLength, void* pUser);
/* Upgrade reports: (handle, report, length, user value). */
typedef void (*FLK_DVCS_UPGRADE_CALLBACK)(int32_t lHandle, void* pReport, uint32_t dwLength, void* pUser);
/* Flow test reports: (handle, three report words, user value). */
typedef void (*FLK_NETWORK_FLOW_CALLBACK)(int32_t lHandle, uint32_t* pReport, void* pUser);

/* Uploads, picture views, upgrades and flow tests run as sessions of their own:
 * a handle, or -1; it ends with its stop or close call, FLK_Logout_V30 of its
 * user or the last FLK_Cleanup. Callbacks run on the session's thread; their
 * buffers are the library's and valid during the call only. A failed start
 * leaves no session. */

/** Starts sending picture file sFileName to the device as lpPicUpload (dwSize
 * 80) describes, as a session of its own. The upload handle, or -1:
 * FLK_ERR_PARAMETER for a null file or record or another size,
 * FLK_ERR_OVER_SDK_LIMIT, FLK_ERR_ALLOC_RESOURCE, or the device's refusal. */
FLK_API int32_t FLK_PicUpload(int32_t lUserID, const char* sFileName, FLK_PICTURE_UPLOAD* lpPicUpload);
/** The upload's progress, or -1 with the session's error (FLK_ERR_PARAMETER or
 * FLK_ERR_ORDER for a bad handle). */
FLK_API int32_t FLK_GetPicUploadProgress(int32_t lUploadHandle);
/** The upload's state, or -1 as FLK_GetPicUploadProgress. */
FLK_API int32_t FLK_GetPicUploadState(int32_t lUploadHandle);
/** Ends an upload session and frees its handle. TRUE, or FALSE as
 * FLK_GetPicUploadProgress. */
FLK_API int32_t FLK_CloseUploadHandle(int32_t lUploadHandle);
/** Starts receiving the device's screen pictures (value dwValue); each comes to
 * fCallBack with pUser on the session's thread. The handle, or -1 with the
 * session's error. */
FLK_API int32_t FLK_StartScreenPic(int32_t lUserID, uint32_t dwValue, FLK_PIC_VIEW_CALLBACK fCallBack, void* pUser);
/** Ends a screen-picture or picture-preview session. TRUE, or FALSE as
 * FLK_GetPicUploadProgress. */
FLK_API int32_t FLK_StopScreenPic(int32_t lHandle);
/** Starts a picture preview as lpPreview (dwSize 56) describes; pictures come to
 * fCallBack with pUser on the session's thread. The handle, or -1:
 * FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH for another
 * size. */
FLK_API int32_t FLK_StartPicPreview(int32_t lUserID, FLK_PICTURE_PREVIEW* lpPreview, FLK_PIC_VIEW_CALLBACK fCallBack,
                                    void* pUser);
/** Replaces the picture callback of a picture session (fCallBack with pUser).
 * TRUE, or FALSE as FLK_GetPicUploadProgress. */
FLK_API int32_t FLK_SetPicViewDataCallBack(int32_t lHandle, FLK_PIC_VIEW_CALLBACK fCallBack, void* pUser);
/** Asks a device to send a picture view as lpRequest (dwSize 180) describes.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH
 * for another size, or the device's refusal. */
FLK_API int32_t FLK_PicViewRequest(int32_t lUserID, FLK_PIC_VIEW_REQUEST* lpRequest);
/** Starts upgrading a video control system as lpUpgrade (dwSize 56) describes;
 * reports come to fCallBack with pUser on the session's thread. The handle, or
 * -1: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH for another
 * size, or the session's error. */
FLK_API int32_t FLK_StartUpgrade(int32_t lUserID, FLK_DVCS_UPGRADE* lpUpgrade, FLK_DVCS_UPGRADE_CALLBACK fCallBack,
                                 void* pUser);
/** Tells the device to stop the upgrade lpUpgrade (dwSize 56) describes, then
 * ends session lHandle. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or
 * another size, or the device's refusal (the session then stays). */
FLK_API int32_t FLK_StopUpgrade(int32_t lUserID, FLK_DVCS_UPGRADE* lpUpgrade, int32_t lHandle);

/** Starts a network traffic test with the 20-byte parameter pFlowTest; reports
 * come to fCallBack with pUser on the session's thread. The handle, or -1:
 * FLK_ERR_PARAMETER for a null parameter, or the session's error. */
FLK_API int32_t FLK_StartNetworkFlowTest(int32_t lUserID, void* pFlowTest, FLK_NETWORK_FLOW_CALLBACK fCallBack,
                                         void* pUser);
/** Ends a traffic test session. TRUE, or FALSE with the session's error. */
FLK_API int32_t FLK_StopNetworkFlowTest(int32_t lHandle);

/* Video effects: levels 0..10; the device keeps one byte each. */

/** Sets the live view's brightness, contrast, saturation and hue, levels 0..10
 * each, on the device. TRUE, or FALSE with the live view's or the device's
 * error. */
FLK_API int32_t FLK_ClientSetVideoEffect(int32_t lRealHandle, uint32_t dwBrightValue, uint32_t dwContrastValue,
                                         uint32_t dwSaturationValue, uint32_t dwHueValue);
/** Reads the live view's four levels (0..10) into the four pointers, all
 * required. TRUE, or FALSE: FLK_ERR_PARAMETER for a null pointer. */
FLK_API int32_t FLK_ClientGetVideoEffect(int32_t lRealHandle, uint32_t* pBrightValue, uint32_t* pContrastValue,
                                         uint32_t* pSaturationValue, uint32_t* pHueValue);
/** Sets brightness, contrast, saturation and hue of channel lChannel, levels
 * 0..10 (above 10 counts as 10). TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_SetVideoEffect(int32_t lUserID, int32_t lChannel, uint32_t dwBrightValue, uint32_t dwContrastValue,
                                   uint32_t dwSaturationValue, uint32_t dwHueValue);
/** Reads the four levels (1..10) of channel lChannel; a null pointer skips its
 * value. TRUE, or FALSE: FLK_ERR_VERSION_MISMATCH for a reply of the wrong
 * length. */
FLK_API int32_t FLK_GetVideoEffect(int32_t lUserID, int32_t lChannel, uint32_t* pBrightValue, uint32_t* pContrastValue,
                                   uint32_t* pSaturationValue, uint32_t* pHueValue);

#ifdef __cplusplus
}
#endif

#endif
