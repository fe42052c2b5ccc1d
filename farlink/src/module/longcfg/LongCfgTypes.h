// What the long-configuration sessions and their callers share: the three
// callbacks, the acknowledgement codes, the answers of GetNextRemoteConfig.
#pragma once

#include <cstdint>

// type 0 status, 1 progress, 2 data (or the status itself, per command).
typedef void (*LONGCFG_DATA_CALLBACK)(uint32_t type, void* buffer, uint32_t length, void* user);
typedef void (*LONGCFG_STATE_CALLBACK)(int32_t handle, uint32_t state, void* user);
// type 0 end, 1 data record, 2 a device state, 3 failure.
typedef void (*LONGCFG_HANDLE_CALLBACK)(int32_t handle, uint32_t type, void* buffer, uint32_t length, void* user);

const uint32_t kLongCfgAckTaken = 0x2000;  // after a data message
const uint32_t kLongCfgAckEnd = 0x2001;    // ends the exchange

const uint32_t kLongCfgRingSize = 0x100000;

// GetNextRemoteConfig's codes.
const int32_t kLongCfgNextRecord = 1000;
const int32_t kLongCfgNextNothing = 1001;
const int32_t kLongCfgNextFinished = 1002;
const int32_t kLongCfgNextFailed = 1003;

const uint32_t kLongCfgStateFailed = 1002;
