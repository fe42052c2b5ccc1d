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

/* One-shot commands on the user's command link, except the passive sessions
 * at the end. All return TRUE/FALSE (handle functions a handle or -1) and
 * leave the reason of a failure in the calling thread's last error:
 * FLK_ERR_NOT_INIT before FLK_Init; FLK_ERR_PARAMETER, FLK_ERR_USER_NOT_EXIST
 * or FLK_ERR_USER_NOT_LOGGED_IN for the user; FLK_ERR_VERSION_MISMATCH for a
 * reply of the wrong length, the device's refusal or the link's error.
 * Success clears the last error unless the function says otherwise. No call
 * keeps state; records are the caller's and are only read or filled during
 * the call. */

/* Decoder commands. */
/** Starts decoding on decoder channel dwChannel from the 56-byte decoding source
 * lpSource. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, or the
 * device's refusal. */
FLK_API int32_t FLK_StartDecode(int32_t lUserID, uint32_t dwChannel, void* lpSource);
/** Stops decoding on decoder channel dwChannel. TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_StopDecode(int32_t lUserID, uint32_t dwChannel);
/** Reads the state of decoder channel dwChannel into lpState (60 bytes, filled
 * straight from the reply). TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record, or the device's refusal. */
FLK_API int32_t FLK_GetDecoderState(int32_t lUserID, uint32_t dwChannel, FLK_DECODER_STATE* lpState);
/** Writes the decoder information lpInfo (1144 bytes, dwSize checked) for
 * channel dwChannel. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or a
 * wrong size, or the device's refusal. */
FLK_API int32_t FLK_SetDecInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
/** Reads the decoder information of channel dwChannel into lpInfo (1144 bytes).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH
 * for a reply of the wrong length, or the device's refusal. */
FLK_API int32_t FLK_GetDecInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
/** Writes the decoder transmission ports lpPort (60 bytes, dwSize checked).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or a wrong size, or the
 * device's refusal. */
FLK_API int32_t FLK_SetDecTransPort(int32_t lUserID, void* lpPort);
/** Reads the decoder transmission ports into lpPort (60 bytes). TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH for a reply of
 * the wrong length, or the device's refusal. */
FLK_API int32_t FLK_GetDecTransPort(int32_t lUserID, void* lpPort);
/** Sends playback control code dwControlCode with value dwValue and the 124-byte
 * playback record lpPlayBack (dwSize checked) to channel dwChannel; when
 * lpOutValue is given it receives the device's 4-byte answer as received, else
 * no reply is asked for. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, a
 * wrong size, or a start time (offset 76) after the end time (offset 100) or
 * either invalid, nothing sent; or the device's refusal. */
FLK_API int32_t FLK_DecPlayBackCtrl(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode, uint32_t dwValue,
                                    uint32_t* lpOutValue, void* lpPlayBack);
/** Starts the special connection lpConnection (70 bytes) on channel dwChannel.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, or the device's refusal. */
FLK_API int32_t FLK_StartDecSpecialCon(int32_t lUserID, uint32_t dwChannel, void* lpConnection);
/** Stops the special connection lpConnection (70 bytes) on channel dwChannel;
 * the same command as FLK_StartDecSpecialCon with the stop flag. TRUE, or FALSE
 * as FLK_StartDecSpecialCon. */
FLK_API int32_t FLK_StopDecSpecialCon(int32_t lUserID, uint32_t dwChannel, void* lpConnection);
/** Sends decoder control code dwControlCode to channel dwChannel. TRUE, or FALSE
 * with the device's refusal. */
FLK_API int32_t FLK_DecCtrlDec(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode);
/** Sends screen control code dwControlCode to channel dwChannel. TRUE, or FALSE
 * with the device's refusal. */
FLK_API int32_t FLK_DecCtrlScreen(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode);
/** Reads the current link status of channel dwChannel into lpStatus (516 bytes,
 * dwSize checked). TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or a
 * wrong size, FLK_ERR_VERSION_MISMATCH for a reply of the wrong length, or the
 * device's refusal. */
