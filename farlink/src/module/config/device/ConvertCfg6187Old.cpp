// The versioned user record served from the 32-user record: the eight channel
// lists of each user become the eight flag arrays of channels 1 to 64.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/device/UserCfg.h"
#include "module/config/engine/ConvSpan.h"

namespace {

// Converts user records in both directions between a form that lists channel numbers and one that
// keeps a flag per channel. ConvertCfg6187Old clears the target, writes its size word, then for
// each user copies the plain runs and passes eight list and array pairs to ConvertIndexFlags.
// Channels above 64 have no flag and are lost on the way to the older record.
constexpr uint32_t kNewer = 536584;
constexpr uint32_t kOlder = 25348;
constexpr uint32_t kNewerBlock = 16768;
constexpr uint32_t kOlderBlock = 792;
constexpr uint32_t kListCap = 512;
constexpr uint32_t kFlags = 64;

struct Move {
    uint32_t newer;
    uint32_t older;
    uint32_t len;
};
constexpr Move kMoves[] = {{0, 0, 48}, {48, 48, 64}, {16496, 624, 144}, {16640, 768, 10}};
// Paired by index with kFlagArrays, and not in ascending order: the list at 6256 belongs to the
// flags at 176. Reordering one table alone would mix up the rights.
constexpr uint32_t kLists[8] = {112, 6256, 8304, 2160, 4208, 10352, 12400, 14448};
constexpr uint32_t kFlagArrays[8] = {112, 176, 240, 304, 368, 432, 496, 560};

} // namespace

// Nonzero direction turns the list into flags: 3, 64, 70, -1 with 64 flags sets flags[2] and
// flags[63] and skips 70. The way back writes 3, 64 in ascending order.
int ConvertIndexFlags(uint8_t* list, uint8_t* flags, uint32_t listCapacity, uint32_t flagCount, int direction)
{
    if (list == nullptr || flags == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (direction != 0) {
        std::memset(flags, 0, flagCount);
        for (uint32_t k = 0; k < listCapacity; ++k) {
            int32_t v = GetHost<int32_t>(list + 4 * k);
            if (v == -1) {
                break;
            }
            if (v >= 1 && uint32_t(v) <= flagCount) {
                flags[v - 1] = 1;
            }
        }
        return 0;
    }
    // All bytes 0xFF make every unused entry -1, the value that ends the list when it is read.
    std::memset(list, 0xFF, size_t(listCapacity) * 4);
    uint32_t at = 0;
    for (uint32_t n = 1; n <= flagCount && at < listCapacity; ++n) {
        if (flags[n - 1] != 0) {
            PutHost<int32_t>(list + 4 * at++, int32_t(n));
        }
    }
    return 0;
}

// The source's size word is not checked, so both buffers must have their full size.
int ConvertCfg6187Old(uint8_t* older, uint8_t* newer, int direction)
{
    if (older == nullptr || newer == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const bool reduce = direction != 0;
    std::memset(reduce ? older : newer, 0, reduce ? kOlder : kNewer);
    PutHost<uint32_t>(reduce ? older : newer, reduce ? kOlder : kNewer);
    for (uint32_t b = 0; b < 32; ++b) {
        uint8_t* n = newer + 8 + b * kNewerBlock;
        uint8_t* o = older + 4 + b * kOlderBlock;
        for (const Move& m : kMoves) {
            reduce ? std::memcpy(o + m.older, n + m.newer, m.len) : std::memcpy(n + m.newer, o + m.older, m.len);
        }
        for (uint32_t l = 0; l < 8; ++l) {
            ConvertIndexFlags(n + kLists[l], o + kFlagArrays[l], kListCap, kFlags, reduce ? 1 : 0);
        }
    }
    return 0;
}

int ConvertCfg6187OldRoad(uint8_t* older, uint8_t* newer, int direction)
{
    // Here nonzero means older to newer, the opposite of ConvertCfg6187Old, hence the swap.
    return ConvertCfg6187Old(older, newer, direction != 0 ? 0 : 1);
}
