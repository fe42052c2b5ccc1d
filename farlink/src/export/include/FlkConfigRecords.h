/* The single-record configuration functions: stream port and scaling, ATM
 * port, analysis keys and scene mode, pass-through parameters, the disk list,
 * device discovery, the camera protocol list and the mobile device status. */
#ifndef FLK_CONFIG_RECORDS_H
#define FLK_CONFIG_RECORDS_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FLK_RTSPCFG {
    uint32_t dwSize; /* 60 */
    uint16_t wPort;
    uint8_t byRes[54];
} FLK_RTSPCFG;
FLK_STATIC_ASSERT(sizeof(FLK_RTSPCFG) == 60, "stream port record size");

typedef struct FLK_SCALECFG {
    uint32_t dwSize; /* 20 */
    uint32_t dwMajorScale;
    uint32_t dwMinorScale;
    uint32_t dwRes[2];
} FLK_SCALECFG;
FLK_STATIC_ASSERT(sizeof(FLK_SCALECFG) == 20, "scaling record size");

/* One disk of the disk list (52 bytes). */
typedef struct FLK_DESC_NODE {
    int32_t iValue;
    uint8_t byDescribe[32];
    uint32_t dwFreeSpace;
    uint8_t byRes[12];
} FLK_DESC_NODE;
FLK_STATIC_ASSERT(sizeof(FLK_DESC_NODE) == 52, "disk entry size");

typedef struct FLK_DISKABILITY_LIST {
    uint32_t dwSize; /* 13320 */
    uint32_t dwNodeNum;
    FLK_DESC_NODE struDescNode[256];
} FLK_DISKABILITY_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_DISKABILITY_LIST) == 13320, "disk list size");

/* A discovered device (956 bytes) and the condition of its update (162
 * bytes): their fields are laid out as the discovery records say. */
typedef struct FLK_SCOUT_INFO {
    uint8_t byData[956];
} FLK_SCOUT_INFO;
FLK_STATIC_ASSERT(sizeof(FLK_SCOUT_INFO) == 956, "discovery item size");

typedef struct FLK_SCOUT_COND {
    uint8_t byData[162];
} FLK_SCOUT_COND;
FLK_STATIC_ASSERT(sizeof(FLK_SCOUT_COND) == 162, "discovery condition size");

#pragma pack(push, 2)
typedef struct FLK_SCOUT_INFO_LIST {
    uint32_t dwSize; /* 244748 */
    uint16_t wCount;
    uint8_t byRes[6];
    FLK_SCOUT_INFO struInfo[256];
} FLK_SCOUT_INFO_LIST;
#pragma pack(pop)
FLK_STATIC_ASSERT(sizeof(FLK_SCOUT_INFO_LIST) == 244748, "discovery list size");

typedef struct FLK_PROTO_TYPE {
    uint32_t dwEnumType;
    uint8_t byDescribe[16];
} FLK_PROTO_TYPE;

typedef struct FLK_IPC_PROTO_LIST {
    uint32_t dwSize; /* 1016 */
    FLK_PROTO_TYPE struProto[50];
    uint32_t dwProtoNum;
    uint32_t dwRes[2];
} FLK_IPC_PROTO_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_IPC_PROTO_LIST) == 1016, "camera protocol list size");

typedef struct FLK_MOBILE_DEV_STATUS {
    uint32_t dwSize; /* 68 */
    uint8_t byData[64];
} FLK_MOBILE_DEV_STATUS;
FLK_STATIC_ASSERT(sizeof(FLK_MOBILE_DEV_STATUS) == 68, "mobile device status size");

/* One-shot commands on the user's link, one record each; the records are the
 * caller's. Other failures are the device's refusal. */

/** Reads the device's RTSP port into lpOutBuffer (dwOutBufferSize at least 60
 * bytes). TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or a size below
 * 60, FLK_ERR_VERSION_MISMATCH for a reply of the wrong length. */
FLK_API int32_t FLK_GetRtspConfig(int32_t lUserID, FLK_RTSPCFG* lpOutBuffer, uint32_t dwOutBufferSize);
/** Writes the device's RTSP port from lpInBuffer (dwSize 60, dwInBufferSize at
 * least 60). TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, another
 * dwSize or a size below 60. */
FLK_API int32_t FLK_SetRtspConfig(int32_t lUserID, FLK_RTSPCFG* lpInBuffer, uint32_t dwInBufferSize);
/** Turns the output scaling on (dwScale non-zero) or off. TRUE, or FALSE with
 * the device's refusal. */
FLK_API int32_t FLK_SetScaleCFG(int32_t lUserID, uint32_t dwScale);
/** Reads the scaling flag into *lpOutScale. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null pointer, FLK_ERR_VERSION_MISMATCH for a reply of the wrong length. */
FLK_API int32_t FLK_GetScaleCFG(int32_t lUserID, uint32_t* lpOutScale);
/** Reads the scaling settings into the 20-byte record, from older devices their
 * flag. TRUE, or FALSE as FLK_GetScaleCFG. */