FLK_API int32_t FLK_GetDecCurLinkStatus(int32_t lUserID, uint32_t dwChannel, void* lpStatus);

/* Decode channel state, settings and the transmission table. */
/** Reads the status of decode channel dwChannel into lpStatus (76 bytes). TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null record, or the device's refusal. */
FLK_API int32_t FLK_MatrixGetDecChanStatus(int32_t lUserID, uint32_t dwChannel, void* lpStatus);
/** Enables (dwEnable 1) or disables (0) decode channel dwChannel; the value goes
 * as one byte. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_MatrixSetDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t dwEnable);
/** Reads whether decode channel dwChannel is enabled into *lpEnable; lpEnable
 * may be null (the request is still sent). TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_MatrixGetDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t* lpEnable);
/** Sets the video standard dwStandard (one byte) of decode channel dwChannel.
 * TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_MatrixSetVideoStandard(int32_t lUserID, uint32_t dwChannel, uint32_t dwStandard);
/** Reads the video standard of decode channel dwChannel into *lpStandard. TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null output (tested after the reply), or
 * the device's refusal. */
FLK_API int32_t FLK_MatrixGetVideoStandard(int32_t lUserID, uint32_t dwChannel, uint32_t* lpStandard);
/** Reads the configuration of decode channel dwChannel into lpCfg (72 bytes;
 * zeroed first, dwSize set to 72). TRUE, leaving the last error as it was, or
 * FALSE: FLK_ERR_PARAMETER for a null record, FLK_ERR_VERSION_MISMATCH when the
 * reply's length is not 72 (the record stays zeroed), or the device's refusal. */
FLK_API int32_t FLK_MatrixGetDecChanCfg(int32_t lUserID, uint32_t dwChannel, FLK_DECCHAN_CFG* lpCfg);
/** Writes the configuration lpCfg (72 bytes; its dwSize is not checked, 72 is
 * sent) of decode channel dwChannel. TRUE, or FALSE: FLK_ERR_PARAMETER for a
 * null record, or the device's refusal. */
FLK_API int32_t FLK_MatrixSetDecChanCfg(int32_t lUserID, uint32_t dwChannel, FLK_DECCHAN_CFG* lpCfg);
/** Adjusts the picture of decode channel dwChannel: adjustment kind dwKind,
 * value dwValue. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_MatrixPicAdjust(int32_t lUserID, uint32_t dwChannel, uint32_t dwKind, uint32_t dwValue);
/** Writes the device's transmission table lpTable (2056 bytes, 64 entries).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null table, or the device's refusal. */
FLK_API int32_t FLK_MatrixSetTranInfo(int32_t lUserID, void* lpTable);
/** Reads the device's transmission table into lpTable (2056 bytes). TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null table, or the device's refusal. */
FLK_API int32_t FLK_MatrixGetTranInfo(int32_t lUserID, void* lpTable);
/** Writes the V30 transmission table lpTable (14344 bytes); a device older than
 * version 0x0300209C gets it reduced to the table of FLK_MatrixSetTranInfo.
 * TRUE, or FALSE as FLK_MatrixSetTranInfo. */
FLK_API int32_t FLK_MatrixSetTranInfo_V30(int32_t lUserID, void* lpTable);
/** Reads the V30 transmission table into lpTable (14344 bytes); from a device
 * older than version 0x0300209C the old table, converted. TRUE, or FALSE as
 * FLK_MatrixGetTranInfo. */
FLK_API int32_t FLK_MatrixGetTranInfo_V30(int32_t lUserID, void* lpTable);

/* Remote play. */
/** Tells decode channel dwChannel what to play from another device: lpPlay, the
 * 252-byte remote play record (dwSize 252); in play-by-time mode (mode 1 at
 * offset 72) the start and end times at 76 and 100 are checked. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record, a wrong size or an invalid time range,
 * or the device's refusal. */
