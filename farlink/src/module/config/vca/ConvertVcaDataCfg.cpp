// The data-carrying analysis record of 5027 / 5028 and the unit's member of
// the count-based converter chain.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "export/include/FlkVcaCfg.h"
#include "module/config/ConvertCfgFamily.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/ConvertVcaParam.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// The fixed part of the record; the data of kind 2 follows directly at offset 136.
constexpr uint32_t kWire = 136;
constexpr uint32_t kMaxData = 0x80000;
const char* const kName = "ConvertVcaDataCfg";

// The batches of whole unit records, back to back on both sides. A count of 0
// is the one record the shared sizing asked for.
int RecordBatch(int (*record)(WireSpan, ApiSpan, int), uint32_t wireSize, uint32_t apiSize, uint32_t count,
                WireSpan wire, ApiSpan api, int direction)
{
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    // Held in 64 bits so that the products with the record sizes below cannot wrap.
    const uint64_t n = count == 0 ? 1 : count;
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < n * wireSize) {
        return ConvFail(kName, get ? 6 : 17, "wire bytes", wire.n);
    }
    if (api.cap < n * apiSize) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "caller bytes", api.cap);
    }
    for (uint64_t i = 0; i < n; ++i) {
        // Each call sees just its own record's bytes. The first failure ends the batch and leaves
        // earlier records converted.
        if (record(WireSpan{wire.p + i * wireSize, wireSize}, ApiSpan{api.p + i * apiSize, apiSize}, direction) != 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace

// The API record is input even on reading: its pBuffer and dwBufSize say where the data may go and
// how much fits. Work is done on a local copy that is stored back only on success, so a failed
// read leaves the caller's record as it was.
int ConvertVcaDataCfg(WireSpan wire, ApiSpan api, int direction)
{
    // A record too small for the structure is reported in the same way as a null one.
    if (wire.p == nullptr || api.p == nullptr || api.cap < sizeof(FLK_VCA_DATA_CFG)) {
        return ConvNullBuffer(kName);
    }
    FLK_VCA_DATA_CFG rec;
    std::memcpy(&rec, api.p, sizeof rec);
    if (direction == CONV_WIRE_TO_API) {
        if (wire.n < kWire) {
            return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
        }
        rec.byEnable = wire.p[4];
        rec.byKind = wire.p[5];
        // A disabled record carries only its first two fields; the others keep what the caller had
        // in them, and the kind is not checked.
        if (rec.byEnable != 0) {
            if (rec.byKind == 1) {
                // Kind 1 carries four raw bytes starting at byValue, where kind 2 takes a single
                // byte from the same place.
                std::memcpy(&rec.byValue, wire.p + 8, 4);
            } else if (rec.byKind == 2) {
                const uint32_t n = wire::GetBe32(wire.p + 20);
                // The length comes from the wire, so it is held against the fixed limit, the
                // caller's buffer and the bytes received before anything is copied.
                if (n > kMaxData) {
                    return ConvFail(kName, FLK_ERR_PICTURE_SIZE, "data", n);
                }
                if (n > rec.dwBufSize) {
                    return ConvFail(kName, FLK_ERR_BUFFER_TOO_SMALL, "data", n);
                }
                if (n != 0 && rec.pBuffer == nullptr) {
                    return ConvFail(kName, FLK_ERR_PARAMETER, "data", n);
                }
                // The data must have arrived behind the record.
                if (wire.n - kWire < n) {
                    // With 200 bytes received, 200 - 136 = 64 are data, so a stated length of 65
                    // fails. The subtraction cannot wrap because wire.n was tested against 136
                    // above.
                    return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "data", n);
                }
                rec.byValue = wire.p[8];
                rec.dwValue1 = wire::GetBe32(wire.p + 12);
                rec.dwValue2 = wire::GetBe32(wire.p + 16);
                rec.dwDataLen = n;
                if (n != 0) {
                    // The data goes straight to the caller's buffer, not into the record, and no
                    // check that could fail comes after it.
                    std::memcpy(rec.pBuffer, wire.p + kWire, n);
                }
            } else {
                return ConvFail(kName, FLK_ERR_PARAMETER, "kind", rec.byKind);
            }
        }
        std::memcpy(api.p, &rec, sizeof rec);
        return 0;
    }
    if (wire.n < kWire) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", wire.n);
    }
    // Only the fixed part is cleared. The first bytes are filled before the kind is checked, so a
    // failure below leaves a partly written record.
    std::memset(wire.p, 0, kWire);
    wire.p[4] = rec.byEnable;
    wire.p[5] = rec.byKind;
    if (rec.byEnable == 0) {
        return 0;
    }
    if (rec.byKind == 1) {
        std::memcpy(wire.p + 8, &rec.byValue, 4);
        return 0;
    }
    if (rec.byKind != 2) {
        return ConvFail(kName, FLK_ERR_NETWORK_DATA, "kind", rec.byKind);
    }
    const uint32_t n = rec.dwDataLen;
    if (n > kMaxData) {
        return ConvFail(kName, FLK_ERR_PICTURE_SIZE, "data", n);
    }
    // The wire buffer must hold the data behind the fixed part as well: 1000 bytes of data need
    // 1136.
    if ((n != 0 && rec.pBuffer == nullptr) || wire.n - kWire < n) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "data", n);
    }
    wire.p[8] = rec.byValue;
    wire::PutBe32(wire.p + 12, rec.dwValue1);
    wire::PutBe32(wire.p + 16, rec.dwValue2);
    wire::PutBe32(wire.p + 20, n);
    if (n != 0) {
        std::memcpy(wire.p + kWire, rec.pBuffer, n);
    }
    return 0;
}

