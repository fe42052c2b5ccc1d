// What the older-device roads share: the caller's record of a road, and the
// older commands sent again through the registered exports.
#pragma once

#include <cstdint>
#include <vector>

#include "module/config/ConfigParam.h"

// -1 with the error the registered exports report for their last call.
int RoadInnerFailed();
bool RoadIsGet(const CONFIG_PARAM* ctx);
// The output record of a get, the input of a set; it must hold apiSize bytes (else 17, nullptr).
uint8_t* RoadCallerRecord(CONFIG_PARAM* ctx, uint32_t apiSize);
// 0, or -1 with the error set (23 while the export is not registered).
int RoadOlderGet(const CONFIG_PARAM* ctx, uint32_t command, int32_t channel, std::vector<uint8_t>& buf);
int RoadOlderSet(const CONFIG_PARAM* ctx, uint32_t command, int32_t channel, std::vector<uint8_t>& buf);