FLK_API int32_t FLK_MatrixSetRemotePlay(int32_t lUserID, uint32_t dwChannel, void* lpPlay);
/** As FLK_MatrixSetRemotePlay with the 444-byte V41 record lpPlay (mode at 200,
 * times at 204 and 228); a device older than version 0x04012E05 gets it reduced
 * and sent through FLK_MatrixSetRemotePlay. TRUE, or FALSE as
 * FLK_MatrixSetRemotePlay. */
FLK_API int32_t FLK_MatrixSetRemotePlay_V41(int32_t lUserID, uint32_t dwChannel, void* lpPlay);
/** Steers the remote play of channel dwChannel: dwControlCode 1..7, 9, 10, 12 or
 * 33 with value dwValue; on success *lpOutValue, when given, receives dwValue.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for any other code (nothing sent), or the
 * device's refusal. */
FLK_API int32_t FLK_MatrixSetRemotePlayControl(int32_t lUserID, uint32_t dwChannel, uint32_t dwControlCode,
                                               uint32_t dwValue, uint32_t* lpOutValue);
/** Reads the remote play state of channel dwChannel into lpStatus (100 bytes,
 * dwSize set to 100). TRUE, or FALSE: FLK_ERR_PARAMETER for a null record
 * (tested after the reply), or the device's refusal. */
FLK_API int32_t FLK_MatrixGetRemotePlayStatus(int32_t lUserID, uint32_t dwChannel, FLK_REMOTE_PLAY_STATUS* lpStatus);

/* Dynamic and loop decoding. */
/** Starts dynamic decoding of one source on decode channel dwChannel: lpSource,
 * the 76-byte old source record (dwSize 76). TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null record or a wrong size, or the device's refusal. */
FLK_API int32_t FLK_MatrixStartDynamic(int32_t lUserID, uint32_t dwChannel, void* lpSource);
/** As FLK_MatrixStartDynamic with the 492-byte V30 source record (dwSize 492); a
 * device older than version 0x0300209C gets it reduced to the old record. TRUE,
 * or FALSE as FLK_MatrixStartDynamic. */
FLK_API int32_t FLK_MatrixStartDynamic_V30(int32_t lUserID, uint32_t dwChannel, void* lpSource);
/** As FLK_MatrixStartDynamic with the 624-byte EX source record (dwSize 624); a
 * device older than version 0x0300209C gets it reduced to the old record. TRUE,
 * or FALSE as FLK_MatrixStartDynamic. */
FLK_API int32_t FLK_MatrixStartDynamic_EX(int32_t lUserID, uint32_t dwChannel, void* lpSource);
/** As FLK_MatrixStartDynamic with the 372-byte V41 source record (dwSize 372); a
 * device without the V41 decode-channel capability gets it mapped to the V30
 * record and sent through FLK_MatrixStartDynamic_V30. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record, a wrong size, or neither channel field
 * set; FLK_ERR_NOT_SUPPORT for mode 2 or 3 on a device without that capability
 * (nothing sent); or the device's refusal. */
FLK_API int32_t FLK_MatrixStartDynamic_V41(int32_t lUserID, uint32_t dwChannel, void* lpSource);
/** Stops dynamic decoding on decode channel dwChannel. TRUE, or FALSE with the
 * device's refusal. */
