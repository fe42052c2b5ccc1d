/*
 * Copies a small control record between wire and API, where only the size word changes its byte
 * order and must match exactly in either direction.
 */
#include "module/config/ConvertMatrixCtrl1320.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"

int ConvertMatrixCtrl1320(uint8_t* wire24, uint8_t* api24, int direction)
{
    if (wire24 == nullptr || api24 == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    uint8_t* from = direction == 0 ? api24 : wire24;
    uint8_t* to = direction == 0 ? wire24 : api24;
    uint32_t size = 0;
    if (direction == 0) {
        std::memcpy(&size, from, 4);
    } else {
        size = wire::GetBe32(from);
    }
    if (size != kMatrixCtrl1320Size) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Built aside and copied out last, so both pointers may name the same buffer; bytes after 22
    // go out as zero.
    uint8_t out[kMatrixCtrl1320Size] = {};
    if (direction == 0) {
        wire::PutBe32(out, kMatrixCtrl1320Size);
    } else {
        std::memcpy(out, &size, 4);
    }
    std::memcpy(out + 4, from + 4, 19);  // bytes 4 and 5, 6 to 21, and 22
    std::memcpy(to, out, sizeof out);
    return 0;
}
