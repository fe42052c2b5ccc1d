// Device-side backups and the interrogation-room event resume: the user ID
// and the caller's record go to the backup engine as one block of its kind.
#include <vector>

#include "ExportFrame.h"
#include "FlkDeviceJobs.h"
#include "FlkInquest.h"
#include "base/globalcontrol/TimeCheck.h"
#include "module/backup/BackupEngine.h"

using namespace flkexport;

namespace {

// The record size of each kind 1..5.
constexpr uint32_t kRecordSize[6] = {0, 3832, 120, 8276, 364, 196};
// Byte offsets of the two times within the record of kind 2; they lie 24 bytes apart, and both
// fall inside its 120 bytes.
constexpr uint32_t kTimeStartAt = 4;
constexpr uint32_t kTimeEndAt = 28;

// The times are copied out rather than read through a cast, because the caller's untyped buffer
// need not be aligned for FLK_DATETIME. Reads from the record, so the null test must come first.
bool TimeRangeOk(const void* record)
{
    FLK_DATETIME start;
    FLK_DATETIME end;
    std::memcpy(&start, static_cast<const uint8_t*>(record) + kTimeStartAt, sizeof start);
    std::memcpy(&end, static_cast<const uint8_t*>(record) + kTimeEndAt, sizeof end);
    return CheckTimeRange(&start, &end) == 0;
}

// After the checks: the engine's use, the request block, the session.
int32_t StartBackup(int32_t userId, uint32_t kind, const void* record, bool markSuccess)
{
    CBackupEngine* engine = GetBackupEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    // The block is the user ID followed by the record, so for kind 2 it is kBackupRecordHead + 120
    // bytes. The kind indexes the table unchecked: FLK_Backup tests the range and the other
    // exports pass constants from 1 to 4.
    std::vector<uint8_t> request(kBackupRecordHead + kRecordSize[kind]);
    std::memcpy(request.data(), &userId, kBackupRecordHead);
    std::memcpy(request.data() + kBackupRecordHead, record, kRecordSize[kind]);
    int32_t handle = -1;
    if (engine->Backup(request.data(), uint32_t(request.size()), kind, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    // With markSuccess false, as FLK_BackupByName asks, the last error stays as the engine left
    // it. It also stays when the engine reports success but gives no handle.
    if (handle != -1 && markSuccess) {
        SetLastErrorNumber(FLK_ERR_NONE);
    }
    return handle;
}

// Serves backups and resumes alike, since both are sessions of the same engine and their handles
// come from StartBackup.
int32_t Progress(int32_t handle, uint32_t* state)
{
    if (!Started()) {
        return FALSE;
    }
    if (state == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetBackupEngineInstance()->GetBackupProgress(handle, state) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t Stop(int32_t handle)
{
    if (!Started()) {
        return FALSE;
    }
    CBackupEngine* engine = GetBackupEngineInstance();
    // The order matters: Fini runs only once the session has stopped, so a wrong handle leaves the
    // use count as it was. A failing Fini also makes the whole stop fail.
    if (engine->StopBackup(handle) != 0 || engine->Fini() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // namespace

extern "C" {

int32_t FLK_Backup(int32_t lUserID, uint32_t dwBackupType, void* lpBackupBuff, uint32_t dwBackupBuffSize)
{
    if (!Started()) {
        return -1;
    }
    if (lpBackupBuff == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    // The range tests come first because the kind then indexes a table of six entries. The size
    // must match exactly: kind 2 with 120 passes, with 119 or 121 it is refused. Kind 5 can be
    // started only through this export.
    if (dwBackupType < 1 || dwBackupType > 5 || dwBackupBuffSize != kRecordSize[dwBackupType]) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    return StartBackup(lUserID, dwBackupType, lpBackupBuff, true);
}

int32_t FLK_BackupByName(int32_t lUserID, void* lpBackupByName)
{
    if (!Started()) {
        return -1;
    }
    if (lpBackupByName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    // No size comes with the record, so the caller's buffer must hold the full 3832 bytes of kind
    // 1, all of which StartBackup copies.
    return StartBackup(lUserID, 1, lpBackupByName, false);
}

int32_t FLK_BackupByTime(int32_t lUserID, void* lpBackupByTime)
{
    if (!Started()) {
        return -1;
    }
    // The null test must stay on the left, since TimeRangeOk reads the record. An invalid range is
    // reported as a parameter error before the login is looked at.
    if (lpBackupByTime == nullptr || !TimeRangeOk(lpBackupByTime)) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    return StartBackup(lUserID, 2, lpBackupByTime, true);
}

int32_t FLK_BackupPicture(int32_t lUserID, void* lpBackupPicture)
{
    if (!Started()) {
        return -1;
    }
    if (lpBackupPicture == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    // Kind 3 copies 8276 bytes from the caller's buffer.
    return StartBackup(lUserID, 3, lpBackupPicture, true);
}

int32_t FLK_InquestResumeEvent(int32_t lUserID, void* lpResumeEvent)
{
    if (!Started()) {
        return -1;
    }
    if (lpResumeEvent == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The first four bytes of the record say which resume is meant; 1 and 2 are accepted. They are
    // copied out because the untyped buffer may be unaligned, and the whole record then goes on as
    // kind 4.
    uint32_t resumeKind = 0;
    std::memcpy(&resumeKind, lpResumeEvent, sizeof resumeKind);
    if (resumeKind != 1 && resumeKind != 2) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    return StartBackup(lUserID, 4, lpResumeEvent, true);
}

int32_t FLK_GetBackupProgress(int32_t lHandle, uint32_t* pState) { return Progress(lHandle, pState); }

int32_t FLK_InquestGetResumeProgress(int32_t lHandle, uint32_t* pState) { return Progress(lHandle, pState); }

int32_t FLK_StopBackup(int32_t lHandle) { return Stop(lHandle); }

int32_t FLK_InquestStopResume(int32_t lHandle) { return Stop(lHandle); }

}  // extern "C"
