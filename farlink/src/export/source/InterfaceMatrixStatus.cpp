// The decoder device status: the old 3492-byte table and the V41 form, which
// counts the display channels the device really has from its abilities and
// marks the others absent.
#include <cstring>
#include <vector>

#include "ExportFrame.h"
#include "FlkMatrixStatus.h"
#include "FlkTools.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigReentry.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/matrix/SubSystemCfg.h"

using namespace flkexport;

namespace {

// Asks a decoder for its status and fills the caller's record in host byte order. The old export
// is one fixed-length exchange. The V41 export first reads the device's abilities to count display
// channels, then either asks for the V41 table or widens an old one, depending on the device
// version. Replies are built and checked in local buffers, and ConvertStatus writes to the caller
// last, so an earlier failure leaves the record unchanged. A static object registers the V41
// export with the configuration module.
constexpr uint32_t kCmdStatus = 0x40541;
constexpr uint32_t kCmdStatusV41 = 0x111906;
constexpr uint32_t kVersionV41 = 0x04012E05;
constexpr uint32_t kOldSize = 3492, kV41Size = 5316;
// 32 decode entries of 52 bytes after the 4-byte size end at 4 + 1664 = 1668, where the display
// entries begin in both forms.
constexpr uint32_t kDecAt = 4, kDecEntry = 52, kDecCount = 32;
constexpr uint32_t kDispAt = 1668, kOldDispEntry = 68, kOldDispCount = 24;
constexpr uint32_t kV41DispEntry = 108, kV41DispCount = 32;
constexpr uint32_t kAbility624 = 624, kAbility624Size = 4032, kAbility624Block = 660;
constexpr uint32_t kAbility608 = 608, kAbility608Size = 1184;
constexpr uint16_t kDevType624 = 201;

inline void SwapTo32(uint8_t* p) { PutHost<uint32_t>(p, GetBe32(p)); }
inline void SwapTo16(uint8_t* p) { PutHost<uint16_t>(p, GetBe16(p)); }

// Both forms: the decode channels' two 32-bit and two 16-bit fields turn to
// host order, everything else is the wire's bytes.
void ConvertStatus(const uint8_t* wire, uint8_t* api, uint32_t size)
{
    // The whole record is copied first because the swaps below work in place on the copy. No
    // bounds are tested here, so callers must have matched the length to the form.
    std::memcpy(api, wire, size);
    PutHost<uint32_t>(api, size);
    for (uint32_t i = 0; i < kDecCount; ++i) {
        uint8_t* e = api + kDecAt + kDecEntry * i;
        SwapTo32(e + 12);
        SwapTo32(e + 16);
        SwapTo16(e + 20);
        SwapTo16(e + 22);
    }
}

// Yields 0 when the lookup leaves the zeroed record untouched, and 0 matches none of the types
// tested below.
uint16_t DeviceType(int32_t userId)
{
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    GetUserCtrl()->GetUserDataByIndex(userId, &data);
    uint16_t type = 0;
    std::memcpy(&type, data.struSummary.wDevType16, 2);
    // The login record is wiped before it leaves the stack; unlike memset, explicit_bzero is not
    // optimised away.
    explicit_bzero(&data, sizeof data);
    return type;
}

// Devices of these types keep their second group of display channels from the
// ninth entry on; they are moved to follow the first group.
bool CompactOldReply(uint8_t* reply, const std::vector<uint8_t>& ability)
{
    const uint32_t first = ability[12], moved = ability[144];
    constexpr uint32_t from = 8;
    // Both the target range and the source range must fit the 24 entries, so at most 16 can move.
    // The sums are made in 64 bits.
    if (uint64_t(first) + moved > kOldDispCount || uint64_t(from) + moved > kOldDispCount) {
        return false;
    }
    // With first = 4 and moved = 8, entries 8 to 15 go to 4 to 11; the ranges overlap, hence
    // memmove.
    std::memmove(reply + kDispAt + kOldDispEntry * first, reply + kDispAt + kOldDispEntry * from,
                 size_t(moved) * kOldDispEntry);
    return true;
}

}  // namespace

