// The tables of a video matrix: whole-table reads into the caller's row buffer
// (the count first, then the rows, each within the bytes received), single
// rows by ID, the two bulk additions and the trunk controls.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ExportFrame.h"
#include "KeepLastError.h"
#include "MatrixBodyExchange.h"
#include "FlkMatrixResource.h"
#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertIpAddr.h"
#include "module/config/decoder/ConvertDecoderMatrixParam.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/MatrixObjects.h"

using namespace flkexport;

namespace {

using RowConverter = int (*)(WireSpan wire, ApiSpan api, int direction);

// The monitor list row (124 wire bytes, 244 in the caller's row).
int ConvertMonitorListRow(WireSpan wire, ApiSpan api, int)
{
    // The direction parameter has no name because this row is only ever read: the function
    // converts wire to caller whatever is passed.
    uint8_t* a = api.p;
    uint8_t* w = wire.p;
    // Clears the row first, which matters for the address field from 40 to 183, where a short
    // address text need not fill the room.
    std::memset(a, 0, 244);
    PutHost<uint32_t>(a, GetBe32(w));
    PutHost<uint32_t>(a + 4, GetBe32(w + 4));
    std::memcpy(a + 8, w + 8, 32);
    // The address takes 24 bytes on the wire and 144 in the caller's row. Fields behind it
    // therefore sit 120 bytes further on: wire offset 64 becomes 184, and 108 becomes 228.
    ConvertIpAddr(w + 40, reinterpret_cast<char*>(a + 40), 1);
    PutHost<uint16_t>(a + 184, GetBe16(w + 64));
    std::memcpy(a + 186, w + 66, 10);
    std::memcpy(a + 196, w + 76, 32);
    std::memcpy(a + 228, w + 108, 16);
    return 0;
}

int ConvertTrunkListRow(WireSpan wire, ApiSpan api, int)
{
    // Both forms have 300 bytes, so the row is copied whole and its first two words are then
    // rewritten in host order. The copy has to come first, or it would undo them.
    std::memcpy(api.p, wire.p, 300);
    PutHost<uint32_t>(api.p, GetBe32(wire.p));
    PutHost<uint32_t>(api.p + 4, GetBe32(wire.p + 4));
    return 0;
}

// A camera list row: 40 bytes as they come, then the camera's 252 bytes.
int ConvertCameraListRow(WireSpan wire, ApiSpan api, int direction)
{
    std::memcpy(api.p, wire.p, 40);
    // After the 40 plain bytes, 252 remain of the 292 on the wire and 492 of the caller's 532. The
    // converter's result is passed on, so a rejected camera stops the whole read.
    return ConvertCameraListInfo(WireSpan{wire.p + 40, kCameraListInfoWire},
                                 ApiSpan{api.p + 40, kCameraListInfoApi}, direction);
}


// Describes one table completely, so that ReadList can serve them all with no branch except the
// one on headed.
struct ListRead {
    uint32_t command;
    uint32_t timeout;
    // Both the memory set aside and the most the exchange may deliver. A count whose rows would
    // not fit in it is refused by ReadList.
    uint32_t replySize;
    bool headed;   // the count is word 16 of a 20-byte head; else the first word
    // Used as strides as well as sizes: row i starts at i times wireRow in the reply and at i
    // times apiRow in the caller's buffer.
    uint32_t wireRow, apiRow;
    RowConverter convert;
    // A format with a single %d, which receives errno.
    const char* allocLog;
};

// The first four tables begin with a bare count and are asked for without a request body, by way
// of WholeTable.
const ListRead kCameras{0x111501, 300000, 0x200000, false, kMatrixCameraWire, kMatrixCameraApi,
                        &ConvertMatrixCameraInfo, "GetCameraListInfo alloc memory failed[syserr: %d]"};
const ListRead kMonitors{0x111506, 300000, 215040, false, kMatrixMonitorWire, kMatrixMonitorApi,
                         &ConvertMatrixMonitorInfo, "GetMonitorListInfo alloc memory failed[syserr: %d]"};
const ListRead kMatrices{0x111527, 60000, 10240, false, kMatrixInfoWire, kMatrixInfoApi, &ConvertMatrixInfo,
                         "GetMatrixListInfo alloc memory failed[syserr: %d]"};
const ListRead kTrunks{0x111526, 60000, 0x100000, false, kTrunkInfoSize, kTrunkInfoSize, &ConvertTrunkInfo,
                       "GetTrunkListInfo alloc memory failed[syserr: %d]"};
// The three headed tables take a two-word request. The reply size limits the rows: here 0x200000
// less the 20-byte head holds 7181 rows of 292 bytes.
const ListRead kCameraList{0x1111E4, 60000, 0x200000, true, 292, 532, &ConvertCameraListRow,
                           "GetCamListInfo alloc memory failed[syserr: %d]"};
const ListRead kMonitorList{0x1111E6, 60000, 0x80000, true, 124, 244, &ConvertMonitorListRow,
                            "GetMonitorListInfo alloc memory failed[syserr: %d]"};
// A row has the same 300 bytes on both sides. FLK_GetTrunkListInfo also takes the command and
// timeout from here for its length query.
const ListRead kTrunkList{0x11190C, 30000, 0x80000, true, 300, 300, &ConvertTrunkListRow,
                          "GetTrunkListInfo alloc memory failed[syserr: %d]"};

// The list pattern once the header is checked: the count to the header, then
// every row converted, all of them within the caller's buffer, the reply
// buffer and the bytes received.
int32_t ReadList(int32_t user, const ListRead& table, const std::vector<uint8_t>& body, FLK_MATRIX_LIST* list,
                 uint32_t* returned)
{
    std::vector<uint8_t> reply;
    try {
        // Up to 2 MiB at once. A failed allocation becomes an error code, since the exception must
        // not cross the extern "C" boundary.
        reply.assign(table.replySize, 0);
    } catch (const std::bad_alloc&) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, table.allocLog, errno);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t got = 0;
    if (!Exchange(user, table.command, body, table.timeout, reply.data(), table.replySize, &got)) {
        return FALSE;
    }
    // Written before the reply is checked, so the caller learns the received length even when the
    // rows are then refused.
    if (returned != nullptr) {
        *returned = got;
    }
    const uint64_t rowsAt = table.headed ? 20 : 4;
    // The whole head must have arrived before the count inside it is read.
    if (got < rowsAt) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    const uint32_t count = GetBe32(reply.data() + (table.headed ? 16 : 0));
    // The header is filled before the size checks on purpose for the reader of a failed call: with
    // too small a buffer, dwCount still tells how many rows to make room for.
    list->dwSize = sizeof(FLK_MATRIX_LIST);
    list->dwCount = count;
    // Worked out in 64 bits, because the count comes from the device and a 32-bit product could
    // wrap. Three monitor list rows end at 20 + 3 * 124 = 392 and need 732 bytes in the caller's
    // buffer.
    const uint64_t end = rowsAt + uint64_t(count) * table.wireRow;
    // One error stands for both shortages, in the caller's buffer and in the reply buffer.
    if (uint64_t(list->dwBufferSize) < uint64_t(count) * table.apiRow || end > table.replySize) {
        return Fail(FLK_ERR_BUFFER_TOO_SMALL, FALSE);
    }
    // The count promises more rows than arrived. Without this test the missing ones would be
    // converted from the zeros the buffer was filled with.
    if (end > got) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    for (uint64_t i = 0; i < count; ++i) {
        // Rows go straight into the caller's buffer, so when one is rejected, those before it are
        // already written. The last argument, 1, means wire to caller; senders pass 0.
        if (table.convert(WireSpan{reply.data() + rowsAt + i * table.wireRow, table.wireRow},
                         ApiSpan{list->pBuffer + i * table.apiRow, table.apiRow}, 1) != 0) {
            return FALSE;
        }
    }
    // Leaves the last error to the caller of this function, since some finish with Succeed and one
    // with KeepLastError.
    return TRUE;
}

