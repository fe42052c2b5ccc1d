// The video control system: list reads of windows, input states, input
// signals, plans, devices and screens (count-only when no buffer is given),
// and the one-shot window, screen, relation, text and network-signal commands.
#include <cerrno>
#include <cstring>
#include <vector>

#include "ExportFrame.h"
#include "KeepLastError.h"
#include "MatrixBodyExchange.h"
#include "FlkVideoWall.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/vcs/VCSCfg.h"

using namespace flkexport;

namespace {

using EntryConverter = int (*)(WireSpan wire, ApiSpan api, int direction);

// Devices at or above this version start their signal list with a count word.
constexpr uint32_t kVersionCounted = 0x040028C1;
constexpr uint32_t kScreenEntry = 28;
// The older signal table has this fixed number of entries, taken as the count because the reply
// states none.
constexpr uint32_t kOldSignalCount = 224;
constexpr uint32_t kDevListSizeWord = 2500;
constexpr uint32_t kRelationSize = 28, kTextSize = 40;

// Has the EntryConverter signature so that ReadList can call it like the others, but it only
// converts from the wire, so the direction is unnamed. Both spans must hold 28 bytes, and it
// reports no failure.
int CopyScreenEntry(WireSpan wire, ApiSpan api, int)
{
    // Everything is copied first and the fields with another byte order are written over it; the
    // other way round the copy would undo them.
    std::memcpy(api.p, wire.p, kScreenEntry);
    PutHost<uint32_t>(api.p, kScreenEntry);
    PutHost<uint16_t>(api.p + 4, GetBe16(wire.p + 4));
    PutHost<uint32_t>(api.p + 8, GetBe32(wire.p + 8));
    return 0;
}

// One list as ReadList sees it. replySize is what is allocated and offered for the reply, so it
// has to hold the count word, if there is one, and the largest number of entries.
struct ListRead {
    uint32_t command;
    uint32_t timeout;
    uint32_t replySize;
    uint32_t wireEntry, apiEntry;
    // The highest count accepted when entries are copied; a count-only query passes a larger one
    // on. For a reply without a count word it is the count itself.
    uint32_t most;
    bool overMostIs43;   // the window and input-status lists refuse too many entries with 43
    EntryConverter convert;
    // A format with one %d, which ReadList fills with errno.
    const char* allocLog;
};

const ListRead kWindows{0x1119A2, 15000, 20480, kWinCfgSize, kWinCfgSize, 465, true, &ConvertWinCfg,
                        "GetWinListInfo alloc memory failed[syserr: %d]"};
const ListRead kInputStates{0x1119AF, 15000, 17924, kScreenInputStatusSize, kScreenInputStatusSize, 224, true,
                            &ConvertScreenInputStatus, "GetInputStatus alloc memory failed[syserr: %d]"};
const ListRead kSignals{0x1119B2, 0, 176132, kInputSignalWire, kInputSignalApi, 512, false, &ConvertInputSignalInfo,
                        "GetInputSignalList alloc memory failed[syserr: %d]"};
// The same command as kSignals. It must be read with counted false, which makes 224 the number of
// entries and byte 0 their start.
const ListRead kOldSignals{0x1119B2, 0, kInputSignalListWire, kInputSignalWire, kInputSignalApi, kOldSignalCount,
                           false, &ConvertInputSignalInfo, "GetInputSignalList alloc memory failed[syserr: %d]"};
const ListRead kPlans{0x1119AC, 0, 51460, kPlanCfgSize, kPlanCfgSize, 32, false, &ConvertPlanCfg,
                      "GetPlanList alloc memory failed[syserr: %d]"};
const ListRead kDevices{0x1119C1, 0, 1822724, kVCSDevInfoWire, kVCSDevInfoApi, 1024, false, &ConvertVCSDevInfo,
                        "GetDevList alloc memory failed[syserr: %d]"};
// The reply size follows from the other numbers: 4 + 512 * 28 = 14340.
const ListRead kScreens{0x1119C8, 0, 14340, kScreenEntry, kScreenEntry, 512, false, &CopyScreenEntry,
                        "GetScreenList alloc memory failed[syserr: %d]"};

// One list read: the count to *count, then (unless only the count is asked)
// every entry into the caller's buffer, all within the buffer, the table's
// maximum and the bytes received. counted: the reply starts with the count.
int32_t ReadList(int32_t user, const ListRead& table, const std::vector<uint8_t>& body, bool counted,
                 uint32_t* count, uint8_t* buffer, uint32_t bufferSize)
{
    std::vector<uint8_t> reply;
    try {
        // Allocated in full for a count-only query too, because the request is the same and the
        // reply may carry the entries along.
        reply.assign(table.replySize, 0);
    } catch (const std::bad_alloc&) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, table.allocLog, errno);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t got = 0;
    if (!Exchange(user, table.command, body, table.timeout, reply.data(), table.replySize, &got)) {
        return FALSE;
    }
    uint64_t at = 0;
    // Holds when the reply has no count word: the entries then start at byte 0 and fill the
    // table's maximum.
    uint32_t n = table.most;
    if (counted) {
        if (got < 4) {
            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
        }
        n = GetBe32(reply.data());
        at = 4;
    }
    *count = n;
    // A count-only query ends before the limits below, so it succeeds even when the device reports
    // more entries than the table's maximum.
    if (buffer == nullptr) {
        return TRUE;
    }
    // In 64 bits because the count comes from the device: 153391690 entries of 28 bytes would wrap
    // to 24 in 32 bits and seem to fit a small buffer.
    const uint64_t need = uint64_t(n) * table.apiEntry;
    // Tested before the reply's own consistency. The count is already stored by now, so the caller
    // can take a larger buffer and ask again.
    if (need > bufferSize || (table.overMostIs43 && n > table.most)) {
        return Fail(FLK_ERR_BUFFER_TOO_SMALL, FALSE);
    }
    // Three screens need 4 + 3 * 28 = 88 received bytes; with only 80, the last entry would come
    // partly from the zero fill.
    if (n > table.most || at + uint64_t(n) * table.wireEntry > got) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    for (uint64_t i = 0; i < n; ++i) {
        // A failure stops at that entry, and the ones before it are already in the caller's
        // buffer.
        if (table.convert(WireSpan{reply.data() + at + i * table.wireEntry, table.wireEntry},
                         ApiSpan{buffer + i * table.apiEntry, table.apiEntry}, 1) != 0) {
            return FALSE;
        }
    }
    return TRUE;
}

