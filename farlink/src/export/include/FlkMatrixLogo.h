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

FLK_API int32_t FLK_UploadLogo(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_LOGO* lpLogo, char* pData);
FLK_API int32_t FLK_UploadLogo_NEW(int32_t lUserID, uint32_t dwLogoNo, FLK_MATRIX_LOGO_V2* lpLogo, char* pData);
FLK_API int32_t FLK_LogoSwitch(int32_t lUserID, uint32_t dwDecChan, uint32_t dwValue);
/* With the platform's code splitter offline (error 89) the record holds the
 * built-in list and the call still fails with 89. */
FLK_API int32_t FLK_GetPTZProtocol_Ex(int32_t lUserID, uint32_t dwIndex, FLK_PTZ_PROTOCOL_LIST* lpList);

#ifdef __cplusplus
}
#endif

#endif /* FLK_MATRIX_LOGO_H */