// Common body of the four reads without a request. Unless needLength is set, a buffer size of 0 is
// let through: ReadList then stores the count and fails on size if there are any rows.
int32_t WholeTable(int32_t user, const ListRead& table, FLK_MATRIX_LIST* list, bool needLength = false)
{
    if (!Started() || !UserLoggedIn(user)) {
        return FALSE;
    }
    if (list == nullptr || list->pBuffer == nullptr || (needLength && list->dwBufferSize == 0)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return ReadList(user, table, {}, list, nullptr) ? Succeed(TRUE) : FALSE;
}

// Request body of the headed lists, both words high byte first: 1 and 2 become 00 00 00 01 00 00
// 00 02.
std::vector<uint8_t> TwoWords(uint32_t a, uint32_t b)
{
    std::vector<uint8_t> body(8);
    PutBe32(body.data(), a);
    PutBe32(body.data() + 4, b);
    return body;
}

// A single row read: the ID, then the wire row into the caller's record.
int32_t GetRow(int32_t user, uint32_t command, uint32_t id, void* out, uint32_t wireSize, uint32_t apiSize,
               RowConverter convert)
{
    // Declared ahead of the checks, before anything here can set an error. Only the successful end
    // goes through it; failures return directly.
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(user)) {
        return FALSE;
    }
    if (out == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> reply(wireSize, 0);
    uint32_t got = 0;
    if (!Exchange(user, command, Word(id), 0, reply.data(), wireSize, &got)) {
        return FALSE;
    }
    // The span carries the bytes received, not the size asked for. There is no length check here
    // as in ReadList, so a short reply is for the converter to judge.
    if (convert(WireSpan{reply.data(), got}, ApiSpan{static_cast<uint8_t*>(out), apiSize}, 1) != 0) {
        return FALSE;
    }
    return keep.Success();
}

// A row sent: the ID when the command takes one, then the wire row.
int32_t SendRow(int32_t user, uint32_t command, const uint32_t* id, void* in, uint32_t wireSize, uint32_t apiSize,
                RowConverter convert)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(user)) {
        return FALSE;
    }
    if (in == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The ID comes as a pointer so that 0 remains a usable ID; null means the command carries the
    // row alone. With an ID the row starts at offset 4, without one at 0.
    const size_t at = id != nullptr ? 4 : 0;
    std::vector<uint8_t> body(at + wireSize, 0);
    if (id != nullptr) {
        PutBe32(body.data(), *id);
    }
    // Direction 0 is caller to wire. The caller's row is not const because the same span type also
    // serves reads, which write to it.
    if (convert(WireSpan{body.data() + at, wireSize}, ApiSpan{static_cast<uint8_t*>(in), apiSize}, 0) != 0) {
        return FALSE;
    }
    return Exchange(user, command, body, 0, nullptr, 0) ? keep.Success() : FALSE;
}