// A buffer and its size come together, or neither does (a count-only query).
bool BufferPaired(const uint8_t* buffer, uint32_t size) { return (buffer == nullptr) == (size == 0); }

}  // namespace

extern "C" {

int32_t FLK_GetAllValidWinInfo(int32_t lUserID, FLK_VCS_LIST* lpList)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The buffer is required, so there is no count-only query for windows.
    if (lpList == nullptr || lpList->pBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(4, 0);
    // The value takes the first two bytes in big-endian order; the other two stay zero.
    PutBe16(body.data(), lpList->wValue);
    uint32_t count = 0;
    const int32_t ok = ReadList(lUserID, kWindows, body, true, &count, lpList->pBuffer, lpList->dwBufferSize);
    // The count is handed over even when the read failed after learning it, for example for want
    // of room. A failure before that leaves the list's header as it was.
    if (count != 0 || ok) {
        lpList->dwSize = sizeof(FLK_VCS_LIST);
        lpList->dwCount = count;
    }
    return ok ? Succeed(TRUE) : FALSE;
}

int32_t FLK_ScreenWinCtrl(int32_t lUserID, uint32_t dwWallNo, uint32_t dwCommand, void* lpWindow)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpWindow == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The wall and command words take the first eight bytes and the converted window follows.
    // Nothing is sent if its conversion fails.
    std::vector<uint8_t> body(8 + kWinCfgSize, 0);
    PutBe32(body.data(), dwWallNo);
    PutBe32(body.data() + 4, dwCommand);
    if (ConvertWinCfg(WireSpan{body.data() + 8, kWinCfgSize}, ApiSpan{static_cast<uint8_t*>(lpWindow), kWinCfgSize},
                      0) != 0) {
        return FALSE;
    }
    return Exchange(lUserID, 0x1119A4, body, 5000, nullptr, 0) ? keep.Success() : FALSE;
}

