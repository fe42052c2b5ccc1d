/* Long jobs a device runs while the caller polls them: disk format, firmware
 * upgrades, serial channels and the T1 test, file and audio transfers,
 * backups and the mail test. A start returns a job handle (0 up) or -1. */
#ifndef FLK_DEVICE_JOBS_H
#define FLK_DEVICE_JOBS_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Disk format. */
FLK_API int32_t FLK_FormatDisk(int32_t lUserID, int32_t lDiskNumber);
FLK_API int32_t FLK_GetFormatProgress(int32_t lFormatHandle, int32_t* pCurrentFormatDisk,
                                      int32_t* pCurrentDiskPos, int32_t* pFormatStatic);
FLK_API int32_t FLK_CloseFormatHandle(int32_t lFormatHandle);

/* Firmware upgrades. */
FLK_API int32_t FLK_Upgrade(int32_t lUserID, const char* sFileName);
FLK_API int32_t FLK_AdapterUpgrade(int32_t lUserID, const char* sFileName);
FLK_API int32_t FLK_VcalibUpgrade(int32_t lUserID, uint32_t dwValue, const char* sFileName);
/* The optical module's 24-byte parameter: its size word, then 20 bytes. */
FLK_API int32_t FLK_OpticalUpgrade(int32_t lUserID, const char* sFileName, void* pOpticalParam);
FLK_API int32_t FLK_GetUpgradeState(int32_t lUpgradeHandle);
FLK_API int32_t FLK_GetUpgradeProgress(int32_t lUpgradeHandle);
FLK_API int32_t FLK_GetUpgradeStep(int32_t lUpgradeHandle, int32_t* pSubProgress);
FLK_API int32_t FLK_CloseUpgradeHandle(int32_t lUpgradeHandle);
/* 0 a normal network, 1 a slow one. */
FLK_API int32_t FLK_SetNetworkEnvironment(uint32_t dwEnvironmentLevel);

/* Serial channels: (handle, data, length, user value). */
typedef void (*FLK_SERIAL_DATA_CALLBACK)(int32_t lSerialHandle, char* pRecvDataBuffer, uint32_t dwBufSize,
                                         void* pUser);
/* The alarm host's serial data: (handle, port, 0 data / 1 status, data, length, user value). */
typedef void (*FLK_ALARMHOST_SERIAL_CALLBACK)(int32_t lSerialHandle, int32_t lPort, int32_t lFlag,
                                              char* pRecvDataBuffer, uint32_t dwBufSize, void* pUser);
FLK_API int32_t FLK_SerialStart(int32_t lUserID, int32_t lSerialPort, FLK_SERIAL_DATA_CALLBACK fSerialDataCallBack,
                                void* pUser);
FLK_API int32_t FLK_SerialSend(int32_t lSerialHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_SerialStop(int32_t lSerialHandle);
FLK_API int32_t FLK_AlarmHostSerialStart(int32_t lUserID, int32_t lSerialType,
                                         FLK_ALARMHOST_SERIAL_CALLBACK fSerialDataCallBack, void* pUser);
FLK_API int32_t FLK_AlarmHostSerialSend(int32_t lSerialHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_AlarmHostSerialStop(int32_t lSerialHandle);
FLK_API int32_t FLK_AlgoDebugStart(int32_t lUserID, int32_t lType, FLK_SERIAL_DATA_CALLBACK fDataCallBack,
                                   void* pUser);
FLK_API int32_t FLK_AlgoDebugSend(int32_t lHandle, int32_t lChannel, char* pSendBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_AlgoDebugStop(int32_t lHandle);
/* One block of at most 1016 bytes to a serial port. */
FLK_API int32_t FLK_SendTo232Port(int32_t lUserID, char* pSendBuf, uint32_t dwBufSize);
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
FLK_API int32_t FLK_StartT1Test(int32_t lUserID, FLK_T1TEST_PARAM* pT1TestParam);
FLK_API int32_t FLK_GetT1TestStatus(int32_t lHandle, int32_t* pStatus);
FLK_API int32_t FLK_StopTT1Test(int32_t lHandle);

/* File upload and download. Upload types: 1, 3, and 4 (which needs an output buffer). */
FLK_API int32_t FLK_UploadFile_V40(int32_t lUserID, uint32_t dwUploadType, void* lpInBuffer, uint32_t dwInBufferSize,
                                   const char* sFileName, void* lpOutBuffer, uint32_t dwOutBufferSize);
FLK_API int32_t FLK_UploadFile(int32_t lUserID, uint32_t dwUploadType, void* lpInBuffer, uint32_t dwInBufferSize,
                               const char* sFileName);
FLK_API int32_t FLK_GetUploadState(int32_t lUploadHandle, uint32_t* pProgress);
FLK_API int32_t FLK_UploadClose(int32_t lUploadHandle);
FLK_API int32_t FLK_StartDownload(int32_t lUserID, uint32_t dwDownloadType, void* lpInBuffer,
                                  uint32_t dwInBufferSize, const char* sFileName);
FLK_API int32_t FLK_GetDownloadState(int32_t lDownloadHandle, uint32_t* pProgress);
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
FLK_API int32_t FLK_StartUploadAudio(int32_t lUserID, uint32_t dwAudioIndex, uint32_t dwType, const char* sFileName);
FLK_API int32_t FLK_StartDownloadAudio(int32_t lUserID, uint32_t dwAudioIndex, const char* sFileName);
FLK_API int32_t FLK_GetAudioProgress(int32_t lHandle);
FLK_API int32_t FLK_StopAudioOperate(int32_t lHandle);
FLK_API int32_t FLK_AudioCtrl(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2);
FLK_API int32_t FLK_StartUploadFile(int32_t lUserID, FLK_AUDIO_UPLOAD_PARAM* pParam);
FLK_API int32_t FLK_GetUploadFileProgress(int32_t lHandle);
FLK_API int32_t FLK_GetUploadFileState(int32_t lHandle);
FLK_API int32_t FLK_StopUploadFile(int32_t lHandle);
FLK_API int32_t FLK_StartDownloadFile(int32_t lUserID, FLK_AUDIO_DOWNLOAD_PARAM* pParam);
FLK_API int32_t FLK_GetDownloadFileProgress(int32_t lHandle);
FLK_API int32_t FLK_GetDownloadFileState(int32_t lHandle);
FLK_API int32_t FLK_StopDownloadFile(int32_t lHandle);

/* Device-side backups. Kinds and record sizes: 1 by name (3832 bytes), 2 by
 * time (120: start time at byte 4, end time at byte 28), 3 pictures (8276),
 * 4 an interrogation-room event resume (364), 5 (196). */
FLK_API int32_t FLK_Backup(int32_t lUserID, uint32_t dwBackupType, void* lpBackupBuff, uint32_t dwBackupBuffSize);
FLK_API int32_t FLK_BackupByName(int32_t lUserID, void* lpBackupByName);
FLK_API int32_t FLK_BackupByTime(int32_t lUserID, void* lpBackupByTime);
FLK_API int32_t FLK_BackupPicture(int32_t lUserID, void* lpBackupPicture);
FLK_API int32_t FLK_GetBackupProgress(int32_t lHandle, uint32_t* pState);
FLK_API int32_t FLK_StopBackup(int32_t lHandle);

/* The mail-server test. */
FLK_API int32_t FLK_StartEmailTest(int32_t lUserID);
FLK_API int32_t FLK_GetEmailTestProgress(int32_t lEmailTestHandle, uint32_t* pState);
FLK_API int32_t FLK_StopEmailTest(int32_t lEmailTestHandle);

#ifdef __cplusplus
}
#endif

#endif
