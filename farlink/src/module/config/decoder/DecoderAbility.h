// The decoder, matrix and video platform ability records: the device's fixed
// record (the reply) into the host record the ability documents read. They run
// wire to API only and do nothing for direction 0. 0, or -1 with the last error
// set (6 for a reply too short for its record or with a wrong length word).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kDecoderAbilityApi = 276;
constexpr uint32_t kDecoderAbilityV41Api = 1032;
constexpr uint32_t kDecoderAbilityV41ExApi = 4032;
constexpr uint32_t kDecoderAbility608Size = 1184;
constexpr uint32_t kMatrixAbilityApi = 144;
constexpr uint32_t kMatrixAbilityV2Size = 17304;
constexpr uint32_t kMatrixAbility576Size = 868;
constexpr uint32_t kVideoPlatformAbilityApi = 25624;
constexpr uint32_t kVideoPlatformAbilityOldReply = 16667;   // the 528 reply as far as it is read
constexpr uint32_t kVideoPlatformAbilityV41Reply = 25144;

int ConvertDecoderAbility(WireSpan reply, ApiSpan api, int direction);        // 512
int ConvertDecoderAbilityV41(WireSpan reply, ApiSpan api, int direction);     // 544
// 624 on older devices: the 1032-byte record widened into the 4032-byte one with
// its mode lists; -1 when a list would take a thirty-third code or an index has none.
int ConvertDecoderAbilityV41Ex(ApiSpan out4032, ApiSpan in1032, int direction);
int ConvertDecoderAbility608(ApiSpan api, WireSpan reply);                    // 608
// 608 on older devices, from the 276-byte record of 512.
int ConvertDecoderAbility608Old(ApiSpan in276, ApiSpan api);
int ConvertMatrixAbility(ApiSpan api, WireSpan reply, int direction);         // 529
int ConvertMatrixAbilityV2(ApiSpan api, WireSpan reply, int direction);       // 528
int ConvertMatrixAbility576(ApiSpan api, WireSpan reply, int direction);      // 576
int ConvertVideoPlatformAbilityV41(ApiSpan api, WireSpan reply, int direction);  // 560 from 0x040028C1
int ConvertVideoPlatformAbility(ApiSpan api, WireSpan reply, int direction);     // 560 below, from the 528 reply