int32_t FLK_GetScreenInputStatus(int32_t lUserID, FLK_VCS_LIST* lpList)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr || lpList->pBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint32_t count = 0;
    const int32_t ok =
        ReadList(lUserID, kInputStates, std::vector<uint8_t>(4, 0), true, &count, lpList->pBuffer, lpList->dwBufferSize);
    if (count != 0 || ok) {
        lpList->dwSize = sizeof(FLK_VCS_LIST);
        lpList->dwCount = count;
    }
    return ok ? Succeed(TRUE) : FALSE;
}

int32_t FLK_PicControl(int32_t lUserID, uint8_t byValue1, uint8_t byValue2, uint8_t byValue3)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    const std::vector<uint8_t> body = {byValue1, byValue2, byValue3, 0};
    return Exchange(lUserID, 0x11131B, body, 15000, nullptr, 0) ? keep.Success() : FALSE;
}

int32_t FLK_ScreenCtrl(int32_t lUserID, uint32_t dwScreenNo, void* lpControl)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The null test has to come first, since the second reads the caller's length word, which is
    // in host order.
    if (lpControl == nullptr || GetHost<uint32_t>(static_cast<uint8_t*>(lpControl)) != kScreenCtrlSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(4 + kScreenCtrlSize, 0);
    PutBe32(body.data(), dwScreenNo);
    if (ConvertScreenCtrl(WireSpan{body.data() + 4, kScreenCtrlSize},
                          ApiSpan{static_cast<uint8_t*>(lpControl), kScreenCtrlSize}, 0) != 0) {
        return FALSE;
    }
    return Exchange(lUserID, 0x1119B3, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_GetInputSignalList(int32_t lUserID, uint32_t dwValue, FLK_VCS_LIST_EX* lpList)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // A wrong structure size gets a version error and not a parameter error. It is tested before
    // the other fields, whose places depend on it.
    if (lpList->dwSize != sizeof(FLK_VCS_LIST_EX)) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    if (!BufferPaired(lpList->pBuffer, lpList->dwBufferSize)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(4);
    PutBe32(body.data(), dwValue);
    // The older devices send a fixed table with no count.
    const bool counted = GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVersionCounted;
    uint32_t count = 0;
    // The table and the counted flag must change together: kOldSignals read as counted would take
    // the first entry's bytes for a count. On an older device a count-only query therefore gives
    // 224.
    const int32_t ok = ReadList(lUserID, counted ? kSignals : kOldSignals, body, counted, &count, lpList->pBuffer,
                                lpList->dwBufferSize);
    // Written after a failure too; it is 0 when the read ended before a count was known.
    lpList->dwCount = count;
    return ok ? keep.Success() : FALSE;
}

int32_t FLK_GetPlanList(int32_t lUserID, uint32_t, FLK_VCS_LIST_EX* lpList)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (lpList->dwSize != sizeof(FLK_VCS_LIST_EX)) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    if (!BufferPaired(lpList->pBuffer, lpList->dwBufferSize)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const std::vector<uint8_t> body = {lpList->byValue, 0, 0, 0};
    uint32_t count = 0;
    const int32_t ok = ReadList(lUserID, kPlans, body, true, &count, lpList->pBuffer, lpList->dwBufferSize);
    lpList->dwCount = count;
    return ok ? keep.Success() : FALSE;
}

int32_t FLK_GetDevList(int32_t lUserID, FLK_VCS_DEV_LIST* lpList)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr || !BufferPaired(lpList->pBuffer, lpList->dwBufferSize)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint32_t count = 0;
    const int32_t ok = ReadList(lUserID, kDevices, {}, true, &count, lpList->pBuffer, lpList->dwBufferSize);
    // dwSize is set here and not checked on entry, so the caller need not fill it in.
    lpList->dwSize = kDevListSizeWord;
    lpList->dwCount = count;
    return ok ? keep.Success() : FALSE;
}

int32_t FLK_GetScreenList(int32_t lUserID, FLK_VCS_LIST* lpList)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr || !BufferPaired(lpList->pBuffer, lpList->dwBufferSize)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const std::vector<uint8_t> body = {lpList->byValue, 0, 0, 0};
    uint32_t count = 0;
    const int32_t ok = ReadList(lUserID, kScreens, body, true, &count, lpList->pBuffer, lpList->dwBufferSize);
    lpList->dwSize = sizeof(FLK_VCS_LIST);
    lpList->dwCount = count;
    if (ok) {
        // The size the entries need (at most 512 of them when they were read).
        const uint64_t need = uint64_t(count) * kScreenEntry;
        // Ten screens give 280. The caller's buffer size is overwritten, so it must be set again
        // before the list is reused: a null buffer with 280 left here would be refused by
        // BufferPaired. The cap matters for count-only queries, where the count has no limit.
        lpList->dwBufferSize = need > UINT32_MAX ? UINT32_MAX : uint32_t(need);
    }
    return ok ? keep.Success() : FALSE;
}

