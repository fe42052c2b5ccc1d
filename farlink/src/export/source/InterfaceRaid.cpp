// Disk arrays: one-shot commands whose records go through the disk-array
// converters, the list reads, and the expansion and fast-configuration
// sessions. The one-shots leave the last error as it was on success.
#include <memory>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "KeepLastError.h"
#include "FlkRaid.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/FastConfig/FastConfigEngine.h"
#include "module/config/raid/RaidCfg.h"
#include "module/expand/ExpandEngine.h"

using namespace flkexport;

namespace {

constexpr uint32_t kCmdSetSpareDisk = 0x111100;
constexpr uint32_t kCmdCreateArray = 0x111101;
constexpr uint32_t kCmdDelArray = 0x111102;
constexpr uint32_t kCmdRebuildArray = 0x111103;
constexpr uint32_t kCmdMigrateArray = 0x111104;
constexpr uint32_t kCmdArrayList = 0x111105;
constexpr uint32_t kCmdCalcArraySize = 0x111107;
constexpr uint32_t kCmdCreateVD = 0x111111;
constexpr uint32_t kCmdDelVD = 0x111112;
constexpr uint32_t kCmdRepairVD = 0x111113;
constexpr uint32_t kCmdVDList = 0x111114;
constexpr uint32_t kCmdArraySpace = 0x111116;
constexpr uint32_t kCmdPDList = 0x111123;
constexpr uint32_t kCmdCreateVDEx = 0x11621C;
// The lowest device version that is sent kCmdCreateVDEx; FLK_CreateVDEx falls back to the older
// command below it.
constexpr uint32_t kVerCreateVDEx = 0x04012E05;
constexpr uint32_t kVDTimeoutMs = 15000;

// Wire and API lengths of each record. They must match what the converters expect, because the
// spans built from them are all a converter is told about the sizes.
constexpr uint32_t kArrayParamWire = 72;
constexpr uint32_t kArrayParamApi = 53;
constexpr uint32_t kVDParamWire = 44;
constexpr uint32_t kVDParamApi = 28;
constexpr uint32_t kVDParamExSize = 292;
constexpr uint32_t kSpareDiskWire = 12;
constexpr uint32_t kSpareDiskApi = 5;
// Room for the 4-byte head and 128 entries of 16 bytes: 4 + 128 * 16 = 2052.
constexpr uint32_t kSpaceBufferSize = 2052;
constexpr uint32_t kSpaceEntry = 16;
// An API list starts with its size and its count, four bytes each, before the first entry.
constexpr uint32_t kListHead = 8;

using RaidConverter = int (*)(WireSpan, ApiSpan, int);

// The command layer marks its success; these members leave the caller's
// last error as it was on entry.
bool Command(int32_t userId, uint32_t command, const uint8_t* body, uint32_t length, uint32_t timeoutMs = 0)
{
    // The command layer is given a small reply buffer, but neither its content nor the received
    // length is looked at; the return code alone decides.
    uint8_t scratch[4];
    uint32_t got = 0;
    return SimpleCommandToDvr(userId, command, body, length, timeoutMs, scratch, sizeof scratch, &got, 0, 1) == 0;
}

// An API record converted to its wire form and sent.
int32_t SendRecord(int32_t userId, uint32_t command, void* record, uint32_t apiSize, uint32_t wireSize,
                   RaidConverter convert)
{
    std::vector<uint8_t> wire(wireSize, 0);
    if (convert(WireSpan{wire.data(), wireSize}, ApiSpan{static_cast<uint8_t*>(record), apiSize}, 0) != 0) {
        return FALSE;
    }
    return Command(userId, command, wire.data(), wireSize) ? TRUE : FALSE;
}

// Makes no checks of its own, so callers test Started first, and FLK_DelArray the login as well.
int32_t SendId(int32_t userId, uint32_t command, uint32_t id, uint32_t timeoutMs)
{
    uint8_t body[4];
    PutBe32(body, id);
    return Command(userId, command, body, sizeof body, timeoutMs) ? TRUE : FALSE;
}

// Common path of create, migrate and rebuild, which differ only in command code. The user is
// checked before the parameter, so a null record from a user who is not logged in ends at the
// login check.
int32_t ArrayCommand(int32_t userId, uint32_t command, void* param)
{
    if (!Started() || !UserLoggedIn(userId)) {
        return FALSE;
    }
    if (param == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SendRecord(userId, command, param, kArrayParamApi, kArrayParamWire, &ConvertArrayParam);
}

// A list read into an API list of `slots` entries: the reply's count must fit
// the list and the reply must be exactly the count's entries.
int32_t ReadList(int32_t userId, uint32_t command, void* out, uint32_t listSize, uint32_t slots, uint32_t wireEntry,
                 uint32_t apiEntry, RaidConverter convert)
{
    if (!Started()) {
        return FALSE;
    }
    if (out == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Both buffers have the API list's size. That suits the replies because the wire head is 4
    // bytes against 8, and no caller's wire entry is larger than its API entry.
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[listSize]());
    std::unique_ptr<uint8_t[]> list(new (std::nothrow) uint8_t[listSize]());
    if (!reply || !list) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t got = 0;
    if (SimpleCommandToDvr(userId, command, nullptr, 0, 0, reply.get(), listSize, &got, 0, 0) != 0) {
        return FALSE;
    }
    // The count itself needs four bytes, so a shorter reply is refused before it is read.
    if (got < 4) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    const uint32_t count = GetBe32(reply.get());
    // Done in 64 bits so that a huge count cannot wrap. For virtual disks with two entries the
    // reply must be exactly 4 + 2 * 144 = 292 bytes; one byte more or less is refused.
    if (count > slots || uint64_t(got) != 4 + uint64_t(count) * wireEntry) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // Size and count are stored in host order. Slots beyond the count stay zero, because the list
    // was allocated zeroed.
    std::memcpy(list.get(), &listSize, 4);
    std::memcpy(list.get() + 4, &count, 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Source and target advance at different steps: virtual disk entry 1 is read from 4 + 144
        // = 148 and written to 8 + 264 = 272.
        if (convert(WireSpan{reply.get() + 4 + uint64_t(i) * wireEntry, wireEntry},
                    ApiSpan{list.get() + kListHead + uint64_t(i) * apiEntry, apiEntry}, 1) != 0) {
            return FALSE;
        }
    }
    std::memcpy(out, list.get(), listSize);
    return TRUE;
}

}  // namespace

extern "C" {

int32_t FLK_CreateArray(int32_t lUserID, void* lpArrayParam)
{
    // Must be built before the command runs, as it holds the last error found on entry. The same
    // pattern opens the other one-shot calls here.
    const KeepLastError keep;
    return keep(ArrayCommand(lUserID, kCmdCreateArray, lpArrayParam));
}

int32_t FLK_MigrateArray(int32_t lUserID, void* lpArrayParam)
{
    const KeepLastError keep;
    return keep(ArrayCommand(lUserID, kCmdMigrateArray, lpArrayParam));
}

int32_t FLK_RebuildArray(int32_t lUserID, void* lpArrayParam)
{
    const KeepLastError keep;
    return keep(ArrayCommand(lUserID, kCmdRebuildArray, lpArrayParam));
}

int32_t FLK_DelArray(int32_t lUserID, uint32_t dwArrayID)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    return keep(SendId(lUserID, kCmdDelArray, dwArrayID, 0));
}

// lpArraySize must point to two 32-bit numbers, which together receive a 64-bit size. Both are
// written only after the command succeeds.
int32_t FLK_CalcArraySize(int32_t lUserID, void* lpArrayParam, uint32_t* lpArraySize)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpArrayParam == nullptr || lpArraySize == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t wire[kArrayParamWire] = {};
    if (ConvertArrayParam(WireSpan{wire, sizeof wire}, ApiSpan{static_cast<uint8_t*>(lpArrayParam), kArrayParamApi},
                          0) != 0) {
        return FALSE;
    }
    uint8_t reply[8] = {};
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdCalcArraySize, wire, sizeof wire, 0, reply, sizeof reply, &got, 0, 1) != 0) {
        return FALSE;
    }
    // The device sends the low word first.
    lpArraySize[0] = GetBe32(reply + 4);
    lpArraySize[1] = GetBe32(reply);
    return keep(TRUE);
}

