/*
 * Carries one log search from the caller's condition to the records handed back. SetSearchParam
 * looks up the command's row and copies the condition into the area kept for that command.
 * PrepareSearch then allocates and empties the store by that row, and BuildRequest turns the saved
 * condition into the request body. StoreRecords puts wire records into the store, and
 * GetNextRecord takes them out one at a time, converting by command. When the store yields
 * nothing, LogAnswerWithoutRecord works out the answer from the link flag, two semaphores and the
 * record count. SetSearchParam has to run first, because the other steps depend on m_command and
 * m_row.
 */
#include "module/query/NetSearchLog.h"

#include <cstring>

#include "base/baseengine/ModuleTable.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/query/LogSearchRecords.h"
#include "module/query/SearchStartInfo.h"

namespace {

// Columns are the command, the bytes of one wire record and the capacity handed to the store. A
// new command needs a case in BuildRequest, which otherwise returns -1, and one in GetNextRecord,
// which otherwise delivers a zeroed record.
const LOG_SEARCH_COMMAND kCommands[] = {
    {kCmdFindLog, kLogRecordSize, 2000},
    {kCmdFindLogV30, kLogV30RecordSize, 2000},
    {kCmdFindLogFace, kLogFaceRecordSize, 500},
    // The matrix log is held to the capacity of 0x111000, which is the same.
    {kCmdFindLogMatrix, kLogV30RecordSize, 2000},
    {kCmdFindAlarmHostLog, kAlarmHostRecordSize, 2000},
    {kCmdFindFaceMatchAlarm, kFaceMatchAlarmRecordSize, 2000},
    {kCmdFindDataBase, kDataBaseRecordSize, 2000},
};

// Applies to each mark separately, so a call that finds neither one can wait twice, about 20 ms
// together.
const int32_t kMarkWaitMs = 10;

}  // namespace

const LOG_SEARCH_COMMAND* FindLogSearchCommand(uint32_t command)
{
    return FindSearchCommandRow(kCommands, command);
}

int CNetSearchLog::Stop() { return StopSearch(ModuleParams::SearchLog.id); }

