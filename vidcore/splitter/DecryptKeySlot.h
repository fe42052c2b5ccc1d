// The splitters' SetDecryptKey over the 128-bit key they keep.
#pragma once
#include <cstdint>
#include <cstring>

#include "graph/ErrorCodes.h"

// Type 1 stores a 128-bit key, type 0 clears it; other types and sizes are
// not supported, and a missing key is refused. `set` tells whether a key is
// stored.
inline uint32_t StoreDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key, uint8_t (&store)[16],
                                uint8_t& set)
{
    if (type == 1) {
        if (bits != 128)
            return QD_ERR_NOT_SUPPORTED;
        if (!key)
            return QD_ERR_PARAM;
        std::memcpy(store, key, sizeof(store));
        set = 1;
        return QD_OK;
    }
    if (type == 0) {
        std::memset(store, 0, sizeof(store));
        set = 0;
        return QD_OK;
    }
    return QD_ERR_NOT_SUPPORTED;
}
