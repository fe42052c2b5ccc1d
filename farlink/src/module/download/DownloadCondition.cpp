/*
 * Maps a download type to its device command and builds the request body from the caller's
 * condition. One table, indexed by type, holds both the command and the exact condition length,
 * and BuildDownloadRequest uses that length to refuse a wrong condition before it converts
 * anything.
 */
#include "module/download/DownloadCondition.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConvertCfg6139.h"

namespace {

struct DOWNLOAD_TYPE_ROW {
    uint32_t command;
    uint32_t conditionLength;  // 0: none
};

// The index is the download type, so the order of rows is part of the interface.
const DOWNLOAD_TYPE_ROW kTypes[kDownloadTypeCount] = {
    {0x11612C, 44},
    {0x11628B, 0},
    {0x115094, 4},
    {0x115095, 72},
    {0x111960, 0},
};

} // namespace

uint32_t DownloadCommand(uint32_t type) { return type < kDownloadTypeCount ? kTypes[type].command : 0; }

void ConvertVcaCfg72b(uint8_t* wire72, const uint8_t* api72)
{
    // Both words are read before the clearing, so the two pointers may name the same buffer.
    uint32_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, api72, 4);
    std::memcpy(&b, api72 + 4, 4);
    std::memset(wire72, 0, 72);
    wire::PutBe32(wire72, a);
    wire::PutBe32(wire72 + 4, b);
}

int BuildDownloadRequest(uint32_t type, const void* condition, uint32_t conditionLength, uint8_t* out)
{
    if (type >= kDownloadTypeCount || kTypes[type].conditionLength == 0) {
        return 0;
    }
    if (condition == nullptr || conditionLength != kTypes[type].conditionLength) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    switch (type) {
    case 0: {
        FLK_CFG_6139 record;
        std::memcpy(&record, condition, sizeof record);
        if (ConvertCfg6139(out, &record, 0) != 0) {
            return -1;
        }
        return 44;
    }
    case 2: {
        uint32_t value = 0;
        std::memcpy(&value, condition, 4);
        wire::PutBe32(out, value);
        return 4;
    }
    // Only type 3 gets here: types 1 and 4 have no condition and returned 0 above. A new type with
    // a condition needs its own case.
    default:
        ConvertVcaCfg72b(out, static_cast<const uint8_t*>(condition));
        return 72;
    }
}
