// The splitters' SetFlag over their own skip-flag bit layouts.
#pragma once
#include <atomic>
#include <cstdint>

#include "graph/ErrorCodes.h"
#include "splitter/ISplitter.h"

struct SPLIT_FLAG_BITS {
    uint32_t video, audio, priv, resync;
};

// SPLIT_FLAG_ALL switched on clears every bit; switched off it sets them all
// when offSetsAll, else it changes nothing. The other types set or clear
// their bit; unknown types are not supported.
inline uint32_t ApplySplitFlag(std::atomic<uint32_t>& flags, uint32_t type, uint32_t on, const SPLIT_FLAG_BITS& bits,
                               bool offSetsAll)
{
    uint32_t bit;
    switch (type) {
    case SPLIT_FLAG_ALL:
        if (on)
            flags = 0;
        else if (offSetsAll)
            flags = bits.video | bits.audio | bits.priv | bits.resync;
        return QD_OK;
    case SPLIT_FLAG_SKIP_VIDEO: bit = bits.video; break;
    case SPLIT_FLAG_SKIP_AUDIO: bit = bits.audio; break;
    case SPLIT_FLAG_SKIP_PRIVATE: bit = bits.priv; break;
    case SPLIT_FLAG_RESYNC_KEY: bit = bits.resync; break;
    default: return QD_ERR_NOT_SUPPORTED;
    }
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
    return QD_OK;
}
