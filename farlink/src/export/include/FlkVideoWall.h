/* The video control system: the windows on a wall of screens, the input
 * signals shown in them, plans (saved layouts), the attached devices, screen
 * relations and text overlays.
 *
 * Entry sizes in the caller's buffers: window 44, input status 80, screen 28,
 * input signal 584, plan 1608, device 2500. The records given one at a time:
 * window 44, screen control 80 (dwSize 80), relation 28 (dwSize 28), text 40
 * (dwSize 40), network signal 592; a network signal's result is 104 bytes. */
#ifndef FLK_VIDEO_WALL_H
#define FLK_VIDEO_WALL_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The window, input status and screen lists. The function writes dwSize (the
 * size of this record) and dwCount; the screen list also writes the size its
 * entries need to dwBufferSize. wValue (window list) and byValue (screen list)
 * go to the device with the request. */
typedef struct FLK_VCS_LIST {
    uint32_t dwSize;
    uint16_t wValue;
    uint8_t byValue;
    uint8_t byRes[9];
    uint32_t dwCount;
    uint8_t* pBuffer;
    uint32_t dwBufferSize;
} FLK_VCS_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_VCS_LIST) == 40, "video wall list size");

/* The input signal and plan lists: dwSize must be the size of this record;
 * byValue goes to the device with the plan list's request. */
typedef struct FLK_VCS_LIST_EX {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t* pBuffer;
    uint8_t byValue;
    uint8_t byRes1[3];
    uint32_t dwBufferSize;
    uint8_t byRes[64];
} FLK_VCS_LIST_EX;
FLK_STATIC_ASSERT(sizeof(FLK_VCS_LIST_EX) == 88, "video wall list ex size");

/* The device list; dwSize is set to 2500. */
typedef struct FLK_VCS_DEV_LIST {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t* pBuffer;
    uint32_t dwBufferSize;
} FLK_VCS_DEV_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_VCS_DEV_LIST) == 24, "video wall device list size");

FLK_API int32_t FLK_GetAllValidWinInfo(int32_t lUserID, FLK_VCS_LIST* lpList);
FLK_API int32_t FLK_ScreenWinCtrl(int32_t lUserID, uint32_t dwWallNo, uint32_t dwCommand, void* lpWindow);
FLK_API int32_t FLK_GetScreenInputStatus(int32_t lUserID, FLK_VCS_LIST* lpList);
FLK_API int32_t FLK_PicControl(int32_t lUserID, uint8_t byValue1, uint8_t byValue2, uint8_t byValue3);
FLK_API int32_t FLK_ScreenCtrl(int32_t lUserID, uint32_t dwScreenNo, void* lpControl);
/* With no buffer and dwBufferSize 0 only the count is asked. */
FLK_API int32_t FLK_GetInputSignalList(int32_t lUserID, uint32_t dwValue, FLK_VCS_LIST_EX* lpList);
FLK_API int32_t FLK_GetPlanList(int32_t lUserID, uint32_t dwValue, FLK_VCS_LIST_EX* lpList);
FLK_API int32_t FLK_GetDevList(int32_t lUserID, FLK_VCS_DEV_LIST* lpList);
FLK_API int32_t FLK_GetScreenList(int32_t lUserID, FLK_VCS_LIST* lpList);
FLK_API int32_t FLK_SetScreenRelation(int32_t lUserID, void* lpRelation);
FLK_API int32_t FLK_TextShowCtrl(int32_t lUserID, uint32_t dwValue, void* lpText);
FLK_API int32_t FLK_AddNetSignal(int32_t lUserID, void* lpSignal, void* lpResult, uint32_t dwResultSize);

#ifdef __cplusplus
}
#endif

#endif /* FLK_VIDEO_WALL_H */