// A command whose whole body is one ID: the deletions and the trunk controls.
int32_t SendId(int32_t user, uint32_t command, uint32_t id)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(user)) {
        return FALSE;
    }
    return Exchange(user, command, Word(id), 0, nullptr, 0) ? keep.Success() : FALSE;
}

// The bulk additions: the count, then each caller row in its wire form.
int32_t AddRows(int32_t user, uint32_t command, uint32_t timeout, uint32_t count, void* rows, uint32_t wireRow,
                uint32_t apiRow, RowConverter convert, const char* allocLog)
{
    std::vector<uint8_t> body;
    try {
        // Sized by the wire row, while the caller's array is walked by the caller's row size. The
        // exported functions must have checked count and array length before, as nothing here can.
        body.assign(4 + size_t(count) * wireRow, 0);
    } catch (const std::bad_alloc&) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, allocLog, errno);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    PutBe32(body.data(), count);
    for (size_t i = 0; i < count; ++i) {
        // The request goes out only after the last row is converted, so one rejected row means
        // that none are added.
        if (convert(WireSpan{body.data() + 4 + i * wireRow, wireRow},
                    ApiSpan{static_cast<uint8_t*>(rows) + i * apiRow, apiRow}, 0) != 0) {
            return FALSE;
        }
    }
    return Exchange(user, command, body, timeout, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

}  // namespace

extern "C" {

int32_t FLK_MatrixGetAllCameraInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList)
{
    return WholeTable(lUserID, kCameras, lpList);
}

int32_t FLK_MatrixGetAllMonitorInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList)
{
    return WholeTable(lUserID, kMonitors, lpList);
}

int32_t FLK_MatrixGetAllMatrixInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList)
{
    return WholeTable(lUserID, kMatrices, lpList);
}

int32_t FLK_MatrixGetAllTrunkInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList)
{
    // Unlike the other three whole-table reads, this one refuses a zero buffer size before
    // anything is sent.
    return WholeTable(lUserID, kTrunks, lpList, true);
}

// The two words go to the device as given. The rows come in the headed layout with 532 bytes each
// for the caller, not in the form FLK_MatrixGetAllCameraInfo returns.
int32_t FLK_GetCameraListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr || lpList->pBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return ReadList(lUserID, kCameraList, TwoWords(dwValue1, dwValue2), lpList, nullptr) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_GetMonitorListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpList == nullptr || lpList->pBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The caller's buffer must hold 244 bytes for each monitor reported.
    return ReadList(lUserID, kMonitorList, TwoWords(dwValue1, dwValue2), lpList, nullptr) ? Succeed(TRUE) : FALSE;
}

// Works in two ways: with a buffer it reads the rows, without one it only reports how long the
// reply is. A caller can ask for the length first and read afterwards.
int32_t FLK_GetTrunkListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList,
                             uint32_t* lpReturnedLength)
{
    const KeepLastError keep;
    if (!Started()) {
        return FALSE;
    }
    // Buffer and size must be both given or both absent; a pointer with size 0, or a size without
    // a pointer, is a parameter error.
    if (lpList == nullptr || (lpList->pBuffer == nullptr) != (lpList->dwBufferSize == 0)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const std::vector<uint8_t> body = TwoWords(dwValue1, dwValue2);
    if (lpList->pBuffer == nullptr) {
        // Only how much there is: the link holds the reply, which is dropped.
        if (lpReturnedLength == nullptr) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        // The link allocates this reply and this function has to free it.
        void* buffer = nullptr;
        uint32_t got = 0;
        const int r = SendCommandWithUser(lUserID, kTrunkList.command, body.data(), uint32_t(body.size()),
                                          kTrunkList.timeout, &buffer, &got, 0, 0);
        // Freed before the result is tested, so a failed call releases it too; free does nothing
        // on null.
        std::free(buffer);
        if (r != 0) {
            return FALSE;
        }
        *lpReturnedLength = got;
        return keep.Success();
    }
    // The returned length is optional here, while the length query above insists on it.
    return ReadList(lUserID, kTrunkList, body, lpList, lpReturnedLength) ? keep.Success() : FALSE;
}

int32_t FLK_MatrixGetSingleCameraInfo(int32_t lUserID, uint32_t dwID, void* lpCamera)
{
    return GetRow(lUserID, 0x111502, dwID, lpCamera, kMatrixCameraWire, kMatrixCameraApi, &ConvertMatrixCameraInfo);
}

int32_t FLK_MatrixAddCamera(int32_t lUserID, uint32_t dwCount, void* lpCameras, uint32_t dwLength)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The length must match the row count exactly. The product is taken in 64 bits, so a large
    // count cannot wrap round to a small matching length.
    if (dwCount == 0 || lpCameras == nullptr || dwLength == 0 || dwLength != uint64_t(dwCount) * kMatrixCameraApi) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return AddRows(lUserID, 0x111503, 120000, dwCount, lpCameras, kMatrixCameraWire, kMatrixCameraApi,
                   &ConvertMatrixCameraInfo, "MatrixAddCamera alloc memory failed[syserr: %d]");
}

int32_t FLK_MatrixModCameraInfo(int32_t lUserID, void* lpCamera)
{
    // No ID goes along: the command's body is the camera row alone.
    return SendRow(lUserID, 0x111504, nullptr, lpCamera, kMatrixCameraWire, kMatrixCameraApi,
                   &ConvertMatrixCameraInfo);
}

int32_t FLK_MatrixDelCamera(int32_t lUserID, uint32_t dwID) { return SendId(lUserID, 0x111505, dwID); }

int32_t FLK_MatrixGetSingleMonitorInfo(int32_t lUserID, uint32_t dwID, void* lpMonitor)
{
    return GetRow(lUserID, 0x111507, dwID, lpMonitor, kMatrixMonitorWire, kMatrixMonitorApi,
                  &ConvertMatrixMonitorInfo);
}

