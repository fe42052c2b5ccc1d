// The condition forms that need no record converter of their own. The item
// converters of the other config ids come with their records; until then such
// an id has no condition form and the call is refused.
#include "module/config/ConfigCondition.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/StatusToError.h"
#include "base/sdklog/SdkLog.h"

namespace {

constexpr uint32_t kAllItems = 0xFFFFFFFF;

enum class CondForm { Nothing, CountOnly, Copy32, FirstWord, Unknown };

CondForm FormOf(uint32_t configId)
{
    switch (configId) {
    case 1618: case 2066: case 5104: case 9104: case 9105:
        return CondForm::Nothing;
    case 1622: case 5103: case 5108: case 20000:
        return CondForm::CountOnly;
    case 9110:
        return CondForm::Copy32;
    case 9117: case 20489:
        return CondForm::FirstWord;
    default:
        return CondForm::Unknown;
    }
}

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

int MissingBuffer()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "ConvertCfgCondHostToNet buffer is NULL");
    SetLastErrorNumber(17);
    return -1;
}

} // namespace

int ConvertCfgCondHostToNet(CONFIG_PARAM* ctx)
{
    uint8_t* body = static_cast<uint8_t*>(ctx->struSendProBuf.pBuf);
    const uint32_t bodyLen = ctx->struSendProBuf.dwLen;
    const bool haveCond = ctx->lpCondBuffer != nullptr && ctx->dwCondBufferSize != 0;
    if (body == nullptr || (!haveCond && ctx->dwCount != kAllItems && ctx->bNeedCond != 0)) {
        return MissingBuffer();
    }
    switch (FormOf(ctx->dwInterCommand)) {
    case CondForm::Nothing:
        return 0;
    case CondForm::CountOnly:
        if (bodyLen < 4) {
            return MissingBuffer();
        }
        PutBe32(body, ctx->dwCount);
        return 0;
    case CondForm::Copy32:
        // The body and the caller's condition must both hold the 32 bytes.
        if (!haveCond || ctx->dwCondBufferSize < 32 || bodyLen < 32) {
            return MissingBuffer();
        }
        std::memcpy(body, ctx->lpCondBuffer, 32);
        return 0;
    case CondForm::FirstWord: {
        if (!haveCond || ctx->dwCondBufferSize < 4 || bodyLen < 4) {
            return MissingBuffer();
        }
        uint32_t first;
        std::memcpy(&first, ctx->lpCondBuffer, 4);
        PutBe32(body, first);
        return 0;
    }
    case CondForm::Unknown:
        break;
    }
    return -1;
}

int ConvertCfgStatusList(uint32_t count, const void* deviceList, void* callerList)
{
    if (deviceList == nullptr || callerList == nullptr) {
        return -1;
    }
    const uint32_t kept = GetLastErrorNumber();
    const uint8_t* src = static_cast<const uint8_t*>(deviceList);
    uint8_t* dst = static_cast<uint8_t*>(callerList);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* s = src + 4 * size_t(i);
        uint32_t status = (uint32_t(s[0]) << 24) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 8) | s[3];
        ConvertCommandStatusToErrorCode(status);
        uint32_t error = GetLastErrorNumber();
        std::memcpy(dst + 4 * size_t(i), &error, 4);
    }
    SetLastErrorNumber(kept);
    return 0;
}
