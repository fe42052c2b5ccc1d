/* Decoder devices: decoder commands, dynamic and loop decoding, decode-channel
 * state and settings, the transmission table, remote play, and the passive
 * decode and transcode sessions that push the caller's own stream to a device.
 * Records without a structure here are passed by pointer as byte images of
 * their documented layout (first word: the size). */
#ifndef FLK_MATRIX_DECODE_H
#define FLK_MATRIX_DECODE_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The decoder state (60 bytes): what FLK_GetDecoderState reads. */
typedef struct FLK_DECODER_STATE {
    uint8_t byState[50];
    uint16_t wPort;
    uint32_t dwValue;
    uint8_t byRes[4];
} FLK_DECODER_STATE;
FLK_STATIC_ASSERT(sizeof(FLK_DECODER_STATE) == 60, "decoder state size");

/* A decode channel's configuration (72 bytes, dwSize 72). */
typedef struct FLK_DECCHAN_CFG {
    uint32_t dwSize;
    uint8_t byValue4;
    uint8_t byValue5;
    uint8_t byValue6;
    uint8_t byBlock[64];
    uint8_t byValue71;
} FLK_DECCHAN_CFG;
FLK_STATIC_ASSERT(sizeof(FLK_DECCHAN_CFG) == 72, "decode channel configuration size");

/* A decode channel's remote-play state (100 bytes, dwSize 100). */
typedef struct FLK_REMOTE_PLAY_STATUS {
    uint32_t dwSize;
    uint32_t dwValues[6];
    uint8_t byBlock[72];
} FLK_REMOTE_PLAY_STATUS;
FLK_STATIC_ASSERT(sizeof(FLK_REMOTE_PLAY_STATUS) == 100, "remote play status size");

/* Where a passive decode session's stream goes (152 bytes). */
typedef struct FLK_PASSIVE_LINK_PARAM {
    uint16_t wTransport; /* 0 TCP, 1 UDP */
    uint16_t wPassivePort;
    char sAddress[144];  /* IPv4 dotted text */
    uint8_t byStreamMode; /* 2: every block is announced to the device first */
    uint8_t byRes[3];
} FLK_PASSIVE_LINK_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_PASSIVE_LINK_PARAM) == 152, "passive link record size");

/* A passive decode channel's control record (28 bytes, dwSize 28). */
typedef struct FLK_PASSIVE_CTRL_PARAM {
    uint32_t dwSize;
    uint32_t dwCode;
    uint32_t dwParam;
    uint8_t byRes[16];
} FLK_PASSIVE_CTRL_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_PASSIVE_CTRL_PARAM) == 28, "passive control record size");

/* A passive transcode session's own record; the stream header it points to
 * goes to the device with the link request. */
typedef struct FLK_PASSIVE_TRANS_PARAM {
    uint32_t dwSize;
    uint8_t byStreamSelector;
    uint8_t byLinkMode; /* 1: a UDP data link */
    uint8_t byValue6;
    uint8_t byRes1[5];
    uint8_t byDataMode; /* 1 or 2 */
    uint8_t byRes2;
    uint16_t wHeaderLength; /* at most 2048 */
    uint8_t* pHeader;
    uint8_t byRes3[24];
} FLK_PASSIVE_TRANS_PARAM;

/* (handle, type, data, length, user value): type 1 the 40-byte stream header,
 * 2 stream data; on a UDP data link 4 and 5 for RTP packets. */
typedef void (*FLK_PASSIVE_TRANS_CALLBACK)(int32_t lHandle, uint32_t dwType, uint8_t* pBuffer, uint32_t dwLength,
                                           void* pUser);

/* Decoder commands. */
FLK_API int32_t FLK_StartDecode(int32_t lUserID, uint32_t dwChannel, void* lpSource);
FLK_API int32_t FLK_StopDecode(int32_t lUserID, uint32_t dwChannel);
FLK_API int32_t FLK_GetDecoderState(int32_t lUserID, uint32_t dwChannel, FLK_DECODER_STATE* lpState);
FLK_API int32_t FLK_SetDecInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
FLK_API int32_t FLK_GetDecInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
FLK_API int32_t FLK_SetDecTransPort(int32_t lUserID, void* lpPort);
FLK_API int32_t FLK_GetDecTransPort(int32_t lUserID, void* lpPort);
FLK_API int32_t FLK_DecPlayBackCtrl(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode, uint32_t dwValue,
                                    uint32_t* lpOutValue, void* lpPlayBack);
FLK_API int32_t FLK_StartDecSpecialCon(int32_t lUserID, uint32_t dwChannel, void* lpConnection);
FLK_API int32_t FLK_StopDecSpecialCon(int32_t lUserID, uint32_t dwChannel, void* lpConnection);
FLK_API int32_t FLK_DecCtrlDec(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode);
FLK_API int32_t FLK_DecCtrlScreen(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode);
FLK_API int32_t FLK_GetDecCurLinkStatus(int32_t lUserID, uint32_t dwChannel, void* lpStatus);