int32_t FLK_SetScreenRelation(int32_t lUserID, void* lpRelation)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    const uint8_t* r = static_cast<const uint8_t*>(lpRelation);
    if (r == nullptr || GetHost<uint32_t>(r) != kRelationSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Only the fields at 4, 6 and 8 are taken from the caller; byte 7 and bytes 12 to 27 go out as
    // zero.
    std::vector<uint8_t> body(kRelationSize, 0);
    PutBe32(body.data(), kRelationSize);
    PutBe16(body.data() + 4, GetHost<uint16_t>(r + 4));
    body[6] = r[6];
    PutBe32(body.data() + 8, GetHost<uint32_t>(r + 8));
    return Exchange(lUserID, 0x1119C9, body, 0, nullptr, 0) ? keep.Success() : FALSE;
}

int32_t FLK_TextShowCtrl(int32_t lUserID, uint32_t dwValue, void* lpText)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    const uint8_t* t = static_cast<const uint8_t*>(lpText);
    if (t == nullptr || GetHost<uint32_t>(t) != kTextSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(4 + kTextSize, 0);
    PutBe32(body.data(), dwValue);
    std::memcpy(body.data() + 4, t, kTextSize);
    // Must follow the copy, which brings the caller's length word in host order.
    PutBe32(body.data() + 4, kTextSize);
    return Exchange(lUserID, 0x1119CA, body, 0, nullptr, 0) ? keep.Success() : FALSE;
}

int32_t FLK_AddNetSignal(int32_t lUserID, void* lpSignal, void* lpResult, uint32_t dwResultSize)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // A larger result buffer is accepted, but only kNetSignalResultSize bytes of it are written.
    if (lpSignal == nullptr || lpResult == nullptr || dwResultSize < kNetSignalResultSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(kNetSignalWire, 0);
    if (ConvertNetSignalCfg(1, WireSpan{body.data(), kNetSignalWire},
                            ApiSpan{static_cast<uint8_t*>(lpSignal), kNetSignalApi}, 0) != 0) {
        return FALSE;
    }
    uint8_t reply[kNetSignalResultSize] = {};
    uint32_t got = 0;
    if (!Exchange(lUserID, 0x1119CD, body, 0, reply, sizeof reply, &got)) {
        return FALSE;
    }
    // Converted into a local result first, so lpResult changes only when the whole call has
    // succeeded.
    uint8_t result[kNetSignalResultSize] = {};
    if (ConvertNetSignalResult(WireSpan{reply, got}, ApiSpan{result, sizeof result}, 1) != 0) {
        return FALSE;
    }
    std::memcpy(lpResult, result, sizeof result);
    return keep.Success();
}

}  // extern "C"
