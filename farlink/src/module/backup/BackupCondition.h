// The backup conditions: the caller's records of the five backup types and
// their wire bodies. Times go out as seconds of local standard time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FarlinkApi.h"  // FLK_DATETIME, the six-word time

struct FLK_BACKUP_FILE_ENTRY {
    char sFileName[100];
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uint32_t dwFileSize;
    char sText[32];
    uint8_t byFlag;
    uint8_t byRes[3];
};
static_assert(sizeof(FLK_BACKUP_FILE_ENTRY) == 188 && offsetof(FLK_BACKUP_FILE_ENTRY, struStartTime) == 100 &&
                  offsetof(FLK_BACKUP_FILE_ENTRY, dwFileSize) == 148 && offsetof(FLK_BACKUP_FILE_ENTRY, byFlag) == 184,
              "backup file entry");

struct FLK_BACKUP_BYNAME_COND {
    uint32_t dwWord;
    FLK_BACKUP_FILE_ENTRY struFile[20];
    char sText[32];
    uint8_t byValue1;
    uint8_t byValue2;
    uint8_t byRes[34];
};
static_assert(sizeof(FLK_BACKUP_BYNAME_COND) == 3832 && offsetof(FLK_BACKUP_BYNAME_COND, sText) == 3764 &&
                  offsetof(FLK_BACKUP_BYNAME_COND, byValue1) == 3796,
              "backup by name");

struct FLK_BACKUP_BYTIME_COND {
    uint32_t dwChannel;
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    char sText[32];
    uint8_t byValue1;
    uint8_t byValue2;
    uint8_t byValue3;
    uint8_t byRes[33];
};
static_assert(sizeof(FLK_BACKUP_BYTIME_COND) == 120 && offsetof(FLK_BACKUP_BYTIME_COND, sText) == 52 &&
                  offsetof(FLK_BACKUP_BYTIME_COND, byValue1) == 84,
              "backup by time");

struct FLK_BACKUP_PICTURE_ENTRY {
    char sName[64];
    FLK_DATETIME struTime;
    uint32_t dwWord;
    uint8_t byData[40];
    uint8_t byValue1;
    uint8_t byValue2;
    uint8_t byRes[30];
};
static_assert(sizeof(FLK_BACKUP_PICTURE_ENTRY) == 164 && offsetof(FLK_BACKUP_PICTURE_ENTRY, dwWord) == 88 &&
                  offsetof(FLK_BACKUP_PICTURE_ENTRY, byValue1) == 132,
              "backup picture entry");

struct FLK_BACKUP_PICTURE_COND {
    uint32_t dwWord;
    uint32_t dwCount;
    FLK_BACKUP_PICTURE_ENTRY struPicture[50];
    char sText[32];
    uint8_t bySpare;
    uint8_t byValue;
    uint8_t byRes[34];
};
static_assert(sizeof(FLK_BACKUP_PICTURE_COND) == 8276 && offsetof(FLK_BACKUP_PICTURE_COND, sText) == 8208 &&
                  offsetof(FLK_BACKUP_PICTURE_COND, byValue) == 8241,
              "backup pictures");

const uint32_t kBackupTypeCount = 5;

struct BACKUP_TYPE_INFO {
    uint32_t apiSize;   // the caller's condition
    uint32_t command;   // the device command
    uint32_t wireSize;  // the body on the wire
};
// Types 1..5; null for any other.
const BACKUP_TYPE_INFO* GetBackupTypeInfo(uint32_t type);

// Each writes its whole wire body (every byte not named is zero); the caller's
// condition has the API size of its type. 0, or -1 when a time cannot be converted.
int ConvertBackupByName(const uint8_t* api, uint8_t* wire);
int ConvertBackupByTime(const uint8_t* api, uint8_t* wire);
int ConvertBackupPicture(const uint8_t* api, uint8_t* wire);
int ConvertBackupType4(const uint8_t* api, uint8_t* wire);
int ConvertBackupType5(const uint8_t* api, uint8_t* wire);
// By type: the body into wire (room for the type's wire size).
int ConvertBackupCondition(uint32_t type, const uint8_t* api, uint8_t* wire);
