/* The display side of a decoder device: the display configuration of its
 * outputs in three generations, display control and zoom, and the video-wall
 * scenes (a head with three arrays of walls, windows and items). */
#ifndef FLK_MATRIX_DISPLAY_H
#define FLK_MATRIX_DISPLAY_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The oldest form, 48 bytes, dwSize 48. Byte 46 is the switch: the 16 bytes at
 * 30 are carried only when it is 0 or 1. */
typedef struct FLK_MATRIX_DISPLAY_CFG {
    uint32_t dwSize;
    uint8_t byRes4[4];
    uint32_t dwValue8;
    uint32_t dwValues12[4];
    uint8_t byRes28[2];
    uint8_t byBlock30[16];
    uint8_t bySwitch46;
    uint8_t byValue47;
} FLK_MATRIX_DISPLAY_CFG;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_DISPLAY_CFG) == 48, "display configuration size");

/* 312 bytes, dwSize 312. */
typedef struct FLK_MATRIX_DISPLAY_CFG_V40 {
    uint32_t dwSize;
    uint8_t byBody[308];
} FLK_MATRIX_DISPLAY_CFG_V40;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_DISPLAY_CFG_V40) == 312, "display configuration V40 size");

/* 296 bytes, dwSize 296; byte 6 the display mode index of type-201 devices. */
typedef struct FLK_MATRIX_DISPLAY_CFG_V41 {
    uint32_t dwSize;
    uint8_t byBody[292];
} FLK_MATRIX_DISPLAY_CFG_V41;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_DISPLAY_CFG_V41) == 296, "display configuration V41 size");

/* 40 bytes: seven values at 4 to 28; the size word is not checked. */
typedef struct FLK_MATRIX_ZOOM {
    uint32_t dwSize;
    uint32_t dwValues[7];
    uint8_t byRes[8];
} FLK_MATRIX_ZOOM;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_ZOOM) == 40, "zoom record size");

/* A scene: 80 bytes with its three array pointers, dwSize 80. The arrays are
 * the caller's: walls of 2516 bytes, windows of 5840 bytes and items of 140
 * bytes; a read fills as many as the device's head announces, so they must
 * hold that many. */
typedef struct FLK_MATRIX_SCENE_CFG {
    uint32_t dwSize;
    uint8_t sSceneName[32];
    uint8_t byWallCount;
    uint8_t byValue37[2];
    uint8_t byValue39;
    uint16_t wWindowCount;
    uint16_t wItemCount;
    uint32_t dwValues[3];
    uint8_t* pWalls;
    uint8_t* pWindows;
    uint8_t* pItems;
} FLK_MATRIX_SCENE_CFG;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_SCENE_CFG) == 80, "scene head size");

/* One-shot commands on the user's link; records are the caller's. Older
 * devices get the older form of a record, chosen by their version. */

/** Reads the display configuration of display channel dwDispChan into lpCfg (48
 * bytes, zero-filled first). TRUE, or FALSE: FLK_ERR_PARAMETER for a null lpCfg
 * (found after the reply), or the device exchange's error. */
FLK_API int32_t FLK_MatrixGetDisplayCfg(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG* lpCfg);
/** Writes the display configuration of display channel dwDispChan from lpCfg.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, or the device's refusal. */
FLK_API int32_t FLK_MatrixSetDisplayCfg(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG* lpCfg);
/** Reads the V40 display configuration (312 bytes); older devices' form is
 * widened to it. TRUE, or FALSE as FLK_MatrixGetDisplayCfg. */
FLK_API int32_t FLK_MatrixGetDisplayCfg_V40(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V40* lpCfg);
/** Writes the V40 display configuration, in the older form for older devices.
 * TRUE, or FALSE as FLK_MatrixSetDisplayCfg. */
FLK_API int32_t FLK_MatrixSetDisplayCfg_V40(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V40* lpCfg);
/** Reads the V41 display configuration (296 bytes), mapped from the V40 or
 * oldest form on older devices. TRUE, or FALSE as FLK_MatrixGetDisplayCfg. */
FLK_API int32_t FLK_MatrixGetDisplayCfg_V41(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V41* lpCfg);
/** Writes the V41 display configuration, mapped to the V40 or oldest form on
 * older devices. TRUE, or FALSE as FLK_MatrixSetDisplayCfg. */
FLK_API int32_t FLK_MatrixSetDisplayCfg_V41(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V41* lpCfg);
/** Sends the display control values dwValue1..dwValue3 (the low byte of each;
 * the name is spelled as the interface has always had it).
 * TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_MatrixDiaplayControl(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3);
/** Zooms a screen as the 40-byte record lpZoom gives; its size word is not
 * checked. TRUE (the last error is then not cleared), or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_ScreenZoomIn(int32_t lUserID, FLK_MATRIX_ZOOM* lpZoom);
/** Reads scene dwSceneNum into lpScene: its head, and its walls, windows and
 * items into the caller's arrays, which must hold as many as the device
 * announces (the reply may take 60 s). TRUE (the last error is then not
 * cleared), or FALSE: FLK_ERR_PARAMETER for a null record,
 * FLK_ERR_ALLOC_RESOURCE, FLK_ERR_VERSION_MISMATCH for a head of the wrong
 * length. */
FLK_API int32_t FLK_MatrixGetSceneCfg(int32_t lUserID, uint32_t dwSceneNum, FLK_MATRIX_SCENE_CFG* lpScene);
/** Writes scene dwSceneNum from lpScene (dwSize 80) with its walls, windows and
 * items (the reply may take 60 s). TRUE (the last error is then not cleared),
 * or FALSE: FLK_ERR_PARAMETER for a null record or another size,
 * FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLK_MatrixSetSceneCfg(int32_t lUserID, uint32_t dwSceneNum, FLK_MATRIX_SCENE_CFG* lpScene);
/** Sends scene command dwCommand with mode dwMode for scene dwSceneNum (the
 * reply may take 30 s). TRUE (the last error is then not cleared), or FALSE
 * with the device's refusal. */
FLK_API int32_t FLK_MatrixSceneControl(int32_t lUserID, uint32_t dwSceneNum, uint32_t dwCommand, uint32_t dwMode);
/** Writes the current scene mode to *lpMode. TRUE (the last error is then not
 * cleared), or FALSE: FLK_ERR_PARAMETER for a null lpMode (nothing is sent). */
FLK_API int32_t FLK_MatrixGetCurrentSceneMode(int32_t lUserID, uint32_t* lpMode);

#ifdef __cplusplus
}
#endif

#endif /* FLK_MATRIX_DISPLAY_H */
