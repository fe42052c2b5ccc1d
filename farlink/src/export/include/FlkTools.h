/* The device tool commands and the remote-control entry: snapshots, reboot,
 * alarm outputs, manual recording, panel keys, configuration files, local-
 * display playback, camera maintenance and a free-form custom command. */
#ifndef FLK_TOOLS_H
#define FLK_TOOLS_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Picture size and quality codes of a snapshot (4 bytes). */
typedef struct FLK_JPEGPARA {
    uint16_t wPicSize;
    uint16_t wPicQuality;
} FLK_JPEGPARA;
FLK_STATIC_ASSERT(sizeof(FLK_JPEGPARA) == 4, "snapshot parameter size");

/* A time as six words: year, month, day, hour, minute, second (24 bytes). */
typedef struct FLK_TIME {
    uint32_t dwYear;
    uint32_t dwMonth;
    uint32_t dwDay;
    uint32_t dwHour;
    uint32_t dwMinute;
    uint32_t dwSecond;
} FLK_TIME;
FLK_STATIC_ASSERT(sizeof(FLK_TIME) == 24, "time size");

/* A manual recording's start (108 bytes). */
typedef struct FLK_MANUAL_RECORD {
    FLK_STREAM_INFO struStreamInfo;
    uint32_t lRecordType;
    uint8_t byRes[32];
} FLK_MANUAL_RECORD;
FLK_STATIC_ASSERT(sizeof(FLK_MANUAL_RECORD) == 108, "manual record size");

/* What the device says of its stored historic data (24 bytes). */
typedef struct FLK_HISTORICDATA_INFO {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t byRes[16];
} FLK_HISTORICDATA_INFO;
FLK_STATIC_ASSERT(sizeof(FLK_HISTORICDATA_INFO) == 24, "historic data information size");

/* A disk's state in the work state (12 bytes). */
typedef struct FLK_DISKSTATE {
    uint32_t dwVolume;
    uint32_t dwFreeSpace;
    uint32_t dwHardDiskStatic;
} FLK_DISKSTATE;
FLK_STATIC_ASSERT(sizeof(FLK_DISKSTATE) == 12, "disk state size");

/* A channel's state in the short work state (36 bytes). */
typedef struct FLK_CHANNELSTATE {
    uint8_t byRecordStatic;
    uint8_t bySignalStatic;
    uint8_t byHardwareStatic;
    uint8_t byRes;
    uint32_t dwBitRate;
    uint32_t dwLinkNum;
    uint32_t dwClientIP[6];
} FLK_CHANNELSTATE;
FLK_STATIC_ASSERT(sizeof(FLK_CHANNELSTATE) == 36, "channel state size");

/* The short work state (796 bytes). */
typedef struct FLK_WORKSTATE {
    uint32_t dwDeviceStatic;
    FLK_DISKSTATE struHardDiskStatic[16];
    FLK_CHANNELSTATE struChanStatic[16];
    uint8_t byAlarmInStatic[16];
    uint8_t byAlarmOutStatic[4];
    uint32_t dwLocalDisplay;
} FLK_WORKSTATE;
FLK_STATIC_ASSERT(sizeof(FLK_WORKSTATE) == 796, "work state size");

/* An address as texts: dotted IPv4 and IPv6 (144 bytes). */
typedef struct FLK_IPADDR_TEXT {
    char sIpV4[16];
    char sIpV6[128];
} FLK_IPADDR_TEXT;
FLK_STATIC_ASSERT(sizeof(FLK_IPADDR_TEXT) == 144, "address text size");

/* A channel's state in the V30 work state (892 bytes). */
typedef struct FLK_CHANNELSTATE_V30 {
    uint8_t byRecordStatic;
    uint8_t bySignalStatic;
    uint8_t byHardwareStatic;
    uint8_t byRes1;
    uint32_t dwBitRate;
    uint32_t dwLinkNum;
    FLK_IPADDR_TEXT struClientIP[6];
    uint32_t dwIPLinkNum;
    uint8_t byExceedMaxLink;
    uint8_t byRes[11];
} FLK_CHANNELSTATE_V30;
FLK_STATIC_ASSERT(sizeof(FLK_CHANNELSTATE_V30) == 892, "V30 channel state size");

