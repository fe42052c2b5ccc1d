/*
 * Writes batches of 72-byte conditions from the caller's little-endian layout to the device's
 * big-endian one. Both public functions run the same loop and differ only in the log name and in
 * how many bytes they copy at offset 8. An item's size word is checked before its wire slot is
 * touched.
 */
#include "module/config/camera/IpcBatchConds.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/protocol/WireBytes.h"

namespace {

// PTZ limits carry one byte at 8, privacy masks two.
int BatchCond(const char* name, uint32_t count, uint8_t* wire, const uint8_t* api, size_t bytesAt8)
{
    if (wire == nullptr || api == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s buffer is NULL", name);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = api + size_t(i) * kIpcBatchCondSize;
        uint8_t* w = wire + size_t(i) * kIpcBatchCondSize;
        if (wire::GetLe32(a) != kIpcBatchCondSize) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s converted %u of %u", name, i, count);
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        // Clearing first makes the bytes not set below go out as zero: for a PTZ limit, 2 to 3 and
        // 9 to 71. An API word of 1, stored as 01 00 00 00, leaves as 00 00 00 01.
        std::memset(w, 0, kIpcBatchCondSize);
        wire::PutBe16(w, uint16_t(kIpcBatchCondSize));
        wire::PutBe32(w + 4, wire::GetLe32(a + 4));
        std::memcpy(w + 8, a + 8, bytesAt8);
    }
    return 0;
}

} // namespace

int ConvertBatchPtzLimitCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return BatchCond("ConvertBatchPtzLimitCond", count, wire, api, 1);
}

int ConvertBatchPrivacyMasksCond(uint32_t count, uint8_t* wire, const uint8_t* api)
{
    return BatchCond("ConvertBatchPrivacyMasksCond", count, wire, api, 2);
}
