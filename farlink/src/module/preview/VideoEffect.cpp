/*
 * Maps picture levels to device bytes and back through one ascending table, and splits a packed
 * time into its bit fields.
 */
#include "module/preview/VideoEffect.h"

namespace {
const uint8_t kLevelBytes[10] = {0, 25, 50, 75, 100, 128, 160, 192, 224, 255};
}

uint8_t VideoEffectLevelToDevice(uint32_t level)
{
    if (level == 0) {
        return 0;
    }
    if (level > 10) {
        return 255;
    }
    return kLevelBytes[level - 1];
}

uint32_t VideoEffectDeviceToLevel(uint8_t value)
{
    uint32_t level = 1;
    for (uint32_t i = 0; i < 10; ++i) {
        // The last entry not above the value wins: 130 passes 128 but not 160, giving level 6.
        if (kLevelBytes[i] <= value) {
            level = i + 1;
        }
    }
    return level;
}

void UnpackOsdTime(uint32_t packed, uint32_t out[6])
{
    // Six bits of year cover 2000 to 2063.
    out[0] = (packed >> 26) + 2000;
    out[1] = (packed >> 22) & 0x0F;
    out[2] = (packed >> 17) & 0x1F;
    out[3] = (packed >> 12) & 0x1F;
    out[4] = (packed >> 6) & 0x3F;
    out[5] = packed & 0x3F;
}
