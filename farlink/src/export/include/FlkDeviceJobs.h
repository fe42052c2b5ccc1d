/* Long jobs a device runs while the caller polls them: disk format, firmware
 * upgrades, serial channels and the T1 test, file and audio transfers,
 * backups and the mail test. A start returns a job handle (0 up) or -1. */
#ifndef FLK_DEVICE_JOBS_H
#define FLK_DEVICE_JOBS_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every job is a session of its own: a start returns its handle, or -1 with
 * the user check's error, FLK_ERR_OVER_SDK_LIMIT when all sessions of its kind
 * run, FLK_ERR_ALLOC_RESOURCE, or the device's refusal. A job's handle ends
 * with its close or stop call, FLK_Logout_V30 of its user or the last
 * FLK_Cleanup. Polls and stops on a handle fail with FLK_ERR_PARAMETER outside
 * the table and FLK_ERR_ORDER for a handle that is not open. Callbacks run on
 * the job's own thread; their buffers are valid during the call only. */

/* Disk format. */
/** Starts formatting disk lDiskNumber as a job. The format handle, or -1. */
FLK_API int32_t FLK_FormatDisk(int32_t lUserID, int32_t lDiskNumber);
/** Writes the disk being formatted, its progress and the job's state to the
 * three pointers, all required. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * pointer, else the job's error. */
FLK_API int32_t FLK_GetFormatProgress(int32_t lFormatHandle, int32_t* pCurrentFormatDisk,
                                      int32_t* pCurrentDiskPos, int32_t* pFormatStatic);
/** Ends a format job and frees its handle. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_CloseFormatHandle(int32_t lFormatHandle);

/* Firmware upgrades. */
/** Starts sending firmware file sFileName to the device. The upgrade handle, or
 * -1: FLK_ERR_OPEN_FILE, else as the common rules above. */
FLK_API int32_t FLK_Upgrade(int32_t lUserID, const char* sFileName);
/** Starts sending the adapter's upgrade file sFileName. The upgrade handle, or
 * -1 as FLK_Upgrade. */
FLK_API int32_t FLK_AdapterUpgrade(int32_t lUserID, const char* sFileName);
/** Starts sending calibration file sFileName with value dwValue. The upgrade
 * handle, or -1 as FLK_Upgrade. */
FLK_API int32_t FLK_VcalibUpgrade(int32_t lUserID, uint32_t dwValue, const char* sFileName);
/** Starts sending the optical module's upgrade file sFileName with the 24-byte
 * parameter pOpticalParam (its size word, then 20 bytes). The upgrade handle,
 * or -1 as FLK_Upgrade. */
FLK_API int32_t FLK_OpticalUpgrade(int32_t lUserID, const char* sFileName, void* pOpticalParam);
/** The upgrade's state value, or -1 with the job's error. */
FLK_API int32_t FLK_GetUpgradeState(int32_t lUpgradeHandle);
/** The upgrade's progress in percent, or -1 with the job's error. */
FLK_API int32_t FLK_GetUpgradeProgress(int32_t lUpgradeHandle);
/** The upgrade's current step, its own progress to *pSubProgress; or -1 with the
 * job's error (-1 and FLK_ERR_NONE for an alarm-host upgrade, which has no
 * steps). */
FLK_API int32_t FLK_GetUpgradeStep(int32_t lUpgradeHandle, int32_t* pSubProgress);
/** Ends an upgrade job and frees its handle. TRUE, or FALSE with the job's
 * error. */
FLK_API int32_t FLK_CloseUpgradeHandle(int32_t lUpgradeHandle);
/** Sets the network the jobs run over: 0 a normal network, 1 a slow one (longer
 * waits). TRUE, or FALSE: FLK_ERR_PARAMETER for another value. */
FLK_API int32_t FLK_SetNetworkEnvironment(uint32_t dwEnvironmentLevel);

/* Serial channels: (handle, data, length, user value). */
typedef void (*FLK_SERIAL_DATA_CALLBACK)(int32_t lSerialHandle, char* pRecvDataBuffer, uint32_t dwBufSize,
                                         void* pUser);
