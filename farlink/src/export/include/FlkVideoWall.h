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

/* One-shot commands on the user's link. Lists are the caller's, with the
 * caller's entry buffer; a list with neither buffer nor size asks the count
 * only. Some members leave the last error as it was on success. */

/** Reads the windows open on the wall: lpList's buffer receives 44-byte entries,
 * its count word their number, its dwSize 28. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null list or buffer, FLK_ERR_BUFFER_TOO_SMALL when the entries do not
 * fit, FLK_ERR_ALLOC_RESOURCE, or the conversion's error. */
FLK_API int32_t FLK_GetAllValidWinInfo(int32_t lUserID, FLK_VCS_LIST* lpList);
/** Sends command dwCommand for the window lpWindow (44 bytes) on wall dwWallNo.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, or the device's refusal. */
FLK_API int32_t FLK_ScreenWinCtrl(int32_t lUserID, uint32_t dwWallNo, uint32_t dwCommand, void* lpWindow);
/** Reads the status of the wall's inputs: 80-byte entries in lpList's buffer, at
 * most 224. TRUE, or FALSE as FLK_GetAllValidWinInfo. */
FLK_API int32_t FLK_GetScreenInputStatus(int32_t lUserID, FLK_VCS_LIST* lpList);
/** Sends the three picture-control values byValue1..byValue3. TRUE, or FALSE
 * with the device's refusal. */
FLK_API int32_t FLK_PicControl(int32_t lUserID, uint8_t byValue1, uint8_t byValue2, uint8_t byValue3);
/** Sends the 80-byte control record lpControl (dwSize 80) to screen dwScreenNo.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or another size. */
FLK_API int32_t FLK_ScreenCtrl(int32_t lUserID, uint32_t dwScreenNo, void* lpControl);
/** Reads the input signals (query value dwValue) into lpList: dwSize must be 84;
 * the count word gets their number and, when a buffer and its size are given,
 * the buffer 584-byte entries. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * list or a buffer without size or size without buffer,
 * FLK_ERR_VERSION_MISMATCH for another dwSize. */
FLK_API int32_t FLK_GetInputSignalList(int32_t lUserID, uint32_t dwValue, FLK_VCS_LIST_EX* lpList);
/** Reads the plans (saved layouts) into lpList as FLK_GetInputSignalList,
 * 1608-byte entries, at most 32; dwValue is not used. TRUE, or FALSE as
 * FLK_GetInputSignalList. */
FLK_API int32_t FLK_GetPlanList(int32_t lUserID, uint32_t dwValue, FLK_VCS_LIST_EX* lpList);
/** Reads the devices attached into lpList (dwSize set to 2500): the count, and
 * with a buffer 2500-byte entries. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * list, or a buffer and size not both given or both absent. */
FLK_API int32_t FLK_GetDevList(int32_t lUserID, FLK_VCS_DEV_LIST* lpList);
/** Reads the screens into lpList: the count and the size the entries need, and
 * with a buffer the 28-byte entries. TRUE, or FALSE as FLK_GetDevList. */
FLK_API int32_t FLK_GetScreenList(int32_t lUserID, FLK_VCS_LIST* lpList);
/** Sends the 28-byte screen relation lpRelation (dwSize 28). TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record or another size. */
FLK_API int32_t FLK_SetScreenRelation(int32_t lUserID, void* lpRelation);
/** Sends the 40-byte text overlay record lpText (dwSize 40) with value dwValue.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or another size. */
FLK_API int32_t FLK_TextShowCtrl(int32_t lUserID, uint32_t dwValue, void* lpText);
/** Adds the network signal lpSignal; lpResult (dwResultSize, at least 104 bytes)
 * receives the 104-byte result. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record or result, or a result buffer below 104 bytes. */
FLK_API int32_t FLK_AddNetSignal(int32_t lUserID, void* lpSignal, void* lpResult, uint32_t dwResultSize);

#ifdef __cplusplus
}
#endif

#endif /* FLK_VIDEO_WALL_H */