/* The V30 work state (57760 bytes). */
typedef struct FLK_WORKSTATE_V30 {
    uint32_t dwDeviceStatic;
    FLK_DISKSTATE struHardDiskStatic[33];
    FLK_CHANNELSTATE_V30 struChanStatic[64];
    uint8_t byAlarmInStatic[160];
    uint8_t byAlarmOutStatic[96];
    uint32_t dwLocalDisplay;
    uint8_t byAudioInChanStatus[2];
    uint8_t byRes[10];
} FLK_WORKSTATE_V30;
FLK_STATIC_ASSERT(sizeof(FLK_WORKSTATE_V30) == 57760, "V30 work state size");

/* The analysis device's work state (2920 bytes): 16 channel entries of 172
 * bytes from offset 6, laid out as the analysis records say. */
typedef struct FLK_VCA_DEV_WORKSTATUS {
    uint32_t dwSize;
    uint8_t byDeviceStatus;
    uint8_t byCpuLoad;
    uint8_t struVcaChanStatus[16][172];
    uint8_t byRes[162];
} FLK_VCA_DEV_WORKSTATUS;
FLK_STATIC_ASSERT(sizeof(FLK_VCA_DEV_WORKSTATUS) == 2920, "analysis work state size");

/* A dead-pixel correction (28 bytes; size word 28). */
typedef struct FLK_CORRECT_DEADPIXEL_PARAM {
    uint32_t dwSize;
    uint32_t dwCommand;
    uint32_t dwDeadPixelX;
    uint32_t dwDeadPixelY;
    uint8_t byRes[12];
} FLK_CORRECT_DEADPIXEL_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_CORRECT_DEADPIXEL_PARAM) == 28, "dead-pixel record size");

/* A continuous shoot (40 bytes; size word 40). */
typedef struct FLK_CONTINUOUS_SHOOT {
    uint32_t dwSize;
    uint8_t byShootType;
    uint8_t byShootNum;
    uint16_t wIntervalTime;
    uint16_t wValues[4];
    uint8_t byRes[24];
} FLK_CONTINUOUS_SHOOT;
FLK_STATIC_ASSERT(sizeof(FLK_CONTINUOUS_SHOOT) == 40, "continuous shoot size");

/* A plate camera's shutter (68 bytes). */
typedef struct FLK_VPD_SHUTTER {
    uint32_t dwCommand;
    uint32_t dwShutterSpeed;
    uint8_t byRes[60];
} FLK_VPD_SHUTTER;
FLK_STATIC_ASSERT(sizeof(FLK_VPD_SHUTTER) == 68, "shutter record size");

/* The labels to delete (1608 bytes): up to 20 label identifiers. */
typedef struct FLK_DEL_LABEL_ID {
    uint8_t byLabelID[64];
    uint8_t byRes[8];
} FLK_DEL_LABEL_ID;
typedef struct FLK_DEL_LABEL_PARAM {
    uint32_t dwSize;
    uint8_t byMode;
    uint8_t byRes1;
    uint16_t wLabelNum;
    FLK_DEL_LABEL_ID struLabel[20];
    uint8_t byRes[160];
} FLK_DEL_LABEL_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_DEL_LABEL_PARAM) == 1608, "label delete record size");

/* A label's new name (176 bytes). */
typedef struct FLK_MODIFY_LABEL_PARAM {
    uint8_t byLabelID[64];
    uint8_t byRes1[32];
    char sLabelName[40];
    uint8_t byRes[40];
} FLK_MODIFY_LABEL_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_MODIFY_LABEL_PARAM) == 176, "label modify record size");

/* The question and the answer of a channel's recorded time span (68 and 88 bytes). */
typedef struct FLK_RECORD_TIME_SPAN_INQUIRY {
    uint32_t dwSize;
    uint32_t dwType;
    uint8_t byRes[60];
} FLK_RECORD_TIME_SPAN_INQUIRY;
FLK_STATIC_ASSERT(sizeof(FLK_RECORD_TIME_SPAN_INQUIRY) == 68, "time span question size");
typedef struct FLK_RECORD_TIME_SPAN {
    uint32_t dwSize;
    FLK_TIME struBeginTime;
    FLK_TIME struEndTime;
    uint8_t byType;
    uint8_t byRes[35];
} FLK_RECORD_TIME_SPAN;
FLK_STATIC_ASSERT(sizeof(FLK_RECORD_TIME_SPAN) == 88, "time span size");

