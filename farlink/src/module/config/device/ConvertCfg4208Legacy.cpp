// The server list of older devices: the 1900-byte record (bytes 0 and 1, then ten
// 188-byte entries) served from the 196-byte server record, the 692-byte
// record of 222/223 or the address of the network record. None of these checks
// a size word or clears the caller's record; the road does that.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/device/DeviceCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr uint32_t kEntries = 10;
constexpr uint32_t kEntrySize = 188;
constexpr uint32_t kRecordSize = 1900;
constexpr uint32_t kNetRecord = 264;
constexpr uint32_t kCmdNetGet = 0x20100;
constexpr uint32_t kCmdNetSet = 0x20101;
constexpr uint16_t kAddressPort = 7070;

uint8_t* Entry(uint8_t* rec, uint32_t e) { return rec + 4 + kEntrySize * e; }

void Move(bool up, uint8_t* older, uint32_t o, uint8_t* newer, uint32_t n, uint32_t len)
{
    up ? std::memcpy(newer + n, older + o, len) : std::memcpy(older + o, newer + n, len);
}

} // namespace

int ConvertCfg4208Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    const char* name = "ConvertCfg4208Legacy";
    if (older == nullptr || newer == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool up = direction != 0;
    const uint8_t e = up ? older[0] : newer[1];
    if (e >= kEntries) {
        // The index names no entry: nothing is written anywhere.
        return ConvFail(name, up ? 6 : 17, "entry", e);
    }
    if (up) {
        std::memset(newer, 0, kRecordSize);
        newer[1] = e;
        newer[0] = older[1];
    } else {
        std::memset(older, 0, 196);
        older[0] = e;
        older[1] = newer[0];
    }
    uint8_t* entry = Entry(newer, e);
    const uint32_t at = uint32_t(entry - newer);
    Move(up, older, 2, newer, at + 176, 2);
    Move(up, older, 4, newer, at + 0, 32);
    Move(up, older, 36, newer, at + 32, 16);
    Move(up, older, 52, newer, at + 48, 64);
    Move(up, older, 116, newer, at + 112, 64);
    return 0;
}

int ConvertCfg4208Server(uint8_t* older, uint8_t* newer, int direction)
{
    if (older == nullptr || newer == nullptr) {
        return ConvNullBuffer("ConvertCfg4208Server");
    }
    const bool up = direction != 0;
    const uint32_t at = 4 + kEntrySize * 2;
    Move(up, older, 212, newer, 0, 1);
    if (up) {
        newer[1] = 2;
    }
    Move(up, older, 100, newer, at + 0, 32);
    Move(up, older, 132, newer, at + 32, 16);
    Move(up, older, 148, newer, at + 48, 64);
    Move(up, older, 4, newer, at + 112, 16);
    return 0;
}

int ConvertCfg4208Address(uint8_t* netBuf, uint8_t* newer, int direction, int32_t userId)
{
    if (netBuf == nullptr || newer == nullptr) {
        return ConvNullBuffer("ConvertCfg4208Address");
    }
    std::memset(netBuf, 0, kNetRecord);
    uint32_t got = 0;
    const bool fetched =
        SimpleCommandToDvr(userId, kCmdNetGet, nullptr, 0, 0, netBuf, kNetRecord, &got, 0, 0) == 0;
    char* text = reinterpret_cast<char*>(newer + 116);
    if (direction != 0) {
        if (fetched && GetHost<uint32_t>(netBuf + 60) != 0) {
            newer[0] = 1;
            newer[1] = 0;
            std::memset(text, 0, 64);
            ConvertIpv4Addr(netBuf + 60, text, 1, 0);   // network order: the first part first
            PutHost<uint16_t>(newer + 180, kAddressPort);
        }
        return 0;
    }
    // On the set road this exchange is the write itself: its failure is the set's.
    if (!fetched) {
        return -1;
    }
    ConvertIpv4Addr(netBuf + 60, text, 0, 0);
    uint8_t reply[16];
    if (SimpleCommandToDvr(userId, kCmdNetSet, netBuf, kNetRecord, 0, reply, sizeof reply, &got, 0, 0) != 0) {
        return -1;
    }
    return 0;
}
