// A decoder's decode channels (state, enable, video standard, configuration,
// picture adjustment) and its transmission table, one exchange each; older
// devices get the transmission table in its old form.
#include "FlkMatrixDecode.h"
#include "MatrixDecodeFrame.h"

using namespace flkexport;
using namespace flkexport::matrix;

namespace {

// Counts the four length bytes too: three single values at 4 to 6, the block from 7 and the last
// value at 71 make 72. Both directions use it, the get to test the length the device states and
// the set to write it.
constexpr uint32_t kChanCfgSize = 72;

// Converts first and sends after, with direction 0 meaning host to wire, so a table the converter
// refuses never reaches the device. The callers test the login and the pointer beforehand; table
// must hold apiSize bytes, which may differ from wireSize.
int32_t SetTable(int32_t user, uint32_t command, void* table, uint32_t apiSize, uint32_t wireSize,
                 int (*convert)(WireSpan, ApiSpan, int))
{
    std::vector<uint8_t> wire(wireSize, 0);
    if (convert(Wire(wire), Api(table, apiSize), 0) != 0) {
        return FALSE;
    }
    return Exchange(user, command, wire.data(), wireSize) ? Succeed(TRUE) : FALSE;
}

// The reverse of SetTable, with direction 1 for wire to host. The exchange has to come first here,
// since the converter works on the reply.
int32_t GetTable(int32_t user, uint32_t command, void* table, uint32_t apiSize, uint32_t wireSize,
                 int (*convert)(WireSpan, ApiSpan, int))
{
    std::vector<uint8_t> wire(wireSize, 0);
    if (!Exchange(user, command, nullptr, 0, wire.data(), wireSize)) {
        return FALSE;
    }
    // The converter fills a scratch table and the caller's memory is written once, after it
    // succeeds. A failed exchange or conversion therefore leaves the caller's table as it was.
    std::vector<uint8_t> out(apiSize, 0);
    if (convert(Wire(wire), ApiSpan{out.data(), apiSize}, 1) != 0) {
        return FALSE;
    }
    std::memcpy(table, out.data(), apiSize);
    return Succeed(TRUE);
}

}  // namespace

extern "C" {

int32_t FLK_MatrixGetDecChanStatus(int32_t lUserID, uint32_t dwChannel, void* lpStatus)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[4];
    ChannelField(lUserID, dwChannel, request);
    return ReadRecord(lUserID, 0x40517, request, 4, DEC_CONV_CHAN_STATUS, lpStatus, kDecChanStatusSize,
                      kDecChanStatusSize);
}

int32_t FLK_MatrixSetDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t dwEnable)
{
    return SetChannelValue(lUserID, 0x40527, dwChannel, dwEnable);
}

int32_t FLK_MatrixGetDecChanEnable(int32_t lUserID, uint32_t dwChannel, uint32_t* lpEnable)
{
    return GetChannelValue(lUserID, 0x40528, dwChannel, lpEnable, true);
}

int32_t FLK_MatrixSetVideoStandard(int32_t lUserID, uint32_t dwChannel, uint32_t dwStandard)
{
    return SetChannelValue(lUserID, 0x40525, dwChannel, dwStandard);
}

int32_t FLK_MatrixGetVideoStandard(int32_t lUserID, uint32_t dwChannel, uint32_t* lpStandard)
{
    return GetChannelValue(lUserID, 0x40526, dwChannel, lpStandard, false);
}

// The request is the bare channel field, and the reply is taken apart member by member, not copied
// over the struct as a whole.
int32_t FLK_MatrixGetDecChanCfg(int32_t lUserID, uint32_t dwChannel, FLK_DECCHAN_CFG* lpCfg)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t request[4];
    ChannelField(lUserID, dwChannel, request);
    // Cleared before the exchange, so after a failed exchange or a wrong length the caller finds
    // zeros and not the former settings.
    std::memset(lpCfg, 0, sizeof *lpCfg);
    uint8_t reply[kChanCfgSize];
    if (!Exchange(lUserID, 0x40543, request, 4, reply, sizeof reply, nullptr, true)) {
        return FALSE;
    }
    // The device states the record's length in big-endian form in the first four bytes; 72 arrives
    // as 00 00 00 48. Any other value is refused before a member is read.
    if (GetBe32(reply) != kChanCfgSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    lpCfg->dwSize = kChanCfgSize;
    lpCfg->byValue4 = reply[4];
    lpCfg->byValue5 = reply[5];
    lpCfg->byValue6 = reply[6];
    std::memcpy(lpCfg->byBlock, reply + 7, sizeof lpCfg->byBlock);
    lpCfg->byValue71 = reply[71];
    return TRUE;
}