/* The alarm host's serial data: (handle, port, 0 data / 1 status, data, length, user value). */
typedef void (*FLK_ALARMHOST_SERIAL_CALLBACK)(int32_t lSerialHandle, int32_t lPort, int32_t lFlag,
                                              char* pRecvDataBuffer, uint32_t dwBufSize, void* pUser);
/** Opens transparent channel lSerialPort to the device's serial port; data from
 * it goes to fSerialDataCallBack with pUser. The serial handle, or -1. */
FLK_API int32_t FLK_SerialStart(int32_t lUserID, int32_t lSerialPort, FLK_SERIAL_DATA_CALLBACK fSerialDataCallBack,
                                void* pUser);
/** Sends dwBufSize bytes of pSendBuf to serial channel lChannel of an open
 * serial link. TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer, else the
 * job's error. */
FLK_API int32_t FLK_SerialSend(int32_t lSerialHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize);
/** Closes a serial link and frees its handle. TRUE, or FALSE with the job's
 * error. */
FLK_API int32_t FLK_SerialStop(int32_t lSerialHandle);
/** Opens a serial link of type lSerialType (1 or 2) to an alarm host; data and
 * status go to fSerialDataCallBack with pUser. The serial handle, or -1:
 * FLK_ERR_PARAMETER for another type. */
FLK_API int32_t FLK_AlarmHostSerialStart(int32_t lUserID, int32_t lSerialType,
                                         FLK_ALARMHOST_SERIAL_CALLBACK fSerialDataCallBack, void* pUser);
/** Sends dwBufSize bytes to channel lChannel of an alarm-host serial link. TRUE,
 * or FALSE as FLK_SerialSend. */
FLK_API int32_t FLK_AlarmHostSerialSend(int32_t lSerialHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize);
/** Closes an alarm-host serial link. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_AlarmHostSerialStop(int32_t lSerialHandle);
/** Opens an analysis-debug link of type lType; its data goes to fDataCallBack
 * with pUser. The handle, or -1. */
FLK_API int32_t FLK_AlgoDebugStart(int32_t lUserID, int32_t lType, FLK_SERIAL_DATA_CALLBACK fDataCallBack,
                                   void* pUser);
/** Sends dwBufSize bytes to channel lChannel of an analysis-debug link. TRUE, or
 * FALSE as FLK_SerialSend. */
FLK_API int32_t FLK_AlgoDebugSend(int32_t lHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize);
/** Closes an analysis-debug link. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_AlgoDebugStop(int32_t lHandle);
/** Sends one block of at most 1016 bytes to the device's RS-232 port without a
 * serial link. TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer or a block
 * too long. */
FLK_API int32_t FLK_SendTo232Port(int32_t lUserID, char* pSendBuf, uint32_t dwBufSize);
/** Sends one block of at most 1016 bytes to serial port type dwSerialPort,
 * channel dwSerialIndex. TRUE, or FALSE as FLK_SendTo232Port. */
FLK_API int32_t FLK_SendToSerialPort(int32_t lUserID, uint32_t dwSerialPort, uint32_t dwSerialIndex, char* pSendBuf,
                                     uint32_t dwBufSize);

/* The T1 test's callback: (user ID, 0, data, length, user value); a null data once at the end. */
typedef void (*FLK_T1TEST_CALLBACK)(int32_t lUserID, int32_t lReserved, uint8_t* pData, uint32_t dwLength,
                                    void* pUser);
/* The T1 test parameter: 268 bytes the device reads, then the callback and its user value. */
typedef struct FLK_T1TEST_PARAM {
    uint8_t byParam[268];
    FLK_T1TEST_CALLBACK fnCallback;
    void* pUserData;
} FLK_T1TEST_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_T1TEST_PARAM) == 288, "T1 test parameter size");
/** Starts the T1 test with pT1TestParam (268 bytes for the device, then the
 * callback, called on the job's thread with a null data once at the end, and
 * its user value). The handle, or -1: FLK_ERR_PARAMETER for a null parameter. */