// Looser than FLK_MatrixAddCamera: the array may be longer than dwCount rows, and what lies behind
// them is not read.
int32_t FLK_MatrixAddMonitor(int32_t lUserID, uint32_t dwCount, void* lpMonitors, uint32_t dwLength)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The rows are read from the caller's array, so it must hold them all.
    if (dwCount == 0 || lpMonitors == nullptr || dwLength == 0 || dwLength < uint64_t(dwCount) * kMatrixMonitorApi) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return AddRows(lUserID, 0x111508, 60000, dwCount, lpMonitors, kMatrixMonitorWire, kMatrixMonitorApi,
                   &ConvertMatrixMonitorInfo, "MatrixAddMonitor alloc memory failed[syserr: %d]");
}

int32_t FLK_MatrixModMonitorInfo(int32_t lUserID, void* lpMonitor)
{
    return SendRow(lUserID, 0x111509, nullptr, lpMonitor, kMatrixMonitorWire, kMatrixMonitorApi,
                   &ConvertMatrixMonitorInfo);
}

int32_t FLK_MatrixDelMonitor(int32_t lUserID, uint32_t dwID) { return SendId(lUserID, 0x11150A, dwID); }

int32_t FLK_GetSingleMatrixInfo(int32_t lUserID, uint32_t dwID, void* lpMatrix)
{
    return GetRow(lUserID, 0x11150B, dwID, lpMatrix, kMatrixInfoWire, kMatrixInfoApi, &ConvertMatrixInfo);
}

// Adds a single matrix with no count word in front, unlike the bulk additions of cameras and
// monitors.
int32_t FLK_AddMatrix(int32_t lUserID, void* lpMatrix)
{
    return SendRow(lUserID, 0x11150C, nullptr, lpMatrix, kMatrixInfoWire, kMatrixInfoApi, &ConvertMatrixInfo);
}

int32_t FLK_ModMatrixInfo(int32_t lUserID, void* lpMatrix)
{
    return SendRow(lUserID, 0x11150D, nullptr, lpMatrix, kMatrixInfoWire, kMatrixInfoApi, &ConvertMatrixInfo);
}

int32_t FLK_DelMatrix(int32_t lUserID, uint32_t dwID) { return SendId(lUserID, 0x11150E, dwID); }

int32_t FLK_MatrixGetUartParam(int32_t lUserID, uint32_t dwIndex, void* lpParam)
{
    return GetRow(lUserID, 0x11150F, dwIndex, lpParam, kMatrixUartSize, kMatrixUartSize, &ConvertMatrixUartParam);
}

int32_t FLK_MatrixSetUartParam(int32_t lUserID, uint32_t dwIndex, void* lpParam)
{
    // The index takes the place of the ID in front of the row, so index 0 is sent like any other.
    return SendRow(lUserID, 0x111510, &dwIndex, lpParam, kMatrixUartSize, kMatrixUartSize, &ConvertMatrixUartParam);
}

int32_t FLK_MatrixGetUserInfo(int32_t lUserID, uint32_t dwID, void* lpUser)
{
    return GetRow(lUserID, 0x111513, dwID, lpUser, kMatrixUserSize, kMatrixUserSize, &ConvertMatrixUserInfo);
}

// The caller supplies the ID of the new user, which goes ahead of the row; adding and changing
// differ only in the command.
int32_t FLK_MatrixAddUser(int32_t lUserID, uint32_t dwID, void* lpUser)
{
    return SendRow(lUserID, 0x111514, &dwID, lpUser, kMatrixUserSize, kMatrixUserSize, &ConvertMatrixUserInfo);
}

int32_t FLK_MatrixModUserInfo(int32_t lUserID, uint32_t dwID, void* lpUser)
{
    return SendRow(lUserID, 0x111515, &dwID, lpUser, kMatrixUserSize, kMatrixUserSize, &ConvertMatrixUserInfo);
}

int32_t FLK_MatrixDelUser(int32_t lUserID, uint32_t dwID) { return SendId(lUserID, 0x111516, dwID); }

int32_t FLK_MatrixGetResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource)
{
    return GetRow(lUserID, 0x111517, dwID, lpResource, kMatrixResourceSize, kMatrixResourceSize,
                  &ConvertMatrixResourceInfo);
}