FLK_API int32_t FLK_MatrixStopDynamic(int32_t lUserID, uint32_t dwChannel);
/** Writes the loop decoding table of channel dwChannel: lpTable, the 1224-byte
 * old table of 16 entries. TRUE, or FALSE: FLK_ERR_PARAMETER for a null table,
 * or the device's refusal. */
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** Reads the old loop decoding table of channel dwChannel into lpTable (1224
 * bytes, dwSize set). TRUE, or FALSE: FLK_ERR_PARAMETER for a null table
 * (tested after the reply), or the device's refusal. */
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** Writes the V30 loop table lpTable (31512 bytes, dwSize checked, 64 entries);
 * a device older than version 0x0300209C gets only the first 16 entries,
 * reduced to the old table. TRUE, or FALSE: FLK_ERR_PARAMETER for a null table
 * or a wrong size, or the device's refusal. */
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** Reads the V30 loop table of channel dwChannel into lpTable (31512 bytes,
 * zeroed and dwSize set); from a device older than version 0x0300209C only the
 * table value and the first 16 entries are filled, the rest left as it was.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null table, FLK_ERR_VERSION_MISMATCH
 * for an old reply of the wrong length, or the device's refusal. */
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** As FLK_MatrixSetLoopDecChanInfo_V30 with the 39960-byte EX loop table (dwSize
 * checked). TRUE, or FALSE as FLK_MatrixSetLoopDecChanInfo_V30. */
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo_EX(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** As FLK_MatrixGetLoopDecChanInfo_V30 with the 39960-byte EX loop table. TRUE,
 * or FALSE as FLK_MatrixGetLoopDecChanInfo_V30. */
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo_EX(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** Writes the V41 loop table lpTable (19480 bytes, dwSize checked); a device
 * without the V41 decode-channel capability gets it mapped to the V30 table and
 * sent through FLK_MatrixSetLoopDecChanInfo_V30. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null table, a wrong size or an entry without a
 * channel, or the device's refusal. */
FLK_API int32_t FLK_MatrixSetLoopDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** Reads the V41 loop table of channel dwChannel into lpTable (19480 bytes,
 * zeroed first); without the V41 capability it is read with
 * FLK_MatrixGetLoopDecChanInfo_V30 and mapped. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null table or an old entry without a first address,
 * or the errors of the read. */
FLK_API int32_t FLK_MatrixGetLoopDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpTable);
/** Enables (dwEnable 1) or disables (0) loop decoding on channel dwChannel; the
 * value goes as one byte. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_MatrixSetLoopDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t dwEnable);
/** Reads whether loop decoding is enabled on channel dwChannel into *lpEnable.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null output (tested after the reply),
 * or the device's refusal. */
FLK_API int32_t FLK_MatrixGetLoopDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t* lpEnable);
/** Reads the device's loop decoding enable value into *lpEnable; lpEnable may be
 * null. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_MatrixGetLoopDecEnable(int32_t lUserID, uint32_t* lpEnable);
/** Reads which source decode channel dwChannel decodes into lpInfo (the 256-byte
 * old channel information). TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record, or the device's refusal. */
