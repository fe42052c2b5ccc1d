// The 32-user record served from the 16-user forms: host order on both sides;
// the older forms hold one u32 per right where the newer holds one byte, and the
// 5444-byte form's three words become runs of one byte per bit.
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/device/UserCfg.h"
#include "module/config/engine/ConvSpan.h"

namespace {

constexpr uint32_t kNewerSize = 25348;
constexpr uint32_t kNewerItem = 792;

struct OlderForm {
    uint32_t size;
    uint32_t item;
    uint32_t highRun;   // the second run of 32 u32
    uint32_t addr;      // four u32 of address text
    uint32_t word;      // u32 -> newer +768
    uint32_t port;      // u16 -> newer +772
    bool words;         // the three words of the 5444-byte form
    // The 64-byte blocks (+112 to +623) whose first 16 bytes a get fills with 255 in items 0 and 1.
    uint32_t blocks[8];
    uint32_t blockCount;
};

constexpr OlderForm k5252{5252, 328, 176, 304, 320, 324, false, {112, 176, 240, 304, 368, 432, 496, 560}, 8};
constexpr OlderForm k5444{5444, 340, 180, 316, 332, 336, true, {304, 368, 432, 496, 560}, 5};

// older u32 word <-> newer bits 0-15, one byte per bit.
constexpr struct {
    uint32_t older;
    uint32_t newer;
} kBitWords[] = {{176, 176}, {308, 112}, {312, 240}};

int Convert(const OlderForm& f, uint8_t* older, uint8_t* newer, int direction)
{
    if (older == nullptr || newer == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    const bool get = direction != 0;
    if (GetHost<uint32_t>(get ? older : newer) != (get ? f.size : kNewerSize)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::memset(get ? newer : older, 0, get ? kNewerSize : f.size);
    PutHost<uint32_t>(get ? newer : older, get ? kNewerSize : f.size);
    for (uint32_t i = 0; i < 16; ++i) {
        uint8_t* o = older + 4 + i * f.item;
        uint8_t* n = newer + 4 + i * kNewerItem;
        get ? std::memcpy(n, o, 48) : std::memcpy(o, n, 48);
        for (uint32_t k = 0; k < 32; ++k) {
            if (get) {
                n[48 + k] = uint8_t(GetHost<uint32_t>(o + 48 + 4 * k));
                n[80 + k] = uint8_t(GetHost<uint32_t>(o + f.highRun + 4 * k));
            } else {
                PutHost<uint32_t>(o + 48 + 4 * k, n[48 + k]);
                PutHost<uint32_t>(o + f.highRun + 4 * k, n[80 + k]);
            }
        }
        if (f.words) {
            for (const auto& w : kBitWords) {
                if (get) {
                    uint32_t v = GetHost<uint32_t>(o + w.older);
                    for (uint32_t j = 0; j < 16; ++j) {
                        n[w.newer + j] = (v >> j) & 1;
                    }
                } else {
                    uint32_t v = 0;
                    for (uint32_t j = 0; j < 16; ++j) {
                        v |= uint32_t(n[w.newer + j] & 1) << j;
                    }
                    PutHost<uint32_t>(o + w.older, v);
                }
            }
        }
        get ? std::memcpy(n + 624, o + f.addr, 16) : std::memcpy(o + f.addr, n + 624, 16);
        get ? std::memcpy(n + 768, o + f.word, 4) : std::memcpy(o + f.word, n + 768, 4);
        get ? std::memcpy(n + 772, o + f.port, 2) : std::memcpy(o + f.port, n + 772, 2);
        if (get) {
            n[774] = 255;
            if (i < 2) {
                for (uint32_t b = 0; b < f.blockCount; ++b) {
                    std::memset(n + f.blocks[b], 255, 16);
                }
            }
        }
    }
    return 0;
}

} // namespace

int ConvertCfg4177Legacy(uint8_t* older, uint8_t* newer, int direction)
{
    return Convert(k5252, older, newer, direction);
}

int ConvertCfg4177LegacyB(uint8_t* older, uint8_t* newer, int direction)
{
    return Convert(k5444, older, newer, direction);
}
