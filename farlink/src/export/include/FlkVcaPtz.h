/* The analysis camera's records read and written one at a time: PTZ positions,
 * position rules and their V41 form, patrol tracks, limit angles, the analysis
 * library version, the draw mode and the track mode. */
#ifndef FLK_VCA_PTZ_H
#define FLK_VCA_PTZ_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pan, tilt and zoom as 16-bit values (8 bytes). */
typedef struct FLK_PTZ_POS {
    uint16_t wPanPos;
    uint16_t wTiltPos;
    uint16_t wZoomPos;
    uint16_t wRes;
} FLK_PTZ_POS;
FLK_STATIC_ASSERT(sizeof(FLK_PTZ_POS) == 8, "PTZ value size");

/* A PTZ position (84 bytes). */
typedef struct FLK_PTZ_POSITION {
    uint8_t byEnable;
    uint8_t byRes1[3];
    uint8_t byPtzPositionName[32];
    FLK_PTZ_POS struPtzPos;
    uint8_t byRes2[40];
} FLK_PTZ_POSITION;
FLK_STATIC_ASSERT(sizeof(FLK_PTZ_POSITION) == 84, "PTZ position size");

/* A position rule (3316 bytes): a position and its rule set, laid out as the
 * analysis records say. */
typedef struct FLK_POSITION_RULE_CFG {
    uint32_t dwSize;
    FLK_PTZ_POSITION struPtzPosition;
    uint8_t struVcaRuleCfg[3148];
    uint8_t byRes[80];
} FLK_POSITION_RULE_CFG;
FLK_STATIC_ASSERT(sizeof(FLK_POSITION_RULE_CFG) == 3316, "position rule size");

/* The V41 position rule (5172 bytes). */
typedef struct FLK_POSITION_RULE_CFG_V41 {
    uint32_t dwSize;
    FLK_PTZ_POSITION struPtzPosition;
    uint8_t struVcaRuleCfg[5004];
    uint8_t byTrackEnable;
    uint8_t byRes1;
    uint16_t wTrackDuration;
    uint8_t byRes[76];
} FLK_POSITION_RULE_CFG_V41;
FLK_STATIC_ASSERT(sizeof(FLK_POSITION_RULE_CFG_V41) == 5172, "V41 position rule size");

/* One stop of a patrol (8 bytes) and the patrol track (100 bytes). */
typedef struct FLK_PATROL_SCENE {
    uint16_t wDwell;
    uint8_t byPositionID;
    uint8_t byRes[5];
} FLK_PATROL_SCENE;
typedef struct FLK_PATROL_TRACK {
    uint32_t dwSize;
    FLK_PATROL_SCENE struPatrolSceneInfo[10];
    uint8_t byRes[16];
} FLK_PATROL_TRACK;
FLK_STATIC_ASSERT(sizeof(FLK_PATROL_TRACK) == 100, "patrol track size");

/* The limit angles of a position or a patrol (56 bytes). */
typedef struct FLK_LIMIT_ANGLE {
    uint8_t byEnable;
    uint8_t byRes1[3];
    FLK_PTZ_POS struUp;
    FLK_PTZ_POS struDown;
    FLK_PTZ_POS struLeft;
    FLK_PTZ_POS struRight;
    uint8_t byRes2[20];
} FLK_LIMIT_ANGLE;
FLK_STATIC_ASSERT(sizeof(FLK_LIMIT_ANGLE) == 56, "limit angle size");

/* The analysis library's version (12 bytes). */
typedef struct FLK_VCA_VERSION {
    uint16_t wMajorVersion;
    uint16_t wMinorVersion;
    uint16_t wRevisionNumber;
    uint16_t wBuildNumber;
    uint16_t wVersionYear;
    uint8_t byVersionMonth;
    uint8_t byVersionDay;
} FLK_VCA_VERSION;
FLK_STATIC_ASSERT(sizeof(FLK_VCA_VERSION) == 12, "analysis version size");

/* What the picture carries of targets and rules (12 bytes; size word 12). */
typedef struct FLK_VCA_DRAW_MODE {
    uint32_t dwSize;
    uint8_t byDspAddTarget;
    uint8_t byDspAddRule;
    uint8_t byDspPicAddTarget;
    uint8_t byDspPicAddRule;
    uint8_t byRes[4];
} FLK_VCA_DRAW_MODE;
FLK_STATIC_ASSERT(sizeof(FLK_VCA_DRAW_MODE) == 12, "draw mode size");

/* The track mode (24 bytes; size word 24): modes 0 and 1 carry a point as two
 * floats and two words, mode 2 three words. */
typedef struct FLK_TRACK_MODE {
    uint32_t dwSize;
    uint8_t byTrackMode;
    uint8_t byRuleConfMode;
    uint8_t byRes[2];
    uint8_t byModeParam[16];
} FLK_TRACK_MODE;
FLK_STATIC_ASSERT(sizeof(FLK_TRACK_MODE) == 24, "track mode size");

