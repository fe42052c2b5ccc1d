// The traffic-camera overlay record (1560 bytes both sides) and the cloud-storage
// record (wire 388, API 508), one at a time and in the batches of the converter
// family. Direction 1: wire to API; 0: API to wire.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

const uint32_t kItsOverlapCfgSize = 1560;
const uint32_t kItsCloudStorageWire = 388;
const uint32_t kItsCloudStorageApi = 508;

// Reading checks the 32-bit head (6); writing checks the API size word (17).
int ConvertITSOverlapCfg(WireSpan wire, ApiSpan api, int direction);
// Reading: version 0 needs a total of exactly 388, a newer version at least 388,
// of which the version-0 fields are read (6). Writing: the API size word must be
// 508 (17); the wire gets length 388, version 0.
int ConvertITSCloudStorageCfg(WireSpan wire, ApiSpan api, int direction);

// count records back to back on both sides (0: one record); the first record
// that fails ends the batch with -1 and its error (6 reading, 17 writing).
int BatchITSOverlapCfgConvert(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int BatchITSCloudStorageCfgConvert(uint32_t count, WireSpan wire, ApiSpan api, int direction);
