/*
 * Moves a 32-byte identifier and a channel number between a struct and a 72-byte big-endian
 * record, clearing the whole target first so that nothing stale stays in it.
 */
#include "module/config/ConvertStreamInfo.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

int ConvertStreamInfo(uint8_t* wire72, FLK_STREAM_INFO* api, int direction)
{
    if (wire72 == nullptr || api == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Any direction other than 0, not just 1, fills the struct.
    if (direction == 0) {
        std::memset(wire72, 0, 72);
        wire::PutBe32(wire72, 72);
        std::memcpy(wire72 + 4, api->byID, 32);
        wire::PutBe32(wire72 + 36, api->dwChannel);
    } else {
        std::memset(api, 0, sizeof *api);
        api->dwSize = 72;
        std::memcpy(api->byID, wire72 + 4, 32);
        api->dwChannel = wire::GetBe32(wire72 + 36);
    }
    return 0;
}