// Picks the converter by internal command and hands it the wire and API areas of the context.
// Commands not listed return -1 with no error set here.
int ConvertVcaParam2(CONFIG_PARAM* ctx)
{
    switch (ctx->dwInterCommand) {
    case 5027:
    case 5028: {
        // One record whatever the count.
        ApiSpan api = ContextApi(ctx);
        if (ctx->dwDirection != 0 && api.p != nullptr && ctx->lpOutBuffer != nullptr) {
            // The caller's record names its data buffer: it comes along.
            const size_t n = std::min<size_t>({size_t(ctx->dwOutBufferSize), sizeof(FLK_VCA_DATA_CFG), size_t(api.cap)});
            // The copy is bounded by the caller's size, the structure and the conversion area.
            // Without it a read would not know pBuffer and dwBufSize.
            std::memcpy(api.p, ctx->lpOutBuffer, n);
        }
        if (ConvertVcaDataCfg(ContextWire(ctx), api, int(ctx->dwDirection)) != 0) {
            return -1;
        }
        FLK_VCA_DATA_CFG rec;
        // Read again after the conversion because on reading the kind and data length are known
        // only now. The success above has shown that api.p holds a whole structure.
        std::memcpy(&rec, api.p, sizeof rec);
        if (rec.byKind == 1) {
            ctx->dwTempBufSize = kWire;
        } else if (rec.byKind == 2) {
            // The used length includes the data: 1000 bytes give 136 + 1000 = 1136. A disabled
            // record of another kind leaves dwTempBufSize as it was.
            ctx->dwTempBufSize = kWire + rec.dwDataLen;
        }
        return 0;
    }
    case 5031:
    case 5032:
    case 5217:
    case 5218:
        return ConvertVcaWordCfg(ctx->dwInterCommand, ctx->dwCount, ContextWire(ctx), ContextApi(ctx),
                                 int(ctx->dwDirection));
    case 5033:
    case 5034:
    case 5201:
    case 5202:
    case 5215:
    case 5216:
        return ConvertVcaItemCfg(ctx->dwInterCommand, ctx->dwCount, ContextWire(ctx), ContextApi(ctx),
                                 int(ctx->dwDirection));
    case 5203:
    case 5204:
    case 5207:
    case 5208:
        // The two numbers are the wire and API lengths of one record, so a count of 3 needs 1140
        // wire bytes and 2100 API bytes. They must match what the record converter expects, as its
        // spans are cut to them.
        return RecordBatch(ConvertVcaCfg8224, 380, 700, ctx->dwCount, ContextWire(ctx), ContextApi(ctx),
                           int(ctx->dwDirection));
    case 5209:
    case 5210:
        return RecordBatch(ConvertVcaCfg8227, 812, 1196, ctx->dwCount, ContextWire(ctx), ContextApi(ctx),
                           int(ctx->dwDirection));
    case 5211:
    case 5212:
        return RecordBatch(ConvertVcaCfg8245, 4780, 5868, ctx->dwCount, ContextWire(ctx), ContextApi(ctx),
                           int(ctx->dwDirection));
    case 5213:
    case 5214:
        return RecordBatch(ConvertVcaCfg8246, 3140, 4228, ctx->dwCount, ContextWire(ctx), ContextApi(ctx),
                           int(ctx->dwDirection));
    case 5035:
    case 5036:
        // This converter walks the count by itself, so RecordBatch is not needed.
        return ConvertVcaCfg5035(ctx->dwCount, ContextWire(ctx), ContextApi(ctx), int(ctx->dwDirection));
    default:
        return -1;
    }
}