/* Decode channel state, settings and the transmission table. */
FLK_API int32_t FLK_MatrixGetDecChanStatus(int32_t lUserID, uint32_t dwChannel, void* lpStatus);
FLK_API int32_t FLK_MatrixSetDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t dwEnable);
FLK_API int32_t FLK_MatrixGetDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t* lpEnable);
FLK_API int32_t FLK_MatrixSetVideoStandard(int32_t lUserID, uint32_t dwChannel, uint32_t dwStandard);
FLK_API int32_t FLK_MatrixGetVideoStandard(int32_t lUserID, uint32_t dwChannel, uint32_t* lpStandard);
FLK_API int32_t FLK_MatrixGetDecChanCfg(int32_t lUserID, uint32_t dwChannel, FLK_DECCHAN_CFG* lpCfg);
FLK_API int32_t FLK_MatrixSetDecChanCfg(int32_t lUserID, uint32_t dwChannel, FLK_DECCHAN_CFG* lpCfg);
FLK_API int32_t FLK_MatrixPicAdjust(int32_t lUserID, uint32_t dwChannel, uint32_t dwKind, uint32_t dwValue);
FLK_API int32_t FLK_MatrixSetTranInfo(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixGetTranInfo(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixSetTranInfo_V30(int32_t lUserID, void* lpTable);
FLK_API int32_t FLK_MatrixGetTranInfo_V30(int32_t lUserID, void* lpTable);

/* Remote play. */
FLK_API int32_t FLK_MatrixSetRemotePlay(int32_t lUserID, uint32_t dwChannel, void* lpPlay);
FLK_API int32_t FLK_MatrixSetRemotePlay_V41(int32_t lUserID, uint32_t dwChannel, void* lpPlay);
FLK_API int32_t FLK_MatrixSetRemotePlayControl(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode,
                                               uint32_t dwValue, uint32_t* lpOutValue);
FLK_API int32_t FLK_MatrixGetRemotePlayStatus(int32_t lUserID, uint32_t dwChannel, FLK_REMOTE_PLAY_STATUS* lpStatus);

/* Dynamic and loop decoding. */
FLK_API int32_t FLK_MatrixStartDynamic(int32_t lUserID, uint32_t dwChannel, void* lpSource);
FLK_API int32_t FLK_MatrixStartDynamic_V30(int32_t lUserID, uint32_t dwChannel, void* lpSource);
FLK_API int32_t FLK_MatrixStartDynamic_EX(int32_t lUserID, uint32_t dwChannel, void* lpSource);
FLK_API int32_t FLK_MatrixStartDynamic_V41(int32_t lUserID, uint32_t dwChannel, void* lpSource);
FLK_API int32_t FLK_MatrixStopDynamic(int32_t lUserID, uint32_t dwChannel);
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo_EX(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo_EX(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpTable);
FLK_API int32_t FLK_MatrixSetLoopDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t dwEnable);
FLK_API int32_t FLK_MatrixGetLoopDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t* lpEnable);
FLK_API int32_t FLK_MatrixGetLoopDecEnable(int32_t lUserID, uint32_t* lpEnable);
FLK_API int32_t FLK_MatrixGetDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
FLK_API int32_t FLK_MatrixGetDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
FLK_API int32_t FLK_MatrixGetDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpInfo);

/* Passive decode and transcode sessions. */
FLK_API int32_t FLK_MatrixStartPassiveDecode(int32_t lUserID, uint32_t dwDecChanNum, FLK_PASSIVE_LINK_PARAM* lpParam);
FLK_API int32_t FLK_MatrixSendData(int32_t lPassiveHandle, char* pSendBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_MatrixGetPassiveDecodeStatus(int32_t lPassiveHandle);
FLK_API int32_t FLK_MatrixStopPassiveDecode(int32_t lPassiveHandle);
FLK_API int32_t FLK_MatrixPassiveDecodeControl(int32_t lUserID, uint32_t dwDecChanNum, FLK_PASSIVE_CTRL_PARAM* lpControl);
/* The three records: the stream (72 bytes), the compression (116 bytes) and
 * the session's own record. */
FLK_API int32_t FLK_StartPassiveTransCode(int32_t lUserID, FLK_STREAM_INFO* lpStream, void* lpCompression,
                                          FLK_PASSIVE_TRANS_PARAM* lpTransCode,
                                          FLK_PASSIVE_TRANS_CALLBACK fnDataCallBack, void* pUser);
FLK_API int32_t FLK_TransCodeInputData(int32_t lPassiveHandle, char* pBuffer, uint32_t dwBufSize);
FLK_API int32_t FLK_StopPassiveTransCode(int32_t lPassiveHandle);
FLK_API int32_t FLK_GetPassiveTransChanNum(int32_t lPassiveHandle);

#ifdef __cplusplus
}
#endif

#endif
