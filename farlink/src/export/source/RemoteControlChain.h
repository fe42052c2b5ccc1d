// The remote-control export with its two chains handed in: the export passes
// the library's table and converter chains, the tests of the export's own
// rules pass chains of their own.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"

struct RemoteControlChain {
    int (*tables)(REMOTE_CTRL_PARAM* ctx);   // -2 unknown, -1 failed, 0 filled, 1 done
    int (*convert)(REMOTE_CTRL_PARAM* ctx);  // 1 converted, 0 not
};

extern const RemoteControlChain kRemoteControlChain;

int32_t RemoteControlWith(const RemoteControlChain& chain, int32_t lUserID, uint32_t dwCommand, void* lpInBuffer,
                          uint32_t dwInBufferSize);