/* A manual snapshot's parameter (24 bytes). */
typedef struct FLK_MANUALSNAP {
    uint8_t byOSDEnable;
    uint8_t byRes[23];
} FLK_MANUALSNAP;
FLK_STATIC_ASSERT(sizeof(FLK_MANUALSNAP) == 24, "manual snapshot parameter size");

/* A plate camera's snapshot result (FlkAlarmRecords.h): its picture pointers
 * name the caller's buffers, each as long as the result's length says. */
struct SNAP_PLATE_RESULT;

/* One-shot commands on the user's link; records and buffers stay the caller's.
 * Other failures are the device's refusal or the link's error. */

/** Takes a JPEG snapshot of channel lChannel with the size and quality of
 * lpJpegPara and writes it to file sPicFileName. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null parameter or name, FLK_ERR_CREATE_FILE,
 * FLK_ERR_WRITE_FILE (the file is then deleted). */
FLK_API int32_t FLK_CaptureJPEGPicture(int32_t lUserID, int32_t lChannel, FLK_JPEGPARA* lpJpegPara,
                                       const char* sPicFileName);
/** Takes a JPEG snapshot into the caller's buffer sJpegPicBuffer (dwPicSize
 * bytes); *lpSizeReturned receives its length. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null parameter or buffer or a size of 0. */
FLK_API int32_t FLK_CaptureJPEGPicture_NEW(int32_t lUserID, int32_t lChannel, FLK_JPEGPARA* lpJpegPara,
                                           char* sJpegPicBuffer, uint32_t dwPicSize, uint32_t* lpSizeReturned);
/** Restarts the device. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_RebootDVR(int32_t lUserID);
/** Shuts the device down. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_ShutDownDVR(int32_t lUserID);
/** Writes the state of alarm outputs 0..3 to lpAlarmOutState, one byte each.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null array. */
FLK_API int32_t FLK_GetAlarmOut(int32_t lUserID, uint8_t* lpAlarmOutState);
/** Writes the state of alarm outputs 0..95 to lpAlarmOutState, one byte each
 * (older devices: 0..3). TRUE, or FALSE: FLK_ERR_PARAMETER for a null array. */
FLK_API int32_t FLK_GetAlarmOut_V30(int32_t lUserID, uint8_t* lpAlarmOutState);
/** Sets alarm output lAlarmOutPort to state lAlarmOutStatic. TRUE, or FALSE with
 * the device's refusal. */
FLK_API int32_t FLK_SetAlarmOut(int32_t lUserID, int32_t lAlarmOutPort, int32_t lAlarmOutStatic);
/** Starts recording channel lChannel with record type lRecordType. TRUE, or
 * FALSE with the device's refusal. */
FLK_API int32_t FLK_StartDVRRecord(int32_t lUserID, int32_t lChannel, int32_t lRecordType);
/** Stops recording channel lChannel. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_StopDVRRecord(int32_t lUserID, int32_t lChannel);
/** Presses front-panel key lKeyIndex. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_ClickKey(int32_t lUserID, int32_t lKeyIndex);
/** Locks the front panel. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_LockPanel(int32_t lUserID);
/** Unlocks the front panel. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_UnLockPanel(int32_t lUserID);
/** Starts the remote front-panel key mode. TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_StartPanelKey(int32_t lUserID);
/** Ends the remote front-panel key mode. TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_StopPanelKey(int32_t lUserID);
/** Rings the door bell. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_DoorBellControl(int32_t lUserID);
/** Sends the device the command to restore its configuration. TRUE, or FALSE
 * with the device's refusal. */
FLK_API int32_t FLK_RestoreConfig(int32_t lUserID);
/** Makes the device save its configuration. TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_SaveConfig(int32_t lUserID);
/** Asks whether the device answers. TRUE, or FALSE with the link's error. */
FLK_API int32_t FLK_TestDVRAlive(int32_t lUserID);
/** Sends the device its local preview command with value lValue. TRUE, or FALSE
 * with the device's refusal. */
FLK_API int32_t FLK_Preview(int32_t lUserID, int32_t lValue);
/** Sends the device its one-picture local preview command with value lValue.
 * TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_PreviewOne(int32_t lUserID, int32_t lValue);
/** Plays recording sFileName on the device's own display. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null name. */
FLK_API int32_t FLK_PlayBackByNameLocDisplay(int32_t lUserID, const char* sFileName);
/** Plays channel lChannel from lpStartTime to lpStopTime on the device's own
 * display. TRUE, or FALSE: FLK_ERR_PARAMETER for a bad time range. */