/* One-shot commands on the user's link, one record each; the records are the
 * caller's. Other failures are the device's refusal. */

/** Reads PTZ position lPositionNum (0..256) of channel lChannel into the 84-byte
 * record. TRUE, or FALSE: FLK_ERR_PARAMETER for a number out of range or a null
 * record (before anything is sent), FLK_ERR_VERSION_MISMATCH for a reply of the
 * wrong length. */
FLK_API int32_t FLK_GetPtzPosition(int32_t lUserID, int32_t lChannel, int32_t lPositionNum,
                                   FLK_PTZ_POSITION* lpPtzPosition);
/** Writes PTZ position lPositionNum (0..256) of channel lChannel from the
 * 84-byte record. TRUE, or FALSE as FLK_GetPtzPosition. */
FLK_API int32_t FLK_SetPtzPosition(int32_t lUserID, int32_t lChannel, int32_t lPositionNum,
                                   FLK_PTZ_POSITION* lpPtzPosition);
/** Reads patrol track lPatrolIndex (0..256) of channel lChannel into the
 * 100-byte record. TRUE, or FALSE as FLK_GetPtzPosition. */
FLK_API int32_t FLK_GetPatrolTrack(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex,
                                   FLK_PATROL_TRACK* lpPatrolTrack);
/** Writes patrol track lPatrolIndex (0..256) of channel lChannel from the
 * 100-byte record. TRUE, or FALSE as FLK_GetPtzPosition. */
FLK_API int32_t FLK_SetPatrolTrack(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex,
                                   FLK_PATROL_TRACK* lpPatrolTrack);
/** Reads the limit angles of position lPositionIndex into the 56-byte record.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH
 * for a reply of the wrong length. */
FLK_API int32_t FLK_GetPositionLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                          FLK_LIMIT_ANGLE* lpLimitAngle);
/** Writes the limit angles of position lPositionIndex from the 56-byte record.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetPositionLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                          FLK_LIMIT_ANGLE* lpLimitAngle);
/** Reads the limit angles of patrol lPatrolIndex into the 56-byte record (the
 * reply length is not checked). TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record. */
FLK_API int32_t FLK_GetPatrolLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex,
                                        FLK_LIMIT_ANGLE* lpLimitAngle);
/** Writes the limit angles of patrol lPatrolIndex from the 56-byte record. TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetPatrolLimitAngle(int32_t lUserID, int32_t lChannel, int32_t lPatrolIndex,
                                        FLK_LIMIT_ANGLE* lpLimitAngle);
/** Reads the rule set of position lPositionIndex into the 3316-byte record.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH
 * for a reply of the wrong length. */
FLK_API int32_t FLK_GetPositionRule(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                    FLK_POSITION_RULE_CFG* lpPositionRule);
/** Writes the rule set of position lPositionIndex from the 3316-byte record.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH
 * for a record the conversion refuses. */
FLK_API int32_t FLK_SetPositionRule(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                    FLK_POSITION_RULE_CFG* lpPositionRule);
/** Reads the V41 rule set of position lPositionIndex (5172 bytes), widened from
 * the older form on devices without it. TRUE, or FALSE as FLK_GetPositionRule. */
FLK_API int32_t FLK_GetPositionRule_V41(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                        FLK_POSITION_RULE_CFG_V41* lpPositionRule);
/** Writes the V41 rule set of position lPositionIndex, in the older form to
 * devices without it. TRUE, or FALSE as FLK_SetPositionRule. */
FLK_API int32_t FLK_SetPositionRule_V41(int32_t lUserID, int32_t lChannel, int32_t lPositionIndex,
                                        FLK_POSITION_RULE_CFG_V41* lpPositionRule);
/** Reads the version of channel lChannel's analysis library into the 12-byte
 * record. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record,
 * FLK_ERR_VERSION_MISMATCH for a reply of the wrong length. */
FLK_API int32_t FLK_GetVCAVersion(int32_t lUserID, int32_t lChannel, FLK_VCA_VERSION* lpVersion);
/** Reads what channel lChannel's picture shows of targets and rules into the
 * 12-byte record. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetVCADrawMode(int32_t lUserID, int32_t lChannel, FLK_VCA_DRAW_MODE* lpDrawMode);
/** Writes the draw mode of channel lChannel from the 12-byte record. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetVCADrawMode(int32_t lUserID, int32_t lChannel, FLK_VCA_DRAW_MODE* lpDrawMode);
/** Reads the track mode of channel lChannel into the 24-byte record. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetTrackMode(int32_t lUserID, int32_t lChannel, FLK_TRACK_MODE* lpTrackMode);
/** Writes the track mode of channel lChannel from the 24-byte record. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetTrackMode(int32_t lUserID, int32_t lChannel, FLK_TRACK_MODE* lpTrackMode);

#ifdef __cplusplus
}
#endif

#endif /* FLK_VCA_PTZ_H */
