// The one-word count-based analysis records 5031/5032 and 5217/5218.
#include "module/config/vca/ConvertVcaParam.h"

#include <cstring>

#include "base/protocol/WireBytes.h"
#include "module/config/engine/RecordPolicy.h"

// Converts a batch of fixed-size records, choosing a 68-byte or 28-byte layout from the
// configuration id. Both buffers are measured before the loop, so a zero count succeeds without
// touching them, while a bad record stops the batch and leaves earlier ones converted.
int ConvertVcaWordCfg(uint32_t configId, uint32_t count, WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertVcaWordCfg";
    const bool head16 = configId == 5031 || configId == 5032;
    const uint32_t size = head16 ? 68 : 28;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    // The product is taken in 64 bits: 63161284 records of 68 bytes would wrap to 16 in 32 bits
    // and pass the size check.
    const uint64_t need = uint64_t(count) * size;
    if (wire.n < need || api.cap < need) {
        return ConvFail(kName, direction == CONV_WIRE_TO_API && wire.n < need ? 6 : 17, "size", wire.n);
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* w = wire.p + size_t(i) * size;
        uint8_t* a = api.p + size_t(i) * size;
        if (direction == CONV_WIRE_TO_API) {
            // The 16-bit head may announce more than 68 bytes, yet the stride stays 68; the 32-bit
            // head must be exactly 28.
            const bool ok = head16 ? wire::GetBe16(w) >= size : wire::GetBe32(w) == size;
            if (!ok) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", head16 ? wire::GetBe16(w) : wire::GetBe32(w));
            }
            std::memset(a, 0, size);
            std::memcpy(a, &size, 4);
            std::memcpy(a + 4, w + 4, 4);
        } else {
            uint32_t have = 0;
            std::memcpy(&have, a, 4);
            if (have != size) {
                return ConvFail(kName, FLK_ERR_PARAMETER, "size", have);
            }
            // Clearing first also zeroes bytes 2 and 3, which the 16-bit head does not write.
            std::memset(w, 0, size);
            if (head16) {
                wire::PutBe16(w, uint16_t(size));
            } else {
                wire::PutBe32(w, size);
            }
            std::memcpy(w + 4, a + 4, 4);
        }
    }
    return 0;
}
