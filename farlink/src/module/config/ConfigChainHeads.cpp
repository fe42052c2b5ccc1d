/*
 * Walks two ordered chains over one CONFIG_PARAM: selectors until one answers other than
 * SEL_NOT_MINE, then converter families until one returns 0.
 */
#include "module/config/ConfigChainHeads.h"

#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertCfgFamily.h"

int GetCfgCmdInfo(CONFIG_PARAM* ctx)
{
    int result = SEL_NOT_MINE;
    for (const SelectorSlot& slot : kSelectorSlots) {
        if (slot.fn == nullptr) {
            continue;
        }
        result = slot.fn(ctx);
        if (result != SEL_NOT_MINE) {
            return result;
        }
    }
    // Still SEL_NOT_MINE here, also when no slot has a function.
    return result;
}

int ConvertCfgParam(CONFIG_PARAM* ctx)
{
    for (const FamilySlot& family : kFamilySlots) {
        if (family.fn != nullptr && family.fn(ctx) == 0) {
            return 1;
        }
    }
    // 0x0300209C prints as 3.0 8228: 8, 8, 6, 4 and 6 bits.
    const uint32_t v = ctx->dwDevVersion;
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "intercomm%x, dvr version[%d.%d %d%d%d]\n", ctx->dwInterCommand,
                int(v >> 24), int((v >> 16) & 0xFF), int((v >> 10) & 0x3F), int((v >> 6) & 0x0F), int(v & 0x3F));
    return 0;
}