int32_t FLK_GetArraySpaceAlloc(int32_t lUserID, uint32_t dwArrayID, FLK_ARRAY_SPACE_ALLOC_INFO* lpSpace)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpSpace == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kSpaceBufferSize]());
    if (!reply) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_GetArraySpaceAlloc alloc memory failed!");
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint8_t body[4];
    PutBe32(body, dwArrayID);
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdArraySpace, body, sizeof body, 0, reply.get(), kSpaceBufferSize, &got, 0, 0) !=
        0) {
        return FALSE;
    }
    // Here the count is a single byte, not a 32-bit number as in ReadList.
    const uint32_t count = got == 0 ? 0 : reply[0];
    // The length must match the count exactly: three entries need 4 + 3 * 16 = 52 bytes. An empty
    // reply is refused separately.
    if (got == 0 || uint64_t(got) != 4 + uint64_t(count) * kSpaceEntry) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // Filled aside and copied out at the end, so an entry that fails to convert leaves the
    // caller's structure untouched.
    FLK_ARRAY_SPACE_ALLOC_INFO space;
    std::memset(&space, 0, sizeof space);
    space.byArraySpaceNum = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (ConvertArraySpaceItem(WireSpan{reply.get() + 4 + i * kSpaceEntry, kSpaceEntry},
                                  ApiSpan{space.struArraySpaceInfo[i], kSpaceEntry}, 1) != 0) {
            return FALSE;
        }
    }
    std::memcpy(lpSpace, &space, sizeof space);
    return keep(TRUE);
}