int CNetSearchLog::SetSearchParam(int32_t user, int32_t index, uint32_t command, const void* cond, uint32_t len)
{
    m_user = user;
    m_index = index;
    m_command = command;
    m_row = FindLogSearchCommand(command);
    // The members are already set at this point, so a refused command leaves m_row null, which the
    // later methods test for.
    if (cond == nullptr || m_row == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] log search 0x%x refused", index, command);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The four commands not named below share m_logCond; BuildRequest must read from the same area
    // that is chosen here.
    uint8_t* area = m_logCond;
    uint32_t areaSize = kLogCondSize;
    if (command == kCmdFindAlarmHostLog) {
        area = m_alarmHostCond;
        areaSize = kAlarmHostCondSize;
    } else if (command == kCmdFindDataBase) {
        area = m_dataBaseCond;
        areaSize = kDataBaseCondSize;
    } else if (command == kCmdFindFaceMatchAlarm) {
        area = m_faceMatchCond;
        areaSize = kFaceMatchAlarmCondSize;
    }
    // A condition longer than its area is refused rather than cut.
    if (len > areaSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Clearing the whole area first keeps the tail of an earlier, longer condition out of the
    // request when len is short.
    std::memset(area, 0, areaSize);
    std::memcpy(area, cond, len);
    m_pushMode = LoginPushMode(user);
    return 0;
}

int CNetSearchLog::PrepareSearch()
{
    if (CNetSearchBase::PrepareSearch() != 0) {
        return -1;
    }
    // This command fixes the first two words of the condition whatever the caller passed. Only the
    // saved copy changes, and it has to happen before BuildRequest reads it.
    if (m_command == kCmdFindLogFace) {
        const uint32_t major = 4, minor = 162;
        std::memcpy(m_logCond + 0, &major, 4);
        std::memcpy(m_logCond + 4, &minor, 4);
    }
    // A repeated prepare keeps the existing buffer and only empties it. The second test catches
    // both a missing row and an allocation that failed.
    if (!m_store.Allocated() && m_row != nullptr) {
        m_store.Allocate(m_row->capacity, m_row->wireRecord);
    }
    if (!m_store.Allocated()) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Unknown command", m_index);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_store.Empty();
    return 0;
}

int CNetSearchLog::BuildRequest(uint8_t* buf, uint32_t* len, int32_t sessionIndex)
{
    const bool push = m_pushMode == 1;
    uint32_t need = 0;
    // The size is settled before anything is written, because the builders get no buffer length.
    // On entry *len is the room available; it becomes the body size only on success.
    switch (m_command) {
    case kCmdFindLog:
    case kCmdFindLogV30:
    case kCmdFindLogFace:
        need = push ? kLogPushRequestSize : kLogRequestSize;
        break;
    case kCmdFindLogMatrix:
        need = kMatrixLogRequestSize;
        break;
    case kCmdFindAlarmHostLog:
        need = push ? kAlarmHostPushRequestSize : kAlarmHostRequestSize;
        break;
    case kCmdFindDataBase:
        need = kDataBaseRequestSize;
        break;
    case kCmdFindFaceMatchAlarm:
        need = kFaceMatchAlarmRequestSize;
        break;
    default:
        return -1;
    }
    if (*len < need) {
        return -1;
    }
    switch (m_command) {
    case kCmdFindLogMatrix:
        BuildMatrixLogRequest(m_logCond, buf);
        break;
    case kCmdFindAlarmHostLog:
        BuildAlarmHostLogRequest(m_alarmHostCond, buf, push, sessionIndex);
        break;
    case kCmdFindDataBase:
        BuildDataBaseRequest(m_dataBaseCond, buf);
        break;
    case kCmdFindFaceMatchAlarm:
        if (BuildFaceMatchAlarmRequest(m_faceMatchCond, buf) != 0) {
            return -1;
        }
        break;
    default:
        BuildLogRequest(m_logCond, buf, push, sessionIndex);
        break;
    }
    *len = need;
    return 0;
}

bool CNetSearchLog::StoreRecords(const uint8_t* records, uint32_t count, uint64_t recordTotal, uint32_t bytes)
{
    if (!m_store.Allocated() || m_row == nullptr) {
        return true;
    }
    return m_store.Store(m_index, "log ", records, count, recordTotal, bytes, m_row->capacity, m_row->wireRecord);
}

// Picks the code for a call that got no record. A successful wait takes the mark, so the end mark
// is posted again on the paths where a later call must still find it.
int32_t CNetSearchLog::LogAnswerWithoutRecord()
{
    CheckSilence();
    if (m_linkAlive.load(std::memory_order_acquire) == 0) {
        // Records stored before the loss come first: the look at the buffer may be older.
        return HasUnreadRecord() ? kFindSearching : kFindException;
    }
    if (XRT_SemTimedWait(&m_busyMark, kMarkWaitMs) == 0) {
        return kFindSearching;
    }
    if (XRT_SemTimedWait(&m_endMark, kMarkWaitMs) != 0) {
        return kFindSearching;
    }
    if (RecordCount() == 0) {
        XRT_SemPost(&m_endMark);
        return kFindNoFile;
    }
    // A record may have been stored after the caller looked at the store and before the end mark
    // was taken, so the end is not reported while one is unread.
    if (HasUnreadRecord()) {
        XRT_SemPost(&m_endMark);
        return kFindSearching;
    }
    return kFindNoMore;
}

int CNetSearchLog::GetNextRecord(void* record, uint32_t size, int32_t* code)
{
    if (record == nullptr || code == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t* out = static_cast<uint8_t*>(record);
    std::memset(out, 0, size);
    // The output is already zeroed, so an answer without a record leaves a zero record behind.
    const uint8_t* wire = m_store.Next();
    if (wire == nullptr || m_row == nullptr) {
        *code = LogAnswerWithoutRecord();
        return 0;
    }
    switch (m_command) {
    case kCmdFindLog:
        // A caller size the record has no form for converts and consumes nothing.
        if (!ConvertLogRecord(wire, out, size)) {
            return 0;
        }
        break;
    case kCmdFindLogV30:
        if (!ConvertLogV30Record(wire, out, size)) {
            return 0;
        }
        break;
    case kCmdFindLogFace:
        ConvertLogFaceRecord(wire, out, size);
        break;
    case kCmdFindLogMatrix: {
        ConvertMatrixLogRecord(wire, out, size);
        // The numbers are adjusted only if the user's login data can be read; otherwise the record
        // goes out as converted.
        USER_LOGIN_DATA d;
        std::memset(&d, 0, sizeof d);
        if (GetUserCtrl()->GetUserDataByIndex(m_user, &d) == 0) {
            AdjustMatrixLogNumbers(out, size, GetUserCtrl()->GetDevVersionByIndex(m_user),
                                   reinterpret_cast<const uint8_t*>(&d));
        }
        break;
    }
    case kCmdFindAlarmHostLog:
        ConvertAlarmHostLogRecord(wire, out, size);
        break;
    // Unlike the two plain log commands, a refused conversion here sets the last error and the
    // record is still consumed, so the search moves on.
    case kCmdFindDataBase:
        if (!ConvertDataBaseRecord(wire, out, size)) {
            SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        }
        break;
    case kCmdFindFaceMatchAlarm:
        if (!ConvertFaceMatchAlarmRecord(wire, out, size)) {
            SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        }
        break;
    default:
        break;
    }
    // The conversions read through wire, which came from the store, so the record is given up only
    // after they finish.
    m_store.Consume(m_row->wireRecord);
    *code = kFindSuccess;
    return 0;
}
