/* Logo pictures of a decoder device and the PTZ protocol list of a video
 * platform. */
#ifndef FLK_MATRIX_LOGO_H
#define FLK_MATRIX_LOGO_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The logo of FLK_UploadLogo: position, size, two flags and the data length. */
typedef struct FLK_MATRIX_LOGO {
    uint32_t dwValue0;
    uint32_t dwValue4;
    uint16_t wValue8;
    uint16_t wValue10;
    uint8_t byRes12[4];
    uint8_t byFlag16;
    uint8_t byFlag17;
    uint8_t byRes18[6];
    uint32_t dwDataLength;
} FLK_MATRIX_LOGO;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_LOGO) == 28, "logo record size");

/* The logo of FLK_UploadLogo_NEW: dwSize 40 and the data length. */
typedef struct FLK_MATRIX_LOGO_V2 {
    uint32_t dwSize;
    uint32_t dwDataLength;
    uint8_t byRes[32];
} FLK_MATRIX_LOGO_V2;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_LOGO_V2) == 40, "logo record V2 size");

/* Uploads run on a command connection of their own, closed before they return:
 * a head, then the data once the device accepts it; a lost session is logged in
 * again once per attempt. The device's refusal becomes the last error. */

/** Uploads a logo picture for display channel dwDispChan: lpLogo gives its
 * position, size, flags and the length of pData in bytes; both stay the
 * caller's. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or data,
 * FLK_ERR_ALLOC_RESOURCE, the link's error, or the device's refusal. */
FLK_API int32_t FLK_UploadLogo(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_LOGO* lpLogo, char* pData);
/** Uploads logo number dwLogoNo; lpLogo->dwSize must be 40 and
 * lpLogo->dwDataLength is the length of pData in bytes. TRUE, or FALSE as
 * FLK_UploadLogo; a wrong dwSize is FLK_ERR_PARAMETER before anything is sent. */
FLK_API int32_t FLK_UploadLogo_NEW(int32_t lUserID, uint32_t dwLogoNo, FLK_MATRIX_LOGO_V2* lpLogo, char* pData);
/** Switches the logo of decode channel dwDecChan to dwValue (one-shot command,
 * no reply body). TRUE, or FALSE with the error of the device's reply. */
FLK_API int32_t FLK_LogoSwitch(int32_t lUserID, uint32_t dwDecChan, uint32_t dwValue);
/** Reads the PTZ protocols a video platform supports, list dwIndex, into
 * lpList (4016 bytes, dwSize 4016, at most 200 entries). TRUE (the last error
 * is then not cleared), or FALSE: FLK_ERR_PARAMETER for a null lpList; with the
 * platform's code splitter offline (FLK_ERR_CODE_SPLITTER_OFFLINE) the record
 * holds the built-in list of 61 protocols and the call still fails with it. */
FLK_API int32_t FLK_GetPTZProtocol_Ex(int32_t lUserID, uint32_t dwIndex, FLK_PTZ_PROTOCOL_LIST* lpList);

#ifdef __cplusplus
}
#endif

#endif /* FLK_MATRIX_LOGO_H */
