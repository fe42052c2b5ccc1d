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

/* One-shot commands on the user's link; the records are the caller's and are
 * zero-filled before a read. Each returns TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null record, FLK_ERR_VERSION_MISMATCH for a reply of the wrong length,
 * or the device's refusal; a function's own comment adds to that. */

/** Reads the platform's sub-system table into lpTable (the reply may take 30 s). */
FLK_API int32_t FLK_MatrixGetSubSystemInfo(int32_t lUserID, void* lpTable);
/** Writes the sub-system table from lpTable (the reply may take 30 s). */
FLK_API int32_t FLK_MatrixSetSubSystemInfo(int32_t lUserID, void* lpTable);
/** Reads the V40 sub-system table into lpTable, from older devices their form;
 * FLK_ERR_ALLOC_RESOURCE too. */
FLK_API int32_t FLK_MatrixGetSubSystemInfo_V40(int32_t lUserID, void* lpTable);
/** Writes the V40 sub-system table from lpTable, to older devices in their form
 * (the reply may take 60 s). */
FLK_API int32_t FLK_MatrixSetSubSystemInfo_V40(int32_t lUserID, void* lpTable);
/** Reads the decoding sub-systems' join table into lpTable. */
FLK_API int32_t FLK_MatrixGetSubDecSystemJoinInfo(int32_t lUserID, void* lpTable);
/** Reads the V40 join table into lpTable, from older devices widened;
 * FLK_ERR_ALLOC_RESOURCE too. */
FLK_API int32_t FLK_MatrixGetSubDecSystemJoinInfo_V40(int32_t lUserID, void* lpTable);
/** Reads the V41 join table into lpTable, from older devices through the V40
 * form; FLK_ERR_ALLOC_RESOURCE too. */
FLK_API int32_t FLK_MatrixGetSubDecSystemJoinInfo_V41(int32_t lUserID, void* lpTable);
/** Writes loop plan table dwIndex from lpTable. */
FLK_API int32_t FLK_MatrixSetLoopPlanArray(int32_t lUserID, uint32_t dwIndex, void* lpTable);
/** Reads loop plan table dwIndex into lpTable. */
FLK_API int32_t FLK_MatrixGetLoopPlanArray(int32_t lUserID, uint32_t dwIndex, void* lpTable);
/** Starts the associated decoding that the 520-byte record lpAssociate describes
 * on decode channel dwDecChan. */
FLK_API int32_t FLK_MatrixStartDynamicAssociateDecode(int32_t lUserID, uint32_t dwDecChan, void* lpAssociate);
/** Writes code splitter dwIndex from lpSplitter. */
FLK_API int32_t FLK_MatrixSetCodeSplitter(int32_t lUserID, uint32_t dwIndex, void* lpSplitter);
/** Reads code splitter dwIndex into lpSplitter. */
FLK_API int32_t FLK_MatrixGetCodeSplitter(int32_t lUserID, uint32_t dwIndex, void* lpSplitter);
/** Writes the code-splitter association that dwValue1 and dwValue2 name from
 * lpAssociate. */
FLK_API int32_t FLK_SetCodeSplitterAssociate(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, void* lpAssociate);
/** Reads the code-splitter association that dwValue1 and dwValue2 name into
 * lpAssociate. */
FLK_API int32_t FLK_GetCodeSplitterAssociate(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, void* lpAssociate);
/** Writes the alarm show mode from the 20-byte record lpMode. */
FLK_API int32_t FLK_MatrixSetAlarmShowMode(int32_t lUserID, void* lpMode);
/** Reads the alarm show mode into the 20-byte record lpMode. */
FLK_API int32_t FLK_MatrixGetAlarmShowMode(int32_t lUserID, void* lpMode);
/** Sends the alarm show control value dwValue for channel dwChannel; no record. */
FLK_API int32_t FLK_MatrixAlarmShowControl(int32_t lUserID, uint32_t dwChannel, uint32_t dwValue);
/** Sends the alarm turn value dwValue for channel dwChannel; no record. */
FLK_API int32_t FLK_MatrixAlarmTurn(int32_t lUserID, uint32_t dwChannel, uint32_t dwValue);
/** Reads one united matrix into the 2168-byte record lpMatrix (the reply may
 * take 15 s). */
FLK_API int32_t FLK_GetUnitedMatrixInfo(int32_t lUserID, void* lpMatrix);
/** Reads the united matrix table into lpTable (the whole record is zero-filled
 * first). */
FLK_API int32_t FLK_MatrixGetUnitedMatrixInfo(int32_t lUserID, void* lpTable);
/** Writes the united matrix table from lpTable. */
FLK_API int32_t FLK_MatrixSetUnitedMatrixInfo(int32_t lUserID, void* lpTable);
/** Sends the span switch lpSpan (64 bytes) with value byValue. */
FLK_API int32_t FLK_MatrixSpanSwitch(int32_t lUserID, uint8_t byValue, void* lpSpan);
/** Sends the switch request lpSwitch (36 bytes). */
FLK_API int32_t FLK_MatrixStartSwitch(int32_t lUserID, void* lpSwitch);
/** Sends the four values of the alarm-joined recording command; no record. */
FLK_API int32_t FLK_AlarmJoinedRecord(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3,
                                      uint32_t dwValue4);
/** Writes the platform's two global counts to *lpFirst and *lpSecond;
 * FLK_ERR_PARAMETER for either pointer null (nothing is sent). */
FLK_API int32_t FLK_GetGlobalNum(int32_t lUserID, uint32_t* lpFirst, uint32_t* lpSecond);
/** Reads encode joint dwIndex into lpJoint; a null record fails without setting
 * an error, and a success does not clear the last error. */
FLK_API int32_t FLK_MatrixGetEncodeJoint(int32_t lUserID, uint32_t dwIndex, void* lpJoint);
/** Sends the platform's configuration file: the head lpHead, then dwLength bytes
 * of pData. FLK_ERR_PARAMETER for a null head or data or a length of 0,
 * FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLK_MatrixSetConfigFile(int32_t lUserID, FLK_MATRIX_CONFIG_FILE_HEAD* lpHead, char* pData,
                                        uint32_t dwLength);
/** Reads the platform's configuration file that lpHead names into pBuffer
 * (dwBufferLength bytes, not 0), its length to *lpReturnedLength; without a
 * buffer, dwBufferLength must be 0 and only the length is reported (the reply
 * may take 30 s). FLK_ERR_PARAMETER for a null head or length pointer or a
 * buffer and length that do not agree. */
FLK_API int32_t FLK_MatrixGetConfigFile(int32_t lUserID, FLK_MATRIX_CONFIG_FILE_HEAD* lpHead, char* pBuffer,
                                        uint32_t dwBufferLength, uint32_t* lpReturnedLength);

#ifdef __cplusplus
}
#endif

#endif /* FLK_VIDEO_PLATFORM_H */