int32_t FLK_CreateVD(int32_t lUserID, void* lpVDParam)
{
    const KeepLastError keep;
    if (!Started()) {
        return FALSE;
    }
    if (lpVDParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return keep(SendRecord(lUserID, kCmdCreateVD, lpVDParam, kVDParamApi, kVDParamWire, &ConvertVDParam));
}

// Devices from kVerCreateVDEx on get the extended record; older ones get the plain one through
// FLK_CreateVD. The caller passes the extended record in either case.
int32_t FLK_CreateVDEx(int32_t lUserID, void* lpVDParamEx)
{
    const KeepLastError keep;
    // The form depends on the user's device, so the user is checked first.
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpVDParamEx == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVerCreateVDEx) {
        return keep(
            SendRecord(lUserID, kCmdCreateVDEx, lpVDParamEx, kVDParamExSize, kVDParamExSize, &ConvertVDParamEx));
    }
    uint8_t old[kVDParamApi] = {};
    // The plain record lies inside the extended one after its first four bytes, so bytes 4 to 31
    // are taken; the rest is not sent to older devices.
    std::memcpy(old, static_cast<const uint8_t*>(lpVDParamEx) + 4, sizeof old);
    return keep(FLK_CreateVD(lUserID, old));
}

int32_t FLK_DelVD(int32_t lUserID, uint32_t dwVDID)
{
    const KeepLastError keep;
    if (!Started()) {
        return FALSE;
    }
    // Deleting and repairing a virtual disk pass a timeout of 15000 ms, unlike the array commands,
    // which pass 0.
    return keep(SendId(lUserID, kCmdDelVD, dwVDID, kVDTimeoutMs));
}

int32_t FLK_RepairVD(int32_t lUserID, uint32_t dwVDID)
{
    const KeepLastError keep;
    if (!Started()) {
        return FALSE;
    }
    return keep(SendId(lUserID, kCmdRepairVD, dwVDID, kVDTimeoutMs));
}