FLK_API int32_t FLK_StartT1Test(int32_t lUserID, FLK_T1TEST_PARAM* pT1TestParam);
/** Writes the T1 test's status to *pStatus. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null pointer, else the job's error. */
FLK_API int32_t FLK_GetT1TestStatus(int32_t lHandle, int32_t* pStatus);
/** Ends a T1 test and frees its handle. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_StopTT1Test(int32_t lHandle);

/* File upload and download. Upload types: 1, 3, and 4 (which needs an output buffer). */
/** Starts uploading local file sFileName as type dwUploadType (1, 3, or 4, which
 * needs lpOutBuffer) with the input lpInBuffer (dwInBufferSize bytes). The
 * upload handle, or -1: FLK_ERR_PARAMETER for another type or a missing buffer,
 * FLK_ERR_OPEN_FILE. */
FLK_API int32_t FLK_UploadFile_V40(int32_t lUserID, uint32_t dwUploadType, void* lpInBuffer, uint32_t dwInBufferSize,
                                   const char* sFileName, void* lpOutBuffer, uint32_t dwOutBufferSize);
/** As FLK_UploadFile_V40 without an output buffer. */
FLK_API int32_t FLK_UploadFile(int32_t lUserID, uint32_t dwUploadType, void* lpInBuffer, uint32_t dwInBufferSize,
                               const char* sFileName);
/** The upload's state; its progress in percent to *pProgress. Or -1 with the
 * job's error. */
FLK_API int32_t FLK_GetUploadState(int32_t lUploadHandle, uint32_t* pProgress);
/** Ends an upload and frees its handle. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_UploadClose(int32_t lUploadHandle);
/** Starts downloading a file of type dwDownloadType, named by lpInBuffer, into
 * local file sFileName. The download handle, or -1: FLK_ERR_PARAMETER for bad
 * arguments, FLK_ERR_CREATE_FILE. */
FLK_API int32_t FLK_StartDownload(int32_t lUserID, uint32_t dwDownloadType, void* lpInBuffer,
                                  uint32_t dwInBufferSize, const char* sFileName);
/** The download's state; its progress in percent to *pProgress. Or -1 with the
 * job's error. */
FLK_API int32_t FLK_GetDownloadState(int32_t lDownloadHandle, uint32_t* pProgress);
/** Ends a download and frees its handle. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_StopDownload(int32_t lHandle);

/* Audio and file transfers of a device's numbered audio files. */
typedef void (*FLK_AUDIO_DOWNLOAD_CALLBACK)(int32_t lUserID, uint32_t dwType, char* pData, uint32_t dwLength,
                                            void* pUser);
#ifndef FLK_AUDIO_TRANSFER_RECORDS
#define FLK_AUDIO_TRANSFER_RECORDS
/* A file (source 1) or a memory image (source 2). */
struct FLK_AUDIO_UPLOAD_PARAM {
    uint32_t dwSize;
    uint8_t bySource;
    uint8_t byOne; /* must be 1 */
    uint8_t byAudioIndex;
    uint8_t byType;
    char szFilePath[260];
    void* pMemory;
    uint32_t dwMemoryLength;
};
/* Into a file (target 1) or a data callback (target 2). */
struct FLK_AUDIO_DOWNLOAD_PARAM {
    uint32_t dwSize;
    uint8_t byTarget;
    uint8_t byOne; /* must be 1 */
    uint8_t byAudioIndex;
    uint8_t byRes;
    char szFilePath[260];
    FLK_AUDIO_DOWNLOAD_CALLBACK fnDataCallBack;
    void* pUserData;
};
#endif
typedef struct FLK_AUDIO_UPLOAD_PARAM FLK_AUDIO_UPLOAD_PARAM;
typedef struct FLK_AUDIO_DOWNLOAD_PARAM FLK_AUDIO_DOWNLOAD_PARAM;
/** Starts uploading local audio file sFileName of type dwType as the device's
 * audio file dwAudioIndex. The handle, or -1: FLK_ERR_OPEN_FILE, else as the
 * common rules above. */
FLK_API int32_t FLK_StartUploadAudio(int32_t lUserID, uint32_t dwAudioIndex, uint32_t dwType, const char* sFileName);
/** Starts downloading the device's audio file dwAudioIndex into local file
 * sFileName. The handle, or -1: FLK_ERR_CREATE_FILE, else as the common rules
 * above. */
FLK_API int32_t FLK_StartDownloadAudio(int32_t lUserID, uint32_t dwAudioIndex, const char* sFileName);
/** The audio transfer's progress in percent, or -1 with the job's error. */
FLK_API int32_t FLK_GetAudioProgress(int32_t lHandle);
/** Ends an audio transfer and frees its handle. TRUE, or FALSE with the job's
 * error. */
