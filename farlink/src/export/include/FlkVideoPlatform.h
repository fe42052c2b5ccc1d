/* The video platform: its sub-system table, the decoding sub-systems' join
 * tables, code splitters, alarm display and switching, the united matrices and
 * the platform's configuration file.
 *
 * Record sizes on the caller's side: sub-system table 53772 (V40 87852), join
 * table 3532 (V40 12532), loop plan table 31512, code splitter and association 220, alarm show mode 20,
 * united matrix table 5572, switch request 36, span switch 64, encode joint
 * 176. Each begins with its size word, which the reads write. */
#ifndef FLK_VIDEO_PLATFORM_H
#define FLK_VIDEO_PLATFORM_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The head of the platform's configuration file: two values and a byte. */
typedef struct FLK_MATRIX_CONFIG_FILE_HEAD {
    uint32_t dwValue1;
    uint32_t dwValue2;
    uint8_t byValue;
    uint8_t byRes[3];
} FLK_MATRIX_CONFIG_FILE_HEAD;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_CONFIG_FILE_HEAD) == 12, "configuration file head size");

FLK_API int32_t FLK_MatrixGetSubSystemInfo(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixSetSubSystemInfo(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixGetSubSystemInfo_V40(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixSetSubSystemInfo_V40(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixGetSubDecSystemJoinInfo(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixGetSubDecSystemJoinInfo_V40(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixGetSubDecSystemJoinInfo_V41(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixSetLoopPlanArray(int32_t lUserID, uint32_t dwIndex, void* lpTable);
FLK_API int32_t FLK_MatrixGetLoopPlanArray(int32_t lUserID, uint32_t dwIndex, void* lpTable);
/* The associated decoding record: 520 bytes. */
FLK_API int32_t FLK_MatrixStartDynamicAssociateDecode(int32_t lUserID, uint32_t dwDecChan, void* lpAssociate);
FLK_API int32_t FLK_MatrixSetCodeSplitter(int32_t lUserID, uint32_t dwIndex, void* lpSplitter);
FLK_API int32_t FLK_MatrixGetCodeSplitter(int32_t lUserID, uint32_t dwIndex, void* lpSplitter);
FLK_API int32_t FLK_SetCodeSplitterAssociate(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, void* lpAssociate);
FLK_API int32_t FLK_GetCodeSplitterAssociate(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, void* lpAssociate);
FLK_API int32_t FLK_MatrixSetAlarmShowMode(int32_t lUserID, void* lpMode);
FLK_API int32_t FLK_MatrixGetAlarmShowMode(int32_t lUserID, void* lpMode);
FLK_API int32_t FLK_MatrixAlarmShowControl(int32_t lUserID, uint32_t dwChannel, uint32_t dwValue);
FLK_API int32_t FLK_MatrixAlarmTurn(int32_t lUserID, uint32_t dwChannel, uint32_t dwValue);
/* One united matrix: 2168 bytes. */
FLK_API int32_t FLK_GetUnitedMatrixInfo(int32_t lUserID, void* lpMatrix);
FLK_API int32_t FLK_MatrixGetUnitedMatrixInfo(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixSetUnitedMatrixInfo(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixSpanSwitch(int32_t lUserID, uint8_t byValue, void* lpSpan);
FLK_API int32_t FLK_MatrixStartSwitch(int32_t lUserID, void* lpSwitch);
FLK_API int32_t FLK_AlarmJoinedRecord(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3,
                                      uint32_t dwValue4);
FLK_API int32_t FLK_GetGlobalNum(int32_t lUserID, uint32_t* lpFirst, uint32_t* lpSecond);
FLK_API int32_t FLK_MatrixGetEncodeJoint(int32_t lUserID, uint32_t dwIndex, void* lpJoint);
FLK_API int32_t FLK_MatrixSetConfigFile(int32_t lUserID, FLK_MATRIX_CONFIG_FILE_HEAD* lpHead, char* pData,
                                        uint32_t dwLength);
/* With a buffer its length must not be 0; without one, dwBufferLength must be 0
 * and only the file's length is reported. A bare head reports 0. */
FLK_API int32_t FLK_MatrixGetConfigFile(int32_t lUserID, FLK_MATRIX_CONFIG_FILE_HEAD* lpHead, char* pBuffer,
                                        uint32_t dwBufferLength, uint32_t* lpReturnedLength);

#ifdef __cplusplus
}
#endif

#endif /* FLK_VIDEO_PLATFORM_H */
