/*
 * Clears the top bit of byCapabilityD when the software version queried from the device is among
 * the texts accepted for its type; this happens only while the local ability version setting is
 * on, and 1 is returned only when the bit was cleared.
 */
#include <cstdio>
#include <cstring>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/PendingServices.h"
#include "base/usercontrol/Logonoff.h"

namespace {

const uint32_t kSoftwareVersionCommand = 1100;
const uint32_t kSoftwareVersionRecord = 180;
const uint32_t kVersionWordOffset = 92;

// The acceptable ability version texts for a device, or null when it has none.
// No model texts are known, so only the rule for the 16-bit types stands.
const char* const* AcceptedVersions(const FLK_DEVICE_INFO* info)
{
    static const char* const kType9And17[] = {"v20", "v21", nullptr};
    if (info->wDevType == 9 || info->wDevType == 17) {
        return kType9And17;
    }
    return nullptr;
}

}  // namespace

int SetDeviceAbilityVersion(int32_t userIndex, FLK_DEVICE_INFO* info)
{
    uint8_t on = 0;
    if (GetGlobalCtrl()->GetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_VERSION, &on) != 0 || on == 0) {
        return 0;
    }
    const char* const* accepted = AcceptedVersions(info);
    if (accepted == nullptr) {
        return 0;
    }
    uint8_t record[kSoftwareVersionRecord] = {};
    uint32_t returned = 0;
    // Here 0 means failure, unlike in the login functions; the device information then stays as it
    // was.
    if (QueryDvrConfig(userIndex, kSoftwareVersionCommand, 0, record, sizeof record, &returned) == 0) {
        return 0;
    }
    uint32_t w;
    std::memcpy(&w, record + kVersionWordOffset, sizeof w);
    char text[32];
    // The word has two layouts. With a nonzero top byte the numbers are single bytes, so
    // 0x02010005 gives v21; otherwise they are 16-bit halves, so 0x00020001 gives v21 too.
    if ((w >> 24) != 0) {
        std::snprintf(text, sizeof text, "v%u%u", w >> 24, (w >> 16) & 0xFF);
    } else {
        std::snprintf(text, sizeof text, "v%u%u", w >> 16, w & 0xFFFF);
    }
    for (const char* const* a = accepted; *a != nullptr; ++a) {
        if (std::strcmp(*a, text) == 0) {
            info->byCapabilityD &= 0x7F;
            return 1;
        }
    }
    return 0;
}