FLK_API int32_t FLK_GetScaleCFG_V30(int32_t lUserID, FLK_SCALECFG* pScalecfg);
/** Writes the scaling settings from the 20-byte record, to older devices their
 * flag. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetScaleCFG_V30(int32_t lUserID, FLK_SCALECFG* pScalecfg);
/** Sets the ATM port (not 0). TRUE, or FALSE: FLK_ERR_PARAMETER for port 0. */
FLK_API int32_t FLK_SetATMPortCFG(int32_t lUserID, uint16_t wATMPort);
/** Reads the ATM port into *lpOutATMPort. TRUE, or FALSE: FLK_ERR_PARAMETER for
 * a null pointer. */
FLK_API int32_t FLK_GetATMPortCFG(int32_t lUserID, uint16_t* lpOutATMPort);
/** Restarts the analysis library of channel lChannel. TRUE, or FALSE with the
 * device's refusal. */
FLK_API int32_t FLK_VCA_RestartLib(int32_t lUserID, int32_t lChannel);
/** Sets analysis parameter dwParameterKey of channel lChannel to nValue. TRUE,
 * or FALSE with the device's refusal. */
FLK_API int32_t FLK_SetBehaviorParamKey(int32_t lUserID, int32_t lChannel, uint32_t dwParameterKey, int32_t nValue);
/** Reads analysis parameter dwParameterKey of channel lChannel into *pValue.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null pointer. */
FLK_API int32_t FLK_GetBehaviorParamKey(int32_t lUserID, int32_t lChannel, uint32_t dwParameterKey, int32_t* pValue);
/** Resets the analysis counter of channel lChannel. TRUE, or FALSE with the
 * device's refusal. */
FLK_API int32_t FLK_ResetCounter(int32_t lUserID, int32_t lChannel);
/** Sets the scene mode of channel lChannel. TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_SetSceneMode(int32_t lUserID, int32_t lChannel, uint32_t dwSceneMode);
/** Reads the scene mode of channel lChannel into *pSceneMode. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null pointer, FLK_ERR_VERSION_MISMATCH for a reply of
 * the wrong length. */
FLK_API int32_t FLK_GetSceneMode(int32_t lUserID, int32_t lChannel, uint32_t* pSceneMode);
/** Tells the device to update the record index of channel lChannel. TRUE, or
 * FALSE with the device's refusal. */
FLK_API int32_t FLK_UpdateRecordIndex(int32_t lUserID, int32_t lChannel);
/** Sends dwSendSize bytes of sSendBuf to the device as they are and receives its
 * answer into sRecvBuf (dwRecvSize bytes). TRUE, or FALSE: FLK_ERR_PARAMETER
 * for no receive buffer or size 0. */
FLK_API int32_t FLK_GetTransparentParam(int32_t lUserID, char* sSendBuf, uint32_t dwSendSize, char* sRecvBuf,
                                        uint32_t dwRecvSize);
/** Sends dwSendSize bytes of sSendBuf to the device as they are. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for no buffer or size 0. */
FLK_API int32_t FLK_SetTransparentParam(int32_t lUserID, char* sSendBuf, uint32_t dwSendSize);
/** Reads the device's disks into lpDiskList (13320 bytes, dwSize and count set;
 * the reply may take 30 s). TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record, FLK_ERR_ALLOC_RESOURCE, FLK_ERR_VERSION_MISMATCH for a reply whose
 * length does not fit its count. */
FLK_API int32_t FLK_GetDiskList(int32_t lUserID, FLK_DISKABILITY_LIST* lpDiskList);
/** Reads the discovered devices (scout list) into lpScoutList (244748 bytes,
 * dwSize and count set). TRUE, or FALSE as FLK_GetDiskList. */
FLK_API int32_t FLK_GetScoutInfoList(int32_t lUserID, FLK_SCOUT_INFO_LIST* lpScoutList);
/** Writes the scout information lpInfo to the entry lpCond names. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_UpdateScoutInfo(int32_t lUserID, FLK_SCOUT_COND* lpCond, FLK_SCOUT_INFO* lpInfo);
/** Reads the camera protocols the device knows into lpProtoList (1016 bytes); a
 * device that does not support the read-out gives the built-in list and TRUE.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH
 * for a reply of the wrong length. */
FLK_API int32_t FLK_GetIPCProtoList(int32_t lUserID, FLK_IPC_PROTO_LIST* lpProtoList);
/** Reads status kind dwStatusType of a mobile device into lpStatus (68 bytes).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH
 * for a reply of the wrong length. */
FLK_API int32_t FLK_GetMobileDevStatus(int32_t lUserID, uint32_t dwStatusType, FLK_MOBILE_DEV_STATUS* lpStatus);

#ifdef __cplusplus
}
#endif

#endif /* FLK_CONFIG_RECORDS_H */
