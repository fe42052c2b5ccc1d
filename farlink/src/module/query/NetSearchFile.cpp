/*
 * Implements the recording, picture and similar searches of kind 0, chosen by command.
 * SetSearchParam copies the condition and finds the command's table row, BuildRequest turns the
 * copy into the request body, and PrepareSearch allocates the store by that row. The receive
 * thread then fills the store through StoreRecords, while NextRecord takes out one record per call
 * and converts it for the caller. The row's record size has to agree across allocating, storing
 * and consuming.
 */
#include "module/query/NetSearchFile.h"

#include <algorithm>
#include <cstring>

#include "base/baseengine/ModuleTable.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/query/RecordSearchRecords.h"
#include "module/query/SearchStartInfo.h"

namespace {

// Per command: the size of one record on the wire and the number of records the store can hold. A
// new command needs a row here and a case in SetSearchParam, BuildRequest and NextRecord; without
// the last one its records would be converted as inquest records.
const RECORD_SEARCH_COMMAND kCommands[] = {
    {kCmdFindFile, kFindFileRecordSize, 4000},
    {kCmdFindFileV30, kFindFileV30RecordSize, 4000},
    {kCmdInquestFind, kInquestRecordSize, 40},
    {kCmdInquestFindV30, kInquestRecordSize, 40},
    {kCmdFindByEvent, kEventRecordSize, 4000},
    {kCmdSmartSearch, kSmartRecordSize, 4000},
    {kCmdFindIpSanDir, kIpSanRecordSize, 4000},
    {kCmdFindFilePcNvr, kPcNvrRecordSize, 4000},
    {kCmdFindPicture, kPictureRecordSize, 4000},
    {kCmdFindRecordLabel, kLabelSearchRecordSize, 4000},
    {kCmdFindBlackList, kBlackListSearchRecordSize, 2000},
    {kCmdFindSnapPicture, kSnapSearchRecordSize, 2000},
    {kCmdAdvanceFindSnap, kSnapSearchRecordSize, 2000},
};

uint32_t HostWord(const uint8_t* p)
{
    // Copied bytewise because a condition held as bytes need not be aligned for a word.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The device filters recording types itself: the name filter is off.
const uint8_t kSupport2OwnTypeFilter = 0x08;
// The device takes the channel lists of an event search as 16-bit numbers.
const uint8_t kSupportList16 = 0x04;

}  // namespace

const RECORD_SEARCH_COMMAND* FindRecordSearchCommand(uint32_t command)
{
    return FindSearchCommandRow(kCommands, command);
}

// Replaces the base's Stop, which only closes the link: here the records and the user's module
// count are released as well.
int CNetSearchFile::Stop() { return StopSearch(ModuleParams::SearchFile.id); }

// Keeps its own copy of the condition, so the caller's memory is not needed after the return. The
// user, index and command are stored before the checks and stay set when the call fails.
int CNetSearchFile::SetSearchParam(int32_t user, int32_t index, uint32_t command, const void* cond, uint32_t len)
{
    m_user = user;
    m_index = index;
    m_command = command;
    m_row = FindRecordSearchCommand(command);
    if (m_row == nullptr || cond == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const uint8_t* c = static_cast<const uint8_t*>(cond);
    switch (command) {
    case kCmdFindFile:
    case kCmdFindFileV30:
    case kCmdInquestFind:
        m_pushMode = LoginPushMode(user);
        if (m_pushMode == 1) {
            // A condition longer than its area is refused rather than cut.
            if (len > kRecordPushCondSize) {
                SetLastErrorNumber(FLK_ERR_PARAMETER);
                return -1;
            }
            std::memset(m_pushCond, 0, sizeof m_pushCond);
            std::memcpy(m_pushCond, c, len);
            // The push-mode condition has its two filter bytes at 84 and 85, the other layout at
            // 116 and 117. Because the area is zeroed first, a condition of 80 bytes leaves both
            // filters at 0, and no record is skipped by name.
            m_firstFilter = m_pushCond[84];
            m_secondFilter = m_pushCond[85];
        } else {
            if (len > kRecordCondSize) {
                SetLastErrorNumber(FLK_ERR_PARAMETER);
                return -1;
            }
            std::memset(m_recordCond, 0, sizeof m_recordCond);
            std::memcpy(m_recordCond, c, len);
            m_firstFilter = m_recordCond[116];
            m_secondFilter = m_recordCond[117];
            // For the two find-file commands, a 7 in the word at +4 is stored as 9 when the word
            // at +12 is zero. With 7 and a nonzero word at +12 the condition stays as given, and
            // an inquest search is not changed at all.
            if (command != kCmdInquestFind && HostWord(m_recordCond + 4) == 7 && HostWord(m_recordCond + 12) == 0) {
                const uint32_t nine = 9;
                std::memcpy(m_recordCond + 4, &nine, 4);
            }
        }
        return 0;
    case kCmdInquestFindV30:
        m_pushMode = LoginPushMode(user);
        // The length must match exactly: the area is not zeroed first, and BuildRequest later
        // sends all of it.
        if (len != kInquestV30CondSize) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        std::memcpy(m_inquestV30Cond, c, len);
        return 0;
    case kCmdFindByEvent:
    case kCmdSmartSearch:
    case kCmdFindIpSanDir:
    case kCmdFindBlackList:
    case kCmdFindSnapPicture:
    case kCmdAdvanceFindSnap:
        // The builders get only a pointer to the copy and no length, so anything but the exact
        // size is refused here. The last size in the chain belongs to the one command not named in
        // it, kCmdFindIpSanDir.
        if (len != (command == kCmdSmartSearch       ? kSmartCondSize
                    : command == kCmdFindByEvent     ? kEventCondSize
                    : command == kCmdFindBlackList   ? kBlackListSearchCondSize
                    : command == kCmdFindSnapPicture ? kSnapSearchCondSize
                    : command == kCmdAdvanceFindSnap ? kAdvanceSnapCondSize
                                                     : kIpSanCondSize)) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        m_otherCond.assign(c, c + len);
        return 0;
    case kCmdFindFilePcNvr:
    case kCmdFindPicture:
    case kCmdFindRecordLabel: {
        // The area's size is copied; a shorter condition leaves the rest zero.
        const uint32_t area = command == kCmdFindFilePcNvr ? kPcNvrCondSize
                              : command == kCmdFindPicture  ? kPictureCondSize
                                                            : kLabelCondSize;
        m_otherCond.assign(area, 0);
        // The smaller of the two sizes keeps the copy inside the area; what a longer condition
        // holds beyond it is dropped.
        std::memcpy(m_otherCond.data(), c, std::min<uint32_t>(len, area));
        return 0;
    }
    default:
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
}

// On entry *len is the capacity of buf, on success the length of the body. On failure *len is left
// alone. The session index goes only into the push form of kCmdFindFileV30.
int CNetSearchFile::BuildRequest(uint8_t* buf, uint32_t* len, int32_t sessionIndex)
{
    // Has to follow the same test as SetSearchParam, which filled only one of the two areas.
    const uint8_t* area = m_pushMode == 1 ? m_pushCond : m_recordCond;
    uint32_t need = 0;
    switch (m_command) {
    case kCmdFindFile:
    case kCmdInquestFind:
        need = kFindFileRequestSize;
        if (*len < need) {
            return -1;
        }
        BuildFindFileRequest(area, buf);
        break;
    case kCmdFindFileV30:
        need = m_pushMode == 1 ? kFindFileV30PushRequestSize : kFindFileV30RequestSize;
        if (*len < need) {
            return -1;
        }
        if (m_pushMode == 1) {
            BuildFindFileV30PushRequest(m_pushCond, sessionIndex, buf);
        } else {
            BuildFindFileV30Request(m_recordCond, buf);
        }
        break;
    case kCmdInquestFindV30:
        need = kInquestV30CondSize;
        if (*len < need) {
            return -1;
        }
        std::memcpy(buf, m_inquestV30Cond, need);
        break;
    case kCmdFindByEvent:
        need = kEventRequestSize;
        if (*len < need) {
            return -1;
        }
        // The user index is checked against its range before the capability is looked up; outside
        // it, the channel lists are built as for a device without the 16-bit form.
        BuildEventSearchRequest(m_otherCond.data(),
                                m_user >= 0 && m_user < kMaxUsers &&
                                    (GetUserCtrl()->GetCapabilityCByIndex(m_user) & kSupportList16) != 0,
                                buf);
        break;
    case kCmdSmartSearch:
        need = kSmartRequestSize;
        // The capacity is tested first, so the builder does not write into a buffer that is too
        // small. The builder can also refuse the condition itself, and the start then fails.
        if (*len < need || BuildSmartSearchRequest(m_otherCond.data(), buf) != 0) {
            return -1;
        }
        break;
    case kCmdFindIpSanDir:
        need = kIpSanRequestSize;
        if (*len < need) {
            return -1;
        }
        BuildIpSanRequest(m_otherCond.data(), buf);
        break;
    case kCmdFindFilePcNvr:
        need = kPcNvrRequestSize;
        if (*len < need) {
            return -1;
        }
        BuildPcNvrRequest(m_otherCond.data(), buf);
        break;
    case kCmdFindPicture:
    case kCmdFindRecordLabel:
        need = m_command == kCmdFindPicture ? kPictureRequestSize : kLabelRequestSize;
        if (*len < need) {
            return -1;
        }
        if (m_command == kCmdFindPicture) {
            BuildPictureRequest(m_otherCond.data(), buf);
        } else {
            BuildLabelRequest(m_otherCond.data(), buf);
        }
        break;
    case kCmdFindBlackList:
        need = kBlackListSearchCondSize;
        if (*len < need || BuildBlackListSearchRequest(m_otherCond.data(), buf) != 0) {
            return -1;
        }
        break;
    case kCmdFindSnapPicture:
        need = kSnapSearchCondSize;
        if (*len < need || BuildSnapSearchRequest(m_otherCond.data(), buf) != 0) {
            return -1;
        }
        break;
    case kCmdAdvanceFindSnap:
        need = kAdvanceSnapRequestSize;
        if (*len < need || BuildAdvanceSnapRequest(m_otherCond.data(), buf) != 0) {
            return -1;
        }
        break;
    default:
        return -1;
    }
    *len = need;
    return 0;
}

int CNetSearchFile::PrepareSearch()
{
    if (CNetSearchBase::PrepareSearch() != 0) {
        return -1;
    }
    // A store that is already allocated is kept and only emptied below.
    if (!m_store.Allocated()) {
        if (m_row == nullptr) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] Unknown command", m_index);
        } else {
            // Allocated once at full capacity: the receive thread only copies.
            m_store.Allocate(m_row->capacity, m_row->wireRecord);
        }
        // One check covers both an unknown command, where nothing was allocated, and an allocation
        // that failed.
        if (!m_store.Allocated()) {
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
    }
    // Drops what an earlier run left behind, so that the new search does not hand out old records.
    m_store.Empty();
    return 0;
}

bool CNetSearchFile::StoreRecords(const uint8_t* records, uint32_t count, uint64_t recordTotal, uint32_t bytes)
{
    // With no store the records are not kept, but true still lets the message add to the total in
    // OnMessage.
    if (!m_store.Allocated() || m_row == nullptr) {
        return true;
    }
    return m_store.Store(m_index, "", records, count, recordTotal, bytes, m_row->capacity, m_row->wireRecord);
}

// Tells whether the name filter drops this record. A device with the type-filter capability has
// already chosen the records itself, so nothing is dropped for it.
bool CNetSearchFile::ShouldSkipRecord(const uint8_t* wire) const
{
    if (m_user >= 0 && m_user < kMaxUsers &&
        (GetUserCtrl()->GetCapabilityDByIndex(m_user) & kSupport2OwnTypeFilter) != 0) {
        return false;
    }
    return RecordNameSkipped(wire, 32, m_firstFilter, m_secondFilter);
}

int CNetSearchFile::GetNextRecord(void* record, uint32_t size, int32_t* code) { return NextRecord(record, size, code, false); }

int CNetSearchFile::GetNextRecordV40(void* record, uint32_t size, int32_t* code)
{
    return NextRecord(record, size, code, true);
}

// Shared by both record forms. It returns -1 only for a null argument; otherwise it returns 0 and
// the outcome is in *code.
int CNetSearchFile::NextRecord(void* record, uint32_t size, int32_t* code, bool v40)
{
    if (record == nullptr || code == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t* out = static_cast<uint8_t*>(record);
    // Zeroed before anything else, so the caller gets an empty record whenever *code is not
    // kFindSuccess.
    std::memset(out, 0, size);
    const uint8_t* wire = m_store.Next();
    if (wire != nullptr && m_row != nullptr) {
        // The record counts as read from here on, even if the filter drops it below. The wire
        // pointer is still used afterwards, so Consume must leave these bytes in place.
        m_store.Consume(m_row->wireRecord);
        const bool filtered = m_command == kCmdFindFile || m_command == kCmdFindFileV30;
        // A dropped record is answered with kFindSearching instead of looking further, so one call
        // handles at most one record. Three stored records with the middle one dropped give
        // success, searching, success.
        if (filtered && (m_firstFilter != 0 || m_secondFilter != 0) && ShouldSkipRecord(wire)) {
            *code = kFindSearching;
            return 0;
        }
        switch (m_command) {
        case kCmdFindFile:
            ConvertFindFileRecord(wire, out, size);
            break;
        case kCmdFindFileV30:
            // The only command where the two calls differ; for the others FindNextFile_V40 fills
            // the same record as FindNext.
            if (v40) {
                ConvertFindFileV40Record(wire, out, size);
            } else {
                ConvertFindFileV30Record(wire, out, size);
            }
            break;
        case kCmdFindByEvent:
            ConvertEventSearchRecord(wire, out, size);
            break;
        case kCmdSmartSearch:
            ConvertSmartSearchRecord(wire, out, size);
            break;
        case kCmdFindIpSanDir:
            ConvertIpSanRecord(wire, out, size);
            break;
        case kCmdFindFilePcNvr:
            ConvertPcNvrRecord(wire, out, size);
            break;
        case kCmdFindPicture:
            ConvertPictureSearchRecord(wire, out, size);
            break;
        case kCmdFindRecordLabel:
            ConvertLabelSearchRecord(wire, out, size);
            break;
        case kCmdFindBlackList:
            ConvertBlackListSearchRecord(wire, out, size);
            break;
        case kCmdFindSnapPicture:
        // Both snapshot searches send different conditions but share one record layout.
        case kCmdAdvanceFindSnap:
            ConvertSnapSearchRecord(wire, out, size);
            break;
        // Reached by the two inquest commands, which share a record size in the table.
        default:
            ConvertInquestRecord(wire, out, size);
            break;
        }
        *code = kFindSuccess;
        return 0;
    }
    *code = AnswerWithoutRecord();
    return 0;
}