FLK_API int32_t FLK_MatrixGetDecChanInfo(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
/** As FLK_MatrixGetDecChanInfo into the 864-byte V30 record; a device older than
 * version 0x0300209C answers with the old record, copied field by field. TRUE,
 * or FALSE as FLK_MatrixGetDecChanInfo. */
FLK_API int32_t FLK_MatrixGetDecChanInfo_V30(int32_t lUserID, uint32_t dwChannel, void* lpInfo);
/** As FLK_MatrixGetDecChanInfo into the 680-byte V41 record (dwSize set to 680);
 * without the V41 capability it is read with FLK_MatrixGetDecChanInfo_V30 and
 * mapped. TRUE, leaving the last error as it was, or FALSE as
 * FLK_MatrixGetDecChanInfo. */
FLK_API int32_t FLK_MatrixGetDecChanInfo_V41(int32_t lUserID, uint32_t dwChannel, void* lpInfo);

/* Passive decode and transcode sessions. */
/** Starts a passive decode session: the caller's stream goes to decode channel
 * dwDecChanNum of the decoder as lpParam says (transport, port, address, stream
 * mode; not checked here). Returns the session handle 0..511 and clears the
 * last error, or -1: FLK_ERR_PARAMETER for a null record, FLK_ERR_ORDER,
 * FLK_ERR_OVER_SDK_LIMIT when all 512 sessions are in use,
 * FLK_ERR_ALLOC_RESOURCE, or the link's error. */
FLK_API int32_t FLK_MatrixStartPassiveDecode(int32_t lUserID, uint32_t dwDecChanNum, FLK_PASSIVE_LINK_PARAM* lpParam);
/** Sends one block of stream data (pSendBuf, dwBufSize bytes, below 0x40000) on
 * the passive decode session; blocks up to 2000 ms when the session announces
 * blocks. TRUE (the last error is not cleared), or FALSE: FLK_ERR_PARAMETER for
 * a handle outside 0..511, a null buffer or too long a block, FLK_ERR_ORDER for
 * no session, FLK_ERR_BUSY while the device has paused the session. */
FLK_API int32_t FLK_MatrixSendData(int32_t lPassiveHandle, char* pSendBuf, uint32_t dwBufSize);
/** Returns the last status the device reported for the passive decode session (1
 * normal, 2 pause, 3 resume, 4 decode error, 5 heartbeat, others as received),
 * or -1: FLK_ERR_ORDER before any status or for no session, FLK_ERR_PARAMETER
 * for a handle outside 0..511. Takes no lock. */
FLK_API int32_t FLK_MatrixGetPassiveDecodeStatus(int32_t lPassiveHandle);
/** Stops the passive decode session (the device is told to stop; the session is
 * destroyed even when that fails); the handle is invalid afterwards. TRUE with
 * the last error cleared, or FALSE: FLK_ERR_PARAMETER for a handle outside
 * 0..511, FLK_ERR_ORDER for no session. */
FLK_API int32_t FLK_MatrixStopPassiveDecode(int32_t lPassiveHandle);
/** Sends the 28-byte control record lpControl (dwSize 28: control code,
 * parameter) for passive decode channel dwDecChanNum. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record or another size (nothing sent), or the
 * command's error. */
FLK_API int32_t FLK_MatrixPassiveDecodeControl(int32_t lUserID, uint32_t dwDecChanNum, FLK_PASSIVE_CTRL_PARAM* lpControl);
/** Starts a passive transcode session on the transcoding device: lpStream the
 * 72-byte stream record, lpCompression the 116-byte compression record,
 * lpTransCode the session's own record; fnDataCallBack (not checked) receives
 * the transcoded stream with pUser on the session's threads. Returns the
 * session handle 0..511 and clears the last error, or -1: FLK_ERR_PARAMETER for
 * a null record or a data mode other than 1 or 2, the engine's or the link's
 * error. */
FLK_API int32_t FLK_StartPassiveTransCode(int32_t lUserID, FLK_STREAM_INFO* lpStream, void* lpCompression,
                                          FLK_PASSIVE_TRANS_PARAM* lpTransCode,
                                          FLK_PASSIVE_TRANS_CALLBACK fnDataCallBack, void* pUser);
/** Hands one block of stream data (pBuffer, dwBufSize bytes, below 0x40000) to
 * the transcode session and blocks, without a time limit, until its send thread
 * has sent it. TRUE (the last error is not cleared), or FALSE:
 * FLK_ERR_PARAMETER for too long a block or a bad handle, FLK_ERR_BUSY for a
 * session in error, or the send's failure. */
FLK_API int32_t FLK_TransCodeInputData(int32_t lPassiveHandle, char* pBuffer, uint32_t dwBufSize);
/** Stops and destroys the passive transcode session; the handle is invalid
 * afterwards. TRUE (the last error is not cleared), or FALSE: FLK_ERR_PARAMETER
 * for a handle outside 0..511, FLK_ERR_ORDER for no session. */
FLK_API int32_t FLK_StopPassiveTransCode(int32_t lPassiveHandle);
/** Returns the transcode channel number the device assigned to the session, or
 * -1: FLK_ERR_ORDER when the session is not linked or missing,
 * FLK_ERR_PARAMETER for a handle outside 0..511. */
FLK_API int32_t FLK_GetPassiveTransChanNum(int32_t lPassiveHandle);

#ifdef __cplusplus
}
#endif

#endif
