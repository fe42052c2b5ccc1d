// The count-based analysis record of 5040 / 5041: copied whole, a set of its
// words turned between network and host order.
#include "module/config/vca/ConvertVcaParam.h"

#include <cstring>
#include <initializer_list>

#include "base/protocol/WireBytes.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

constexpr uint32_t kRecord = 1468;
const char* const kName = "ConvertVcaCfg5040";

// Network order to host order; the same turn goes back.
void SwapWord(uint8_t* p)
{
    const uint32_t v = wire::GetBe32(p);
    std::memcpy(p, &v, 4);
}

// Beside the five single words there are two runs of 64, at 244 to 499 and at 572 to 827. Bytes
// outside these places keep the order they were copied in.
void SwapWords(uint8_t* rec)
{
    for (uint32_t at : {232u, 236u, 240u, 564u, 568u}) {
        SwapWord(rec + at);
    }
    for (uint32_t k = 0; k < 64; ++k) {
        SwapWord(rec + 244 + 4 * k);
        SwapWord(rec + 572 + 4 * k);
    }
}

} // namespace

// A count of 0 converts nothing and succeeds. A wrong record ends the batch, with the records
// before it already converted.
int ConvertVcaCfg5040(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t level)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    // The product is taken in 64 bits; in 32 bits a count of about 2.9 million would already wrap
    // and pass the size tests.
    const uint64_t need = uint64_t(count) * kRecord;
    if (wire.n < need) {
        return ConvFail(kName, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap < need) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* w = wire.p + size_t(i) * kRecord;
        uint8_t* a = api.p + size_t(i) * kRecord;
        if (direction == CONV_WIRE_TO_API) {
            const uint32_t length = wire::GetBe16(w);
            const uint8_t version = w[2];
            // Version 0 must state exactly 1468, a later one may state more. A length of 1500 is
            // refused with version 0 but accepted with version 1, and 1468 bytes are still taken.
            if (version == 0 ? length != kRecord : length < kRecord) {
                return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", length);
            }
            std::memcpy(a, w, kRecord);
            // Replaces the copied wire head, a 16-bit length and a version, by the 32-bit host
            // size the API record starts with.
            std::memcpy(a, &kRecord, 4);
            SwapWords(a);
        } else {
            uint32_t size = 0;
            std::memcpy(&size, a, 4);
            // The caller's stated size is only held to 1468 at level 0.
            if (level == 0 && size != kRecord) {
                return ConvFail(kName, FLK_ERR_PARAMETER, "size", size);
            }
            std::memcpy(w, a, kRecord);
            wire::PutBe16(w, uint16_t(kRecord));
            w[2] = level;
            w[3] = 0;
            // The words are turned in the wire copy, so the caller's record is not changed.
            SwapWords(w);
        }
    }
    return 0;
}

int MemberVcaCfg5040(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    return ConvertVcaCfg5040(ctx->dwCount, wire, api, int(ctx->dwDirection), ctx->byConvFlag);
}
