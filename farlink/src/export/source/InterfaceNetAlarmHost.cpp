// Alarm hosts: each function is one exchange through the command layer. On
// success the last error stays as it was, except in the assistant control.
// The records (channel lists, air conditions, list entries, panel users,
// report modes) go through the alarm-host converters.
#include <cstring>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "FlkAlarmHost.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/alarmhost/AlarmHostCfg.h"

using namespace flkexport;

namespace {

// Carries out alarm-host commands, turning the caller's arguments and records into big-endian
// request bodies and replies back into records. The exports are thin: they pick a command number,
// sizes and a converter, and helpers for word, channel-list, panel-record and list exchanges do
// the work. The exchanges pass through Send, which puts the caller's last error back after a
// success. Converters run before a request is sent or after a reply is in, and their failure ends
// the call with FALSE.
const uint32_t kChanListTimeout = 15000;
const uint32_t kReportModeTimeout = 5000;
// A 4-byte count and 256 entries share these 5124 bytes, which leaves 20 bytes for an entry.
const uint32_t kListReplyBytes = 5124;
const uint32_t kListEntries = 256;
// 4 leading bytes and 16 entries of 44 bytes: 4 + 704 = 708.
const uint32_t kReportReplyBytes = 708;
const uint32_t kReportEntryBytes = 44;
const uint32_t kReportEntries = 16;
const uint32_t kDeviceUserTypeAt = 202;
const uint32_t kChanListBody = 96;
const uint32_t kListRecordSize = 5140;

// A timeout of 0 is passed on as it is. The received length is stored even when the exchange
// fails, so callers must look at the result first.
bool Send(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length, uint32_t timeoutMs = 0,
          uint8_t* reply = nullptr, uint32_t replyLength = 0, uint32_t* received = nullptr)
{
    // The family leaves the caller's last error in place on success; the
    // command layer clears it on its own success.
    const uint32_t before = GetLastErrorNumber();
    uint32_t actual = 0;
    const bool ok =
        SimpleCommandToDvr(userId, command, body, length, timeoutMs, reply, replyLength, &actual, 0, 0) == 0;
    // On failure the command layer's error stays in place for the caller to read.
    if (ok) {
        SetLastErrorNumber(before);
    }
    if (received != nullptr) {
        *received = actual;
    }
    return ok;
}

// TRUE without touching the last error.
int32_t Sent(bool ok) { return ok ? TRUE : FALSE; }

// The words go out high byte first: 3 and 1 become 00 00 00 03 00 00 00 01. The user is not
// checked here; the id goes straight to the command layer.
int32_t TwoWords(int32_t userId, uint32_t command, uint32_t a, uint32_t b)
{
    if (!Started()) {
        return FALSE;
    }
    uint8_t body[8];
    PutBe32(body, a);
    PutBe32(body + 4, b);
    return Sent(Send(userId, command, body, sizeof body));
}

int32_t OneWord(int32_t userId, uint32_t command, uint32_t a, uint32_t timeoutMs = 0)
{
    if (!Started()) {
        return FALSE;
    }
    uint8_t body[4];
    PutBe32(body, a);
    return Sent(Send(userId, command, body, sizeof body, timeoutMs));
}

int32_t NoBody(int32_t userId, uint32_t command)
{
    if (!Started()) {
        return FALSE;
    }
    return Sent(Send(userId, command, nullptr, 0));
}

// The last argument is the direction: 0 fills the wire bytes from the caller's record, 1 fills the
// record from the wire bytes.
typedef int (*RecordConv)(WireSpan, ApiSpan, int);

// The exports take untyped pointers without a length, so the size given here is what the caller's
// record must really hold.
ApiSpan Caller(void* record, uint32_t size) { return ApiSpan{static_cast<uint8_t*>(record), size}; }

// The channel-list rows: the user is checked first; the 512 flags become the
// first 64 bytes of a zeroed 96-byte body.
int32_t ChanList(int32_t userId, uint32_t command, void* list)
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserLoggedIn(userId)) {
        return FALSE;
    }
    if (list == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The converter is given just the flag area, so the bytes after it go out as zeros.
    uint8_t body[kChanListBody] = {0};
    if (ConvertAlarmChanList(WireSpan{body, kAlarmChanListWireSize}, Caller(list, kAlarmChanListApiSize),
                             0) != 0) {
        return FALSE;
    }
    return Sent(Send(userId, command, body, sizeof body, kChanListTimeout));
}

