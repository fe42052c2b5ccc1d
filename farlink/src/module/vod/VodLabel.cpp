/*
 * Converts a record label to and from its wire form, with a big-endian length word first and the
 * other fields at fixed offsets.
 */
#include "module/vod/VodLabel.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/vod/VodRequest.h"

int ConvertVODLabel(uint8_t* wire, VOD_RECORD_LABEL* api, int direction)
{
    if (direction == 0) {
        // Clears the gaps no field fills: bytes 29 to 31 and 72 to 111 go out as zero.
        std::memset(wire, 0, kVodLabelWireLength);
        wire::PutBe32(wire, kVodLabelWireLength);
        PutVodTime(wire + 4, api->struTime);
        wire[28] = api->byFlag;
        std::memcpy(wire + 32, api->sLabelName, 40);
        return 0;
    }
    if (wire::GetBe32(wire) != kVodLabelWireLength) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    std::memset(api, 0, sizeof *api);
    api->dwSize = kVodLabelWireLength;
    GetVodTime(wire + 4, &api->struTime);
    api->byFlag = wire[28];
    std::memcpy(api->sLabelName, wire + 32, 40);
    return 0;
}