int32_t FLK_SetSpareDisk(int32_t lUserID, void* lpSpareDisk)
{
    const KeepLastError keep;
    if (!Started()) {
        return FALSE;
    }
    if (lpSpareDisk == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return keep(
        SendRecord(lUserID, kCmdSetSpareDisk, lpSpareDisk, kSpareDiskApi, kSpareDiskWire, &ConvertSpareDisk));
}

int32_t FLK_GetPDList(int32_t lUserID, FLK_PD_LIST* lpPDList)
{
    const KeepLastError keep;
    return keep(
        ReadList(lUserID, kCmdPDList, lpPDList, sizeof(FLK_PD_LIST), FLK_MAX_PD_NUM, 172, 172, &ConvertPDList));
}

int32_t FLK_GetArrayList(int32_t lUserID, FLK_ARRAY_LIST* lpArrayList)
{
    const KeepLastError keep;
    return keep(ReadList(lUserID, kCmdArrayList, lpArrayList, sizeof(FLK_ARRAY_LIST), FLK_MAX_ARRAY_NUM, 192, 192,
                         &ConvertArrayList));
}

// The one list whose entries grow in conversion, from 144 wire bytes to 264 in the API.
int32_t FLK_GetVDList(int32_t lUserID, FLK_VD_LIST* lpVDList)
{
    const KeepLastError keep;
    return keep(
        ReadList(lUserID, kCmdVDList, lpVDList, sizeof(FLK_VD_LIST), FLK_MAX_VD_NUM, 144, 264, &ConvertVDItem));
}

// Opens a session and returns its handle. Failure is -1, not FALSE. After success the engine stays
// initialised, and FLK_CloseExpandHandle does the matching Fini, so the caller must close the
// handle.
int32_t FLK_ExpandDisk(int32_t lUserID, uint32_t dwVDID)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    CExpandEngine* engine = GetExpandEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    const EXPAND_START record = {lUserID, dwVDID};
    int32_t handle = -1;
    if (engine->ExpandDisk(&record, sizeof record, &handle) != 0) {
        // Undoes the Init above, since without a session no later close call would do it.
        engine->Fini();
        return -1;
    }
    return handle == -1 ? -1 : Succeed(handle);
}

int32_t FLK_GetExpandProgress(int32_t lExpandHandle, uint32_t* pProgress)
{
    if (!Started()) {
        return FALSE;
    }
    if (pProgress == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetExpandEngineInstance()->GetExpandProgress(lExpandHandle, pProgress) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_CloseExpandHandle(int32_t lExpandHandle)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, FALSE);
    }
    CExpandEngine* engine = GetExpandEngineInstance();
    // The order matters: the session is closed first, and Fini runs only if that succeeded.
    if (engine->CloseExpandHandle(lExpandHandle) != 0 || engine->Fini() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// Follows the same pattern as FLK_ExpandDisk with its own engine: -1 means failure, and a returned
// handle is to be ended with FLK_CloseFastConfig, which also calls Fini.
int32_t FLK_RaidFastConfig(int32_t lUserID, const char* sName)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    CFastConfigEngine* engine = GetFastConfigEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    if (sName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    FAST_CONFIG_START record;
    std::memset(&record, 0, sizeof record);
    record.lUserID = lUserID;
    // The name is cut to the field's size. A shorter one is followed by zeros from the memset,
    // while one that fills the field has no terminator, so the record's reader must go by the
    // field size.
    size_t nameLength = BoundedLength(sName, sizeof record.sName);
    if (nameLength > sizeof record.sName) {
        nameLength = sizeof record.sName;
    }
    std::memcpy(record.sName, sName, nameLength);
    int32_t handle = -1;
    if (engine->RaidFastConfig(&record, sizeof record, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    return handle == -1 ? -1 : Succeed(handle);
}

int32_t FLK_FastConfigProcess(int32_t lHandle, uint32_t* pProgress)
{
    if (!Started()) {
        return FALSE;
    }
    if (pProgress == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetFastConfigEngineInstance()->FastConfigProcess(lHandle, pProgress) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

// As with expansion, Fini follows only a successful close.
int32_t FLK_CloseFastConfig(int32_t lHandle)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, FALSE);
    }
    CFastConfigEngine* engine = GetFastConfigEngineInstance();
    if (engine->CloseFastConfig(lHandle) != 0 || engine->Fini() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // extern "C"
