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

FLK_API int32_t FLK_PicUpload(int32_t lUserID, const char* sFileName, FLK_PICTURE_UPLOAD* lpPicUpload);
FLK_API int32_t FLK_GetPicUploadProgress(int32_t lUploadHandle);
FLK_API int32_t FLK_GetPicUploadState(int32_t lUploadHandle);
FLK_API int32_t FLK_CloseUploadHandle(int32_t lUploadHandle);
FLK_API int32_t FLK_StartScreenPic(int32_t lUserID, uint32_t dwValue, FLK_PIC_VIEW_CALLBACK fCallBack, void* pUser);
FLK_API int32_t FLK_StopScreenPic(int32_t lHandle);
FLK_API int32_t FLK_StartPicPreview(int32_t lUserID, FLK_PICTURE_PREVIEW* lpPreview, FLK_PIC_VIEW_CALLBACK fCallBack,
                                    void* pUser);
FLK_API int32_t FLK_SetPicViewDataCallBack(int32_t lHandle, FLK_PIC_VIEW_CALLBACK fCallBack, void* pUser);
FLK_API int32_t FLK_PicViewRequest(int32_t lUserID, FLK_PIC_VIEW_REQUEST* lpRequest);
FLK_API int32_t FLK_StartUpgrade(int32_t lUserID, FLK_DVCS_UPGRADE* lpUpgrade, FLK_DVCS_UPGRADE_CALLBACK fCallBack,
                                 void* pUser);
FLK_API int32_t FLK_StopUpgrade(int32_t lUserID, FLK_DVCS_UPGRADE* lpUpgrade, int32_t lHandle);

/* The flow test's 20-byte parameter. */
FLK_API int32_t FLK_StartNetworkFlowTest(int32_t lUserID, void* pFlowTest, FLK_NETWORK_FLOW_CALLBACK fCallBack,
                                         void* pUser);
FLK_API int32_t FLK_StopNetworkFlowTest(int32_t lHandle);

FLK_API int32_t FLK_ClientSetVideoEffect(int32_t lRealHandle, uint32_t dwBrightValue, uint32_t dwContrastValue,
                                         uint32_t dwSaturationValue, uint32_t dwHueValue);
FLK_API int32_t FLK_ClientGetVideoEffect(int32_t lRealHandle, uint32_t* pBrightValue, uint32_t* pContrastValue,
                                         uint32_t* pSaturationValue, uint32_t* pHueValue);
FLK_API int32_t FLK_SetVideoEffect(int32_t lUserID, int32_t lChannel, uint32_t dwBrightValue, uint32_t dwContrastValue,
                                   uint32_t dwSaturationValue, uint32_t dwHueValue);
FLK_API int32_t FLK_GetVideoEffect(int32_t lUserID, int32_t lChannel, uint32_t* pBrightValue, uint32_t* pContrastValue,
                                   uint32_t* pSaturationValue, uint32_t* pHueValue);

#ifdef __cplusplus
}
#endif

#endif
