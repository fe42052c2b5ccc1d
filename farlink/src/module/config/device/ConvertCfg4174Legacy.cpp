// The 1000/1001 road of older devices: the 376-byte network record of 102/103
// (older) against the 1956-byte one (newer). The older record has no place for
// the fourth address pair, which travels in the 680-byte record of 0x20110, and
// a set keeps the block and address the device's own 264-byte record holds.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/device/NetworkCfg.h"
#include "module/config/engine/ConvSpan.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr uint32_t kOlder = 376;
constexpr uint32_t kNewer = 1956;
constexpr uint32_t kPortRecord = 680;   // 0x20110 / 0x20111
constexpr uint32_t kNetRecord = 264;    // 0x20100
constexpr uint32_t kPair4 = 1052;

struct Move {
    uint32_t older, newer, len;
};
constexpr Move kMoves[] = {
    {4, 4, 16},       {20, 148, 16},    {36, 292, 4},     {40, 296, 2},    {42, 300, 6},
    {48, 308, 16},    {64, 452, 16},    {80, 596, 4},     {84, 600, 2},    {86, 604, 6},
    {92, 900, 16},    {108, 1048, 2},   {110, 1340, 16},  {126, 1408, 16}, {142, 1552, 16},
    {304, 1696, 4},   {308, 1700, 32},  {340, 1732, 16},  {356, 1748, 16}, {372, 1406, 2},
};

int Exchange(int32_t userId, uint32_t command, const void* send, uint32_t sendLen, uint8_t* recv, uint32_t recvLen)
{
    uint32_t got = 0;
    return SimpleCommandToDvr(userId, command, send, sendLen, 0, recv, recvLen, &got, 0, 0);
}

} // namespace

int ConvertCfg4174Legacy(uint8_t* older, uint8_t* newer, int direction, int32_t userId)
{
    const char* name = "ConvertCfg4174Legacy";
    if (older == nullptr || newer == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool up = direction != 0;
    uint32_t sz = GetHost<uint32_t>(up ? older : newer);
    if (sz != (up ? kOlder : kNewer)) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
    }
    if (up) {
        std::memset(newer, 0, kNewer);
        PutHost<uint32_t>(newer, kNewer);
    } else {
        std::memset(older, 0, kOlder);
        PutHost<uint32_t>(older, kOlder);
    }
    for (const Move& m : kMoves) {
        up ? std::memcpy(newer + m.newer, older + m.older, m.len) : std::memcpy(older + m.older, newer + m.newer, m.len);
    }
    uint8_t port[kPortRecord] = {};
    if (up) {
        PutHost<uint16_t>(newer + 4 + 294, 1500);
        PutHost<uint16_t>(newer + 308 + 294, 1500);
        newer[1050] = 255;
        PutHost<uint16_t>(newer + 1404, 7070);
        // Whatever the fetch gives: nothing of it fails the get (0.0.0.0 when nothing came).
        Exchange(userId, 0x20110, nullptr, 0, port, kPortRecord);
        ConvertIpv4Addr(port + 4, reinterpret_cast<char*>(newer + kPair4), 1, 1);
        return 0;
    }
    if (Exchange(userId, 0x20110, nullptr, 0, port, kPortRecord) == 0) {
        ConvertIpv4Addr(port + 4, reinterpret_cast<char*>(newer + kPair4), 0, 1);
        // A store the device refuses would lose the address while the set reports
        // success; a device without the command keeps the older behaviour.
        uint8_t reply[16];
        if (Exchange(userId, 0x20111, port, kPortRecord, reply, sizeof reply) != 0 && GetLastErrorNumber() != 23) {
            return -1;
        }
    }
    uint8_t net[kNetRecord] = {};
    if (Exchange(userId, 0x20100, nullptr, 0, net, kNetRecord) != 0) {
        return -1;
    }
    std::memcpy(older + 174, net + 76, 128);
    ConvertIpv4Addr(net + 72, reinterpret_cast<char*>(older + 158), 1, 1);
    return 0;
}