int32_t FLK_MatrixSetDecChanCfg(int32_t lUserID, uint32_t dwChannel, FLK_DECCHAN_CFG* lpCfg)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // 76 bytes in all: the channel field in the first four, the record from offset 4.
    uint8_t request[4 + kChanCfgSize];
    ChannelField(lUserID, dwChannel, request);
    // The members behind the length travel as plain bytes and need no reordering. The length is
    // overwritten afterwards, so the two steps cannot change places.
    std::memcpy(request + 4, lpCfg, kChanCfgSize);
    // The caller's size is not checked; the wire carries 72.
    PutBe32(request + 4, kChanCfgSize);
    return Exchange(lUserID, 0x40544, request, sizeof request) ? Succeed(TRUE) : FALSE;
}

// Kind and value go out as big-endian words at 4 and 8, behind the channel field. Neither is
// range-checked here.
int32_t FLK_MatrixPicAdjust(int32_t lUserID, uint32_t dwChannel, uint32_t dwKind, uint32_t dwValue)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    uint8_t request[12];
    ChannelField(lUserID, dwChannel, request);
    PutBe32(request + 4, dwKind);
    PutBe32(request + 8, dwValue);
    return Exchange(lUserID, 0x111207, request, sizeof request) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_MatrixSetTranInfo(int32_t lUserID, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return SetTable(lUserID, 0x40514, lpTable, kTranInfoApi, kTranInfoWire, &ConvertMatrixTranInfo);
}

int32_t FLK_MatrixGetTranInfo(int32_t lUserID, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return GetTable(lUserID, 0x40515, lpTable, kTranInfoApi, kTranInfoWire, &ConvertMatrixTranInfo);
}

int32_t FLK_MatrixSetTranInfo_V30(int32_t lUserID, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The version picks command, sizes and converter together; these belong to one wire form and
    // have to change as a set.
    if (DeviceVersion(lUserID) >= kVersionV30) {
        return SetTable(lUserID, 0x4053F, lpTable, kTranInfoV30Api, kTranInfoV30Wire, &ConvertMatrixTranInfoV30);
    }
    // An older device takes the old table, narrowed from the V30 one.
    std::vector<uint8_t> old(kTranInfoApi, 0);
    // Host form to host form: this fills an old-style table, and SetTable then turns that into
    // wire bytes. If the narrowing fails, nothing is sent.
    if (CopyMatrixTranInfoV30(static_cast<const uint8_t*>(lpTable), kTranInfoV30Api, old.data(), kTranInfoApi) !=
        0) {
        return FALSE;
    }
    return SetTable(lUserID, 0x40514, old.data(), kTranInfoApi, kTranInfoWire, &ConvertMatrixTranInfo);
}

int32_t FLK_MatrixGetTranInfo_V30(int32_t lUserID, void* lpTable)
{
    if (!Checked(lUserID)) {
        return FALSE;
    }
    if (lpTable == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (DeviceVersion(lUserID) >= kVersionV30) {
        return GetTable(lUserID, 0x40540, lpTable, kTranInfoV30Api, kTranInfoV30Wire, &ConvertMatrixTranInfoV30);
    }
    // No old host table is needed in this direction: the converter widens the old wire reply
    // straight into the V30 layout, so the caller's buffer must have the V30 size whatever the
    // device's age.
    return GetTable(lUserID, 0x40515, lpTable, kTranInfoV30Api, kTranInfoWire, &ConvertMatrixTranInfoV30Reply);
}

}  // extern "C"