int32_t FLK_MatrixAddResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource)
{
    // The ID and the row travel in one request, and the row has the same size in both forms.
    return SendRow(lUserID, 0x111518, &dwID, lpResource, kMatrixResourceSize, kMatrixResourceSize,
                   &ConvertMatrixResourceInfo);
}

int32_t FLK_MatrixModResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource)
{
    return SendRow(lUserID, 0x111519, &dwID, lpResource, kMatrixResourceSize, kMatrixResourceSize,
                   &ConvertMatrixResourceInfo);
}

int32_t FLK_MatrixDelResourceInfo(int32_t lUserID, uint32_t dwID) { return SendId(lUserID, 0x11151A, dwID); }

int32_t FLK_MatrixGetUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup)
{
    return GetRow(lUserID, 0x11151B, dwID, lpGroup, kMatrixUserGroupWire, kMatrixUserGroupApi,
                  &ConvertMatrixUserGroupInfo);
}

int32_t FLK_MatrixAddUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup)
{
    // Group rows have separate wire and caller sizes, so the two constants must not be swapped:
    // the first sizes the request, the second the caller's record.
    return SendRow(lUserID, 0x11151C, &dwID, lpGroup, kMatrixUserGroupWire, kMatrixUserGroupApi,
                   &ConvertMatrixUserGroupInfo);
}

int32_t FLK_MatrixModUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup)
{
    return SendRow(lUserID, 0x11151D, &dwID, lpGroup, kMatrixUserGroupWire, kMatrixUserGroupApi,
                   &ConvertMatrixUserGroupInfo);
}

int32_t FLK_MatrixDelUserGroup(int32_t lUserID, uint32_t dwID) { return SendId(lUserID, 0x11151E, dwID); }

int32_t FLK_MatrixGetTrunkInfo(int32_t lUserID, uint32_t dwID, void* lpTrunk)
{
    return GetRow(lUserID, 0x11151F, dwID, lpTrunk, kTrunkInfoSize, kTrunkInfoSize, &ConvertTrunkInfo);
}

int32_t FLK_MatrixAddTrunk(int32_t lUserID, void* lpTrunk)
{
    // Trunks are added and changed without a separate ID word, while reading or deleting other
    // rows of this kind of table sends the ID alone.
    return SendRow(lUserID, 0x111520, nullptr, lpTrunk, kTrunkInfoSize, kTrunkInfoSize, &ConvertTrunkInfo);
}

int32_t FLK_MatrixModTrunkInfo(int32_t lUserID, void* lpTrunk)
{
    return SendRow(lUserID, 0x111521, nullptr, lpTrunk, kTrunkInfoSize, kTrunkInfoSize, &ConvertTrunkInfo);
}

// Kinds 1, 2 and 3 pick the three commands in order, so kind 2 sends 0x111523 with the trunk's ID
// as its body.
int32_t FLK_MatrixTrunkCtrl(int32_t lUserID, uint32_t dwID, uint32_t dwKind)
{
    static const uint32_t kCommands[] = {0x111522, 0x111523, 0x111524};
    // Only the low byte counts: 0x101 is taken as kind 1.
    const uint8_t kind = uint8_t(dwKind);
    // The kind is refused here only once the start and login checks pass, so that their failures
    // are reported first.
    if (Started() && UserLoggedIn(lUserID) && (kind < 1 || kind > 3)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The range is tested again because a bad kind gets this far when those checks failed, and it
    // must not index the table. A good kind goes to SendId, which makes the checks itself.
    return kind >= 1 && kind <= 3 ? SendId(lUserID, kCommands[kind - 1], dwID) : FALSE;
}

int32_t FLK_MatrixTrunkStatusQuery(int32_t lUserID, uint32_t dwID, uint8_t* lpStatus)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // Tested before the exchange, so a null pointer sends nothing.
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[4] = {};
    uint32_t got = 0;
    if (!Exchange(lUserID, 0x111525, Word(dwID), 0, reply, sizeof reply, &got)) {
        return FALSE;
    }
    // Exactly one word is expected. A shorter reply would otherwise be read partly from the zeros
    // set above.
    if (got != sizeof reply) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    *lpStatus = uint8_t(GetBe32(reply));
    // Reached after the low byte of the big-endian word has been stored: a reply of 00 00 00 02
    // gives the caller 2.
    return keep.Success();
}

}  // extern "C"