FLK_API int32_t FLK_PlayBackByTimeLocDisplay(int32_t lUserID, int32_t lChannel, FLK_TIME* lpStartTime,
                                             FLK_TIME* lpStopTime);
/** Stops the playback on the device's own display. TRUE, or FALSE with the
 * device's refusal. */
FLK_API int32_t FLK_StopLocDisplayPlay(int32_t lUserID);
/** Steers the playback on the device's own display with control code
 * lControlCode (5, 6, 7, 8, 18 or 19). TRUE, or FALSE: FLK_ERR_PARAMETER for
 * another code. */
FLK_API int32_t FLK_PlayControlLocDisplay(int32_t lUserID, int32_t lControlCode);
/** Runs the camera's shutter compensation. TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_ShutterCompensation(int32_t lUserID);
/** Focuses channel lChannel's lens once. TRUE, or FALSE with the device's
 * refusal. */
FLK_API int32_t FLK_FocusOnePush(int32_t lUserID, int32_t lChannel);
/** Resets channel lChannel's lens. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_ResetLens(int32_t lUserID, int32_t lChannel);
/** Starts a manual recording as lpManualRecord (108 bytes) says. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_StartManualRecord(int32_t lUserID, FLK_MANUAL_RECORD* lpManualRecord);
/** Stops the manual recording of the stream lpStreamInfo (72 bytes) names. TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_StopManualRecord(int32_t lUserID, FLK_STREAM_INFO* lpStreamInfo);
/** Sends custom command dwCustomCmd with the input lpInBuffer (dwInBufferSize
 * bytes); the reply goes into lpOutBuffer (dwOutBufferSize bytes), its length
 * to *lpBytesReturned. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_CustomConfig(int32_t lUserID, uint32_t dwCustomCmd, void* lpInBuffer, uint32_t dwInBufferSize,
                                 void* lpOutBuffer, uint32_t dwOutBufferSize, uint32_t* lpBytesReturned);
/** Reads what the device has stored of historic data on channel lChannel into
 * lpHisData (24 bytes). TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_GetHistoricDataInfo(int32_t lUserID, int32_t lChannel, FLK_HISTORICDATA_INFO* lpHisData);
/** Deletes the historic data of channel lChannel. TRUE, or FALSE with the
 * device's refusal. */
FLK_API int32_t FLK_ClearHistoricData(int32_t lUserID, int32_t lChannel);
/** Sends nCount pictures of nWidth x nHeight from pData to the device. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for null data, FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLQ_SendPicture(int32_t lUserID, int32_t nCount, const uint8_t* pData, int32_t nWidth,
                                int32_t nHeight);
/** Saves the device's configuration file to local file sFileName (the reply may
 * take 60 s). TRUE, or FALSE: FLK_ERR_PARAMETER for a null name,
 * FLK_ERR_CREATE_FILE, FLK_ERR_WRITE_FILE (the file is then deleted). */
FLK_API int32_t FLK_GetConfigFile(int32_t lUserID, const char* sFileName);
/** Reads the configuration file into sOutBuffer (dwOutSize bytes), its length to
 * *pReturnSize; with no buffer and a size of 0 only the length is asked. TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null pReturnSize or a buffer and size that
 * do not agree. */
FLK_API int32_t FLK_GetConfigFile_V30(int32_t lUserID, char* sOutBuffer, uint32_t dwOutSize, uint32_t* pReturnSize);
/** Reads the configuration file into sOutBuffer (dwOutSize bytes). TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null buffer. */
FLK_API int32_t FLK_GetConfigFile_EX(int32_t lUserID, char* sOutBuffer, uint32_t dwOutSize);
/** Sends local file sFileName to the device as its configuration file. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null name, FLK_ERR_OPEN_FILE, or the device's
 * refusal. */
