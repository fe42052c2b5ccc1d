#include "base/globalcontrol/PushHead.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

const uint32_t kOldHeadSize = 20;

int Mismatch(uint8_t version, uint32_t length)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "version mismatch, byVersion=[%d], len = %d!", version,
                static_cast<int>(length));
    SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
    return -1;
}

}  // namespace

int ConvertPushHead(const uint8_t* buffer, uint32_t length, uint8_t* out)
{
    if (buffer == nullptr || out == nullptr || length < kOldHeadSize) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "version mismatch, buffer len = %d", static_cast<int>(length));
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    uint8_t version = buffer[4];
    uint32_t headLength = buffer[5];
    if (version == 1 && headLength == kOldHeadSize) {
        std::memset(out, 0, kPushHeadSize);
        std::memcpy(out, buffer, 16);
        // The old head has no word at 16: it carries the byte at 6 again, in network order.
        out[19] = buffer[6];
        std::memcpy(out + 28, buffer + 16, 4);
        return 0;
    }
    if (version == 3 && headLength == kPushHeadSize && length >= kPushHeadSize) {
        std::memcpy(out, buffer, kPushHeadSize);
        return 0;
    }
    // A longer head must be all there: its last word is the content length.
    if (version > 3 && headLength >= kPushHeadSize && length >= headLength) {
        std::memcpy(out, buffer, kPushHeadSize);
        std::memcpy(out + 28, buffer + headLength - 4, 4);
        return 0;
    }
    return Mismatch(version, length);
}