extern "C" int32_t FLK_MatrixGetDeviceStatus(int32_t lUserID, FLK_MATRIX_DEVICE_STATUS* lpStatus)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    std::vector<uint8_t> reply(kOldSize, 0);
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdStatus, nullptr, 0, 0, reply.data(), kOldSize, &got, 0, 0) != 0) {
        return FALSE;
    }
    // The received length and the size the reply states must both be 3492, since the conversion
    // reads fixed offsets.
    if (lpStatus == nullptr || got != kOldSize || GetBe32(reply.data()) != kOldSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    ConvertStatus(reply.data(), reinterpret_cast<uint8_t*>(lpStatus), kOldSize);
    return Succeed(TRUE);
}

extern "C" int32_t FLK_MatrixGetDeviceStatus_V41(int32_t lUserID, FLK_MATRIX_DEVICE_STATUS_V41* lpStatus)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpStatus == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint16_t type = DeviceType(lUserID);
    const bool six = type == kDevType624;
    std::vector<uint8_t> ability(six ? kAbility624Size : kAbility608Size, 0);
    if (!FLK_GetDeviceAbility(lUserID, six ? kAbility624 : kAbility608, nullptr, 0,
                              reinterpret_cast<char*>(ability.data()), uint32_t(ability.size()))) {
        return FALSE;
    }
    uint32_t present = 0;
    if (six) {
        for (uint32_t b = 0; b < 6; ++b) {
            // The last block's count is at 10 + 660 * 5 = 3310, inside the 4032 bytes.
            present += ability[10 + kAbility624Block * b];
        }
    } else {
        present = uint32_t(ability[12]) + ability[144] + ability[276] + ability[408];
    }

    std::vector<uint8_t> status(kV41Size, 0);
    uint32_t got = 0;
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVersionV41) {
        if (SimpleCommandToDvr(lUserID, kCmdStatusV41, nullptr, 0, 0, status.data(), kV41Size, &got, 0, 0) != 0) {
            return FALSE;
        }
        if (got != kV41Size) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
    } else {
        std::vector<uint8_t> reply(kOldSize, 0);
        if (SimpleCommandToDvr(lUserID, kCmdStatus, nullptr, 0, 0, reply.data(), kOldSize, &got, 0, 0) != 0) {
            return FALSE;
        }
        if (got != kOldSize || GetBe32(reply.data()) != kOldSize) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        // This must run before the widening, because it moves entries of the old 68-byte size.
        if ((type == 27 || type == 102) && !CompactOldReply(reply.data(), ability)) {
            return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
        }
        if (ConvertMatrixDeviceStatusV41(WireSpan{reply.data(), got}, ApiSpan{status.data(), kV41Size}, 1) != 0) {
            return FALSE;
        }
        // The widened form is still in the device's byte order.
        PutBe32(status.data(), kV41Size);
    }
    // With 20 channels present, entries 20 to 31 are marked, the first at byte 1668 + 108 * 20 + 1
    // = 3829. A count of 32 or more marks nothing.
    for (uint32_t i = present; i < kV41DispCount; ++i) {
        status[kDispAt + kV41DispEntry * i + 1] = 0xFF;
    }
    // Both branches leave a big-endian size here, so one test serves them.
    if (GetBe32(status.data()) != kV41Size) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    ConvertStatus(status.data(), reinterpret_cast<uint8_t*>(lpStatus), kV41Size);
    return Succeed(TRUE);
}

namespace {

// The matrix items of the device configuration are answered from this status.
struct RegisterStatusReentry {
    RegisterStatusReentry()
    {
        // The current table is fetched, one slot is changed and the whole is registered again, so
        // the other slots keep their handlers.
        ConfigReentry r = GetConfigReentry();
        r.MatrixGetDeviceStatus_V41 = [](int32_t userId, void* status) {
            return FLK_MatrixGetDeviceStatus_V41(userId, static_cast<FLK_MATRIX_DEVICE_STATUS_V41*>(status));
        };
        RegisterConfigReentry(&r);
    }
};
// Nothing refers to this object; its constructor does the registration during static
// initialisation.
const RegisterStatusReentry g_registerStatusReentry;

}  // namespace
