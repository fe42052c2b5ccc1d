/*
 * Converts a 44-byte condition record both ways, checking the size word of the source before it
 * touches the destination.
 */
#include "module/config/ConvertCfg6139.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

int ConvertCfg6139(uint8_t* wire44, FLK_CFG_6139* api, int direction)
{
    if (direction == 0) {
        if (api->dwSize != sizeof *api) {
            SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
            return -1;
        }
        // Clearing also zeroes the reserved tail, so api->byRes is never sent; a read likewise
        // leaves byRes zero whatever the wire held.
        std::memset(wire44, 0, 44);
        wire::PutBe32(wire44, 44);
        wire44[4] = static_cast<uint8_t>(api->wValue1 >> 8);
        wire44[5] = static_cast<uint8_t>(api->wValue1);
        wire44[6] = static_cast<uint8_t>(api->wValue2 >> 8);
        wire44[7] = static_cast<uint8_t>(api->wValue2);
        wire44[8] = api->byValue3;
        return 0;
    }
    if (wire::GetBe32(wire44) != 44) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    std::memset(api, 0, sizeof *api);
    api->dwSize = 44;
    api->wValue1 = static_cast<uint16_t>((wire44[4] << 8) | wire44[5]);
    api->wValue2 = static_cast<uint16_t>((wire44[6] << 8) | wire44[7]);
    api->byValue3 = wire44[8];
    return 0;
}