// The panel-user sets: the number, then the converted record.
int32_t SetPanelRecord(int32_t userId, uint32_t command, int32_t index, void* record, RecordConv conv,
                       uint32_t wireSize, uint32_t apiSize)
{
    if (!Started()) {
        return FALSE;
    }
    if (record == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The number takes the first 4 bytes and the record follows at offset 4. A refused conversion
    // returns before anything is sent.
    std::vector<uint8_t> body(4 + wireSize, 0);
    PutBe32(body.data(), uint32_t(index));
    if (conv(WireSpan{body.data() + 4, wireSize}, Caller(record, apiSize), 0) != 0) {
        return FALSE;
    }
    return Sent(Send(userId, command, body.data(), uint32_t(body.size())));
}

// The panel-user gets: the number goes out, the reply (as much of it as came)
// is converted into the caller's record, which a refusal leaves as it was.
int32_t GetPanelRecord(int32_t userId, uint32_t command, int32_t index, void* record, RecordConv conv,
                       uint32_t wireSize, uint32_t apiSize)
{
    if (!Started()) {
        return FALSE;
    }
    if (record == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[4];
    PutBe32(request, uint32_t(index));
    std::vector<uint8_t> reply(wireSize, 0);
    uint32_t received = 0;
    if (!Send(userId, command, request, sizeof request, 0, reply.data(), wireSize, &received)) {
        return FALSE;
    }
    // Send has already put the caller's error back; it is saved again because the converter may
    // change it.
    const uint32_t before = GetLastErrorNumber();
    // The span is cut to the bytes received, and never exceeds the buffer even if a larger length
    // is reported.
    if (conv(WireSpan{reply.data(), received < wireSize ? received : wireSize}, Caller(record, apiSize), 1) != 0) {
        return FALSE;
    }
    SetLastErrorNumber(before);
    return TRUE;
}

// The two list read-outs: the reply's count is bounded by the array and by
// the bytes received before any entry is read.
int32_t ReadList(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length, FLK_ALARMHOST_LIST* list,
                 RecordConv entry)
{
    if (!Started()) {
        return FALSE;
    }
    if (list == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> reply(kListReplyBytes, 0);
    uint32_t received = 0;
    if (!Send(userId, command, body, length, 0, reply.data(), kListReplyBytes, &received)) {
        return FALSE;
    }
    // A reply too short to hold the count is treated as 0 here and refused by the next test.
    const uint32_t count = received >= 4 ? GetBe32(reply.data()) : 0;
    // The short-reply test comes first, so that received - 4 cannot wrap below zero. The product
    // is made in 64 bits.
    if (received < 4 || count > kListEntries || uint64_t(count) * kAlarmHostListItemSize > received - 4) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // Converted aside, so that the caller's record changes only on success.
    FLK_ALARMHOST_LIST out;
    // Entries past the count reach the caller as zeros, because the whole record is copied at the
    // end.
    std::memset(&out, 0, sizeof out);
    out.dwSize = kListRecordSize;
    out.dwCount = count;
    const uint32_t before = GetLastErrorNumber();
    for (uint32_t i = 0; i < count; ++i) {
        WireSpan w{reply.data() + 4 + i * kAlarmHostListItemSize, kAlarmHostListItemSize};
        // One refused entry ends the read-out with the converter's error, and the caller's list
        // stays as it was.
        if (entry(w, ApiSpan{out.byEntries[i], kAlarmHostListItemSize}, 1) != 0) {
            return FALSE;
        }
    }
    std::memcpy(list, &out, sizeof out);
    SetLastErrorNumber(before);
    return TRUE;
}

}  // namespace

extern "C" {

// The four channel-list exports take the same record and differ in the command number alone.
int32_t FLK_AlarmHostSetupAlarmChan(int32_t lUserID, void* lpChanList)
{
    return ChanList(lUserID, 0x1111D2, lpChanList);
}
int32_t FLK_AlarmHostCloseAlarmChan(int32_t lUserID, void* lpChanList)
{
    return ChanList(lUserID, 0x1111D3, lpChanList);
}
int32_t FLK_BypassAlarmChan(int32_t lUserID, void* lpChanList) { return ChanList(lUserID, 0x111232, lpChanList); }
int32_t FLK_UnBypassAlarmChan(int32_t lUserID, void* lpChanList) { return ChanList(lUserID, 0x111233, lpChanList); }

int32_t FLK_AlarmHostAssistantControl(int32_t lUserID, uint32_t dwType, uint32_t dwNumber, uint32_t dwCommand)
{
    if (!Started()) {
        return FALSE;
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    static const uint32_t kCommands[] = {0x1111D9, 0x1111DA, 0x1111DB, 0x1111DC};
    // The range is tested before the table is indexed with dwType - 1; a type of 0 would wrap to a
    // huge index. Type 3 selects 0x1111DB.
    if (dwType < 1 || dwType > 4) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t body[8];
    PutBe32(body, dwNumber);
    PutBe32(body + 4, dwCommand);
    // Succeed resets the last error here, where the other exports keep the caller's.
    return Send(lUserID, kCommands[dwType - 1], body, sizeof body) ? Succeed(TRUE) : FALSE;
}

// The air conditioner's number travels in the place of the panel index. The record has the same
// size on the wire and in memory.
int32_t FLK_SetAirCondition(int32_t lUserID, uint32_t dwNumber, void* lpAirCondition)
{
    return SetPanelRecord(lUserID, 0x111222, int32_t(dwNumber), lpAirCondition, ConvertAirConditionParam,
                          kAirConditionSize, kAirConditionSize);
}

int32_t FLK_GetDeviceTypeList(int32_t lUserID, FLK_ALARMHOST_LIST* lpList)
{
    return ReadList(lUserID, 0x111231, nullptr, 0, lpList, ConvertDeviceTypeItem);
}

// The device type is the request's single word; the reply has the same list shape as the device
// types.
int32_t FLK_GetDeviceProtoList(int32_t lUserID, uint32_t dwDeviceType, FLK_ALARMHOST_LIST* lpList)
{
    uint8_t body[4];
    PutBe32(body, dwDeviceType);
    return ReadList(lUserID, 0x11122B, body, sizeof body, lpList, ConvertDeviceProtoItem);
}

int32_t FLK_GetBatteryVoltage(int32_t lUserID, float* pVoltage)
{
    if (!Started()) {
        return FALSE;
    }
    if (pVoltage == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The reply is one big-endian word in thousandths, scaled in double and then narrowed to
    // float: 12600 gives 12.6.
    uint8_t reply[4] = {0};
    if (!Send(lUserID, 0x111230, nullptr, 0, 0, reply, sizeof reply)) {
        return FALSE;
    }
    *pVoltage = static_cast<float>(GetBe32(reply) * 0.001);
    return TRUE;
}

int32_t FLK_SetAlarmDeviceUser(int32_t lUserID, int32_t lUserIndex, void* lpDeviceUser)
{
    // The log line comes before the checks in SetPanelRecord, so the pointer is tested here first.
    // The byte is read from the caller's form of the record and used for the log alone.
    if (lpDeviceUser != nullptr) {
        FLK_EXPORT_LOG(SDK_LOG_DBG, "FLK_ALARM_DEVICE_USER userType[%d]!",
                       static_cast<const uint8_t*>(lpDeviceUser)[kDeviceUserTypeAt]);
    }
    return SetPanelRecord(lUserID, 0x111223, lUserIndex, lpDeviceUser, ConvertAlarmDeviceUser,
                          kAlarmDeviceUserWireSize, kAlarmDeviceUserApiSize);
}

// Set and get share one converter and one pair of sizes; the direction argument inside the helpers
// tells them apart. A layout change therefore affects both.
int32_t FLK_GetAlarmDeviceUser(int32_t lUserID, int32_t lUserIndex, void* lpDeviceUser)
{
    return GetPanelRecord(lUserID, 0x111224, lUserIndex, lpDeviceUser, ConvertAlarmDeviceUser,
                          kAlarmDeviceUserWireSize, kAlarmDeviceUserApiSize);
}

int32_t FLK_SetKeyboardUser(int32_t lUserID, int32_t lUserIndex, void* lpKeyboardUser)
{
    return SetPanelRecord(lUserID, 0x111225, lUserIndex, lpKeyboardUser, ConvertKeyboardUser, kKeyboardUserWireSize,
                          kKeyboardUserApiSize);
}

int32_t FLK_GetKeyboardUser(int32_t lUserID, int32_t lUserIndex, void* lpKeyboardUser)
{
    return GetPanelRecord(lUserID, 0x111226, lUserIndex, lpKeyboardUser, ConvertKeyboardUser, kKeyboardUserWireSize,
                          kKeyboardUserApiSize);
}

int32_t FLK_SetOperateUser(int32_t lUserID, int32_t lUserIndex, void* lpOperateUser)
{
    return SetPanelRecord(lUserID, 0x111227, lUserIndex, lpOperateUser, ConvertOperateUser, kOperateUserSize,
                          kOperateUserSize);
}

int32_t FLK_GetOperateUser(int32_t lUserID, int32_t lUserIndex, void* lpOperateUser)
{
    return GetPanelRecord(lUserID, 0x111228, lUserIndex, lpOperateUser, ConvertOperateUser, kOperateUserSize,
                          kOperateUserSize);
}

// The signed values are cast without a range check, so -1 goes out as FFFFFFFF.
int32_t FLK_SetAlarmHostOut(int32_t lUserID, int32_t lOutNumber, int32_t lState)
{
    return TwoWords(lUserID, 0x111234, uint32_t(lOutNumber), uint32_t(lState));
}

int32_t FLK_MatrixAlarmOffMonitor(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2)
{
    return TwoWords(lUserID, 0x111239, dwValue1, dwValue2);
}

int32_t FLK_ControlGateway(int32_t lUserID, int32_t lGatewayNumber, uint32_t dwCommand)
{
    return TwoWords(lUserID, 0x111244, uint32_t(lGatewayNumber), dwCommand);
}

// The subsystem number is the whole request; setting up and closing differ in the command.
int32_t FLK_AlarmHostSubSystemSetupAlarmChan(int32_t lUserID, int32_t lSubSystem)
{
    return OneWord(lUserID, 0x111252, uint32_t(lSubSystem));
}

int32_t FLK_AlarmHostSubSystemCloseAlarmChan(int32_t lUserID, int32_t lSubSystem)
{
    return OneWord(lUserID, 0x111253, uint32_t(lSubSystem));
}

int32_t FLK_AlarmHostArrayBypass(int32_t lUserID) { return NoBody(lUserID, 0x111254); }
int32_t FLK_AlarmHostArrayBypassResume(int32_t lUserID) { return NoBody(lUserID, 0x111255); }

int32_t FLK_AlarmHostGetReportMode(int32_t lUserID, void* lpBuffer, uint32_t dwBufferSize)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> reply(kReportReplyBytes, 0);
    uint32_t received = 0;
    if (!Send(lUserID, 0x111260, nullptr, 0, kReportModeTimeout, reply.data(), kReportReplyBytes, &received)) {
        return FALSE;
    }
    // The count is bounded by the entries the reply holds and by what came.
    const uint32_t count = reply[0];
    // Three entries need 4 + 3 * 44 = 136 received bytes, and a full reply of 16 needs 708. The
    // received < 4 test stands before the subtraction so that it cannot wrap.
    if (count > kReportEntries || received < 4 || uint64_t(count) * kReportEntryBytes > received - 4) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The needed size is at most 16 * 44 = 704, so the product cannot overflow. With a count of 0
    // any buffer size passes and nothing is written.
    if (dwBufferSize < count * kReportEntryBytes) {
        return Fail(FLK_ERR_BUFFER_TOO_SMALL, FALSE);
    }
    const uint32_t before = GetLastErrorNumber();
    uint8_t* out = static_cast<uint8_t*>(lpBuffer);
    for (uint32_t i = 0; i < count; ++i) {
        WireSpan w{reply.data() + 4 + i * kReportEntryBytes, kReportEntryBytes};
        // Entries are written straight into the caller's buffer, unlike in ReadList; if a later
        // one is refused, the earlier ones are already there.
        if (ConvertAlarmHostReportMode(w, ApiSpan{out + i * kReportEntryBytes, kReportEntryBytes}, 1) != 0) {
            return FALSE;
        }
    }
    SetLastErrorNumber(before);
    return TRUE;
}

int32_t FLK_AlarmHostSetReportMode(int32_t lUserID, uint32_t dwCount, void* lpRecords, uint32_t dwSize)
{
    if (!Started()) {
        return FALSE;
    }
    // The size must be exactly the count times 44, so 2 records mean 88 bytes. The 64-bit product
    // keeps a large count from wrapping to a matching size. A count of 0 with size 0 is accepted
    // and sends the 4 leading bytes.
    if (lpRecords == nullptr || uint64_t(dwSize) != uint64_t(dwCount) * kReportEntryBytes) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body;
    // The size comes from the caller, so the allocation may fail; the exception is stopped here
    // because it must not leave a C function.
    try {
        body.assign(uint64_t(dwSize) + 4, 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    body[0] = uint8_t(dwCount);
    uint8_t* in = static_cast<uint8_t*>(lpRecords);
    for (uint32_t i = 0; i < dwCount; ++i) {
        WireSpan w{body.data() + 4 + uint64_t(i) * kReportEntryBytes, kReportEntryBytes};
        // Direction 0 reads the caller's record and fills the wire entry. All entries are
        // converted before the one send, so a refusal sends nothing.
        if (ConvertAlarmHostReportMode(w, ApiSpan{in + uint64_t(i) * kReportEntryBytes, kReportEntryBytes}, 0) != 0) {
            return FALSE;
        }
    }
    return Sent(Send(lUserID, 0x111261, body.data(), uint32_t(body.size()), kReportModeTimeout));
}

// Uses the 5000 ms timeout of the report-mode commands instead of the 0 that OneWord passes by
// default.
int32_t FLK_AlarmHostClearAlarm(int32_t lUserID, int32_t lSubSystem)
{
    return OneWord(lUserID, 0x111262, uint32_t(lSubSystem), kReportModeTimeout);
}

}  // extern "C"
