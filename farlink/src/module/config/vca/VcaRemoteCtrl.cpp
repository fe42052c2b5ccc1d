/*
 * Prepares and converts the records of two remote-control commands, each with one size for both
 * sides. GetVcaRemoteCtrlCmdInfo checks the caller's buffer and stores the device command and
 * sizes in the context. ConvertVcaRemoteCtrlParam later takes those sizes as the limits of its
 * buffers, so the context must be filled first. Both find the command in the same row table.
 */
#include "module/config/vca/VcaRemoteCtrl.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

struct CtrlRow {
    uint32_t command, dev, size;
};
// A further command needs more than a row: ConvertVcaCtrlRecord gives each command but 5039 a
// 32-bit head and no byte at 8.
constexpr CtrlRow kRows[] = {{5024, 0x115040, 72}, {5039, 0x115093, 136}};
const char* const kName = "ConvertVcaRemoteCtrlParam";

const CtrlRow* FindRow(uint32_t command)
{
    for (const CtrlRow& r : kRows) {
        if (r.command == command) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace

int GetVcaRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx)
{
    const CtrlRow* row = FindRow(ctx->dwCommand);
    // Not an error: the context is left untouched and no error number is set.
    if (row == nullptr) {
        return SEL_NOT_MINE;
    }
    // The converter reads the whole caller record.
    if (ctx->lpSdkBuffer == nullptr || ctx->dwSdkBufSize < row->size) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return SEL_FAILED;
    }
    ctx->dwCommToDVR = row->dev;
    ctx->dwTempBufSize = row->size;
    // A larger caller buffer is cut down to the record, so the converter sees exactly 72 or 136
    // bytes.
    ctx->dwSdkBufSize = row->size;
    return SEL_FILLED;
}

int ConvertVcaCtrlRecord(uint32_t command, WireSpan wire, ApiSpan api, int direction)
{
    const CtrlRow* row = FindRow(command);
    // An unknown command is reported in the same way as a null buffer.
    if (row == nullptr || wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    const uint32_t n = row->size;
    const bool head16 = command == 5039;
    if (direction == CONV_WIRE_TO_API) {
        // A 16-bit head may name more than 136 bytes, but the whole record must be there. A 32-bit
        // head must be exactly 72, and 8 received bytes are enough because nothing behind them is
        // read. The length is tested first, so a short buffer is not read.
        const bool ok = head16 ? wire.n >= n && wire::GetBe16(wire.p) >= n
                               : wire.n >= 8 && wire::GetBe32(wire.p) == n;
        if (!ok || api.cap < n) {
            return ConvFail(kName, ok ? 17 : 6, "size", wire.n);
        }
        std::memset(api.p, 0, n);
        std::memcpy(api.p, &n, 4);
        const uint32_t value = wire::GetBe32(wire.p + 4);
        std::memcpy(api.p + 4, &value, 4);
        if (head16) {
            api.p[8] = wire.p[8];
        }
        return 0;
    }
    // If the buffer cannot hold the size word, size stays 0 and the test below refuses the record.
    uint32_t size = 0, value = 0;
    if (api.cap >= 4) {
        std::memcpy(&size, api.p, 4);
    }
    if (size != n || api.cap < n || wire.n < n) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", size);
    }
    std::memcpy(&value, api.p + 4, 4);
    // Bytes that no line below sets go out as zero.
    std::memset(wire.p, 0, n);
    if (head16) {
        wire::PutBe16(wire.p, uint16_t(n));
        wire.p[8] = api.p[8];
    } else {
        wire::PutBe32(wire.p, n);
    }
    wire::PutBe32(wire.p + 4, value);
    return 0;
}

int ConvertVcaRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx)
{
    if (FindRow(ctx->dwCommand) == nullptr) {
        return -1;
    }
    return ConvertVcaCtrlRecord(ctx->dwCommand, WireSpan{static_cast<uint8_t*>(ctx->lpWireBuffer), ctx->dwTempBufSize},
                                ApiSpan{static_cast<uint8_t*>(ctx->lpSdkBuffer), ctx->dwSdkBufSize},
                                int(ctx->dwDirection));
}