FLK_API int32_t FLK_SetConfigFile(int32_t lUserID, const char* sFileName);
/** Sends dwInSize bytes of sInBuffer to the device as its configuration file.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer or a size of 0. */
FLK_API int32_t FLK_SetConfigFile_EX(int32_t lUserID, char* sInBuffer, uint32_t dwInSize);
/** Reads the device's short work state (disks and channels) into lpWorkState.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetDVRWorkState(int32_t lUserID, FLK_WORKSTATE* lpWorkState);
/** Reads the V30 work state into lpWorkState, from older devices widened. TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetDVRWorkState_V30(int32_t lUserID, FLK_WORKSTATE_V30* lpWorkState);
/** Reads the analysis device's work state into lpWorkState. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetVcaDevWorkState(int32_t lUserID, FLK_VCA_DEV_WORKSTATUS* lpWorkState);
/** Runs the dead-pixel correction lpInParam (dwSize 28) on channel lChannel.
 * TRUE, or FALSE with the conversion's error or the device's refusal. */
FLK_API int32_t FLK_CorrectDeadPixel(int32_t lUserID, int32_t lChannel, FLK_CORRECT_DEADPIXEL_PARAM* lpInParam);
/** Starts the continuous shoot lpInter (dwSize 40). TRUE, or FALSE with the
 * conversion's error or the device's refusal. */
FLK_API int32_t FLK_ContinuousShoot(int32_t lUserID, FLK_CONTINUOUS_SHOOT* lpInter);
/** Sets the shutter of plate camera channel lChannel from lpShutter (68 bytes).
 * TRUE, or FALSE with the conversion's error or the device's refusal. */
FLK_API int32_t FLQ_SetShutter(int32_t lUserID, int32_t lChannel, FLK_VPD_SHUTTER* lpShutter);
/** Deletes the record labels lpDelLabelParam names (up to 20). TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_DelRecordLabel(int32_t lUserID, FLK_DEL_LABEL_PARAM* lpDelLabelParam);
/** Renames a record label as lpModLabelParam says. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_ModifyRecordLabel(int32_t lUserID, FLK_MODIFY_LABEL_PARAM* lpModLabelParam);
/** Asks the recorded time span of channel dwChannel with the question lpInquiry
 * (dwSize 68); lpResult (88 bytes) receives the answer. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record or another size, FLK_ERR_VERSION_MISMATCH
 * for a reply of the wrong length. */
FLK_API int32_t FLK_InquiryRecordTimeSpan(int32_t lUserID, uint32_t dwChannel, FLK_RECORD_TIME_SPAN_INQUIRY* lpInquiry,
                                          FLK_RECORD_TIME_SPAN* lpResult);
/** Takes a plate snapshot as lpInter says; lpOutBuffer receives the result and
 * its pictures in the caller's buffers. TRUE, or FALSE: FLK_ERR_PARAMETER for a
 * null record, FLK_ERR_ALLOC_RESOURCE, FLK_ERR_NETWORK_DATA for a reply that
 * cannot be read. */
FLK_API int32_t FLK_ManualSnap(int32_t lUserID, FLK_MANUALSNAP* lpInter, struct SNAP_PLATE_RESULT* lpOutBuffer);
/** Reads the stored plate result of channel lChannel into lpOutBuffer as
 * FLK_ManualSnap does. TRUE, or FALSE as FLK_ManualSnap. */
FLK_API int32_t FLK_GetHistoricData(int32_t lUserID, int32_t lChannel, struct SNAP_PLATE_RESULT* lpOutBuffer);
/** Not offered: fails with FLK_ERR_PARAMETER for a bad time or a null name, else
 * FLK_ERR_NOT_SUPPORT; always -1. */
FLK_API int32_t FLK_GetBMPByTime(int32_t lUserID, int32_t lChannel, FLK_TIME* lpTime, const char* sFileName);
/** Not offered: returns FALSE at once and sets no error. */
FLK_API int32_t FLK_CommandDevice(int32_t lUserID, uint32_t dwCommand, void* lpInBuffer, uint32_t dwInBufferSize);
/** Kept for callers that set it: returns TRUE at once and does nothing. */
FLK_API int32_t FLK_SetSimAbilityPath(const char* szSimAbility, const char* szSoftwareVersion);

/** Runs device action dwCommand (an API command number; 20005 asks whether the
 * device is alive) with the input record lpInBuffer of dwInBufferSize bytes.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for an unknown command or an input of the
 * wrong size, FLK_ERR_ALLOC_RESOURCE, or the device's refusal. */
FLK_API int32_t FLK_RemoteControl(int32_t lUserID, uint32_t dwCommand, void* lpInBuffer, uint32_t dwInBufferSize);

#ifdef __cplusplus
}
#endif

#endif /* FLK_TOOLS_H */