FLK_API int32_t FLK_StopAudioOperate(int32_t lHandle);
/** Sends the audio control command with dwValue1 and dwValue2 (a one-shot
 * command). TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_AudioCtrl(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2);
/** Starts uploading an audio file from a file (source 1) or a memory image
 * (source 2) as pParam says. The handle, or -1: FLK_ERR_PARAMETER for a null or
 * bad record, FLK_ERR_OPEN_FILE. */
FLK_API int32_t FLK_StartUploadFile(int32_t lUserID, FLK_AUDIO_UPLOAD_PARAM* pParam);
/** The upload's progress in percent, or -1 with the job's error. */
FLK_API int32_t FLK_GetUploadFileProgress(int32_t lHandle);
/** The upload's state, or -1 with the job's error. */
FLK_API int32_t FLK_GetUploadFileState(int32_t lHandle);
/** Ends an audio-file upload and frees its handle. TRUE, or FALSE with the job's
 * error. */
FLK_API int32_t FLK_StopUploadFile(int32_t lHandle);
/** Starts downloading an audio file into a file (target 1) or to pParam's data
 * callback (target 2, called on the job's thread). The handle, or -1:
 * FLK_ERR_PARAMETER for a null or bad record, FLK_ERR_CREATE_FILE. */
FLK_API int32_t FLK_StartDownloadFile(int32_t lUserID, FLK_AUDIO_DOWNLOAD_PARAM* pParam);
/** The download's progress in percent, or -1 with the job's error. */
FLK_API int32_t FLK_GetDownloadFileProgress(int32_t lHandle);
/** The download's state, or -1 with the job's error. */
FLK_API int32_t FLK_GetDownloadFileState(int32_t lHandle);
/** Ends an audio-file download and frees its handle. TRUE, or FALSE with the
 * job's error. */
FLK_API int32_t FLK_StopDownloadFile(int32_t lHandle);

/* Device-side backups. Kinds and record sizes: 1 by name (3832 bytes), 2 by
 * time (120: start time at byte 4, end time at byte 28), 3 pictures (8276),
 * 4 an interrogation-room event resume (364), 5 (196). */
/** Starts a device-side backup of kind dwBackupType with its record lpBackupBuff
 * (dwBackupBuffSize bytes, the size of that kind). The backup handle, or -1:
 * FLK_ERR_PARAMETER for another kind or size. */
FLK_API int32_t FLK_Backup(int32_t lUserID, uint32_t dwBackupType, void* lpBackupBuff, uint32_t dwBackupBuffSize);
/** Starts a backup of kind 1 (by file name, 3832-byte record). The handle, or -1
 * as FLK_Backup. */
FLK_API int32_t FLK_BackupByName(int32_t lUserID, void* lpBackupByName);
/** Starts a backup of kind 2 (by time, 120-byte record). The handle, or -1 as
 * FLK_Backup. */
FLK_API int32_t FLK_BackupByTime(int32_t lUserID, void* lpBackupByTime);
/** Starts a backup of kind 3 (pictures, 8276-byte record). The handle, or -1 as
 * FLK_Backup. */
FLK_API int32_t FLK_BackupPicture(int32_t lUserID, void* lpBackupPicture);
/** Writes the backup's state to *pState. TRUE, or FALSE: FLK_ERR_PARAMETER for a
 * null pointer, else the job's error. */
FLK_API int32_t FLK_GetBackupProgress(int32_t lHandle, uint32_t* pState);
/** Ends a backup and frees its handle. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_StopBackup(int32_t lHandle);

/* The mail-server test. */
/** Starts the device's mail-server test. The handle, or -1. */
FLK_API int32_t FLK_StartEmailTest(int32_t lUserID);
/** Writes the mail test's state to *pState. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null pointer, else the job's error. */
FLK_API int32_t FLK_GetEmailTestProgress(int32_t lEmailTestHandle, uint32_t* pState);
/** Ends the mail test and frees its handle. TRUE, or FALSE with the job's error. */
FLK_API int32_t FLK_StopEmailTest(int32_t lEmailTestHandle);

#ifdef __cplusplus
}
#endif

#endif
