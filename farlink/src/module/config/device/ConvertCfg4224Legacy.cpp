// The four-interface network record served from the two-interface one: both
// records are API records in host order, so fields only move.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/device/NetworkCfg.h"
#include "module/config/engine/ConvSpan.h"

namespace {

constexpr uint32_t kOlder = 1956;
constexpr uint32_t kNewer = 3848;

struct Move {
    uint32_t older;
    uint32_t newer;
    uint32_t len;
};

// Interfaces 0 and 1 (older 4 + 304k, newer 8 + 740k) and the record's own fields.
constexpr Move kMoves[] = {
    {4, 8, 288},          {4 + 288, 8 + 288, 4},       {4 + 294, 8 + 294, 8},
    {308, 748, 288},      {308 + 288, 748 + 288, 4},   {308 + 294, 748 + 294, 8},
    {296, 3472, 2},       // interface 0's u16 +292
    {1050, 312, 1},       // into interface 0 +304
    {1552, 316, 144},     {1052, 460, 144},            {1196, 604, 144},   // interface 0's three pairs
    {612, 2968, 432},     // pairs 1 to 3
    {1044, 3400, 6},      {1340, 3406, 64},            {1404, 3470, 2},    {1406, 3474, 2},
    {1408, 3482, 144},    {1696, 3628, 196},
};

} // namespace

int ConvertCfg4224Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    if (older == nullptr || newer == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t* src = direction != 0 ? older : newer;
    uint8_t* dst = direction != 0 ? newer : older;
    const uint32_t srcSize = direction != 0 ? kOlder : kNewer;
    const uint32_t dstSize = direction != 0 ? kNewer : kOlder;
    if (GetHost<uint32_t>(src) != srcSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::memset(dst, 0, dstSize);
    PutHost<uint32_t>(dst, dstSize);
    for (const Move& m : kMoves) {
        direction != 0 ? std::memcpy(newer + m.newer, older + m.older, m.len)
                       : std::memcpy(older + m.older, newer + m.newer, m.len);
    }
    if (direction != 0) {
        newer[4] = 0;
        newer[5] = 1;
    }
    return 0;
}
