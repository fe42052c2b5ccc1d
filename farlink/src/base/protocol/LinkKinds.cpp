/*
 * Picks the kind of link for a device command, creates it and later destroys it through a table of
 * per-kind functions. Creation registers the kinds first, then looks up the chosen kind's slot.
 * Release does not need to be told the kind: it asks each registered kind's check function whether
 * the object is its own. The slots are atomics, so they can be read without a lock.
 */
#include "base/protocol/LinkKinds.h"

#include <atomic>
#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/OrvAsyncIOInstance.h"
#include "base/protocol/OrvProtocolInstance.h"
#include "base/protocol/RtspProtocolInstance.h"
#include "base/sdklog/SdkLog.h"

namespace {

// A kind that is not registered has null here, so both creation and release test the pointers
// before calling them. The kinds are 0, 1 and 3, which leaves slot 2 unfilled.
struct KindFunctions {
    std::atomic<LINK_CREATE_FN> create;
    std::atomic<LINK_DESTROY_FN> destroy;
    std::atomic<LINK_CHECK_FN> check;
};

KindFunctions g_kinds[LINK_KIND_COUNT];

ICommandInterface* CreatePrivate()
{
    return IOrvProtocolInstance::Create();
}

int DestroyPrivate(ICommandInterface* link)
{
    // The cast gives null for a null link or one of another kind, and the result is then -1.
    IOrvProtocolInstance* p = dynamic_cast<IOrvProtocolInstance*>(link);
    if (p == nullptr) {
        return -1;
    }
    // A link closed from its own callback goes when its receive thread ends.
    if (!p->DeferRelease()) {
        IOrvProtocolInstance::Destroy(p);
    }
    return 0;
}

int CheckPrivate(ICommandInterface* link)
{
    return dynamic_cast<IOrvProtocolInstance*>(link) != nullptr ? 0 : -1;
}

ICommandInterface* CreateAsync()
{
    return IOrvAsyncIOInstance::Create();
}

int DestroyAsync(ICommandInterface* link)
{
    IOrvAsyncIOInstance* p = dynamic_cast<IOrvAsyncIOInstance*>(link);
    if (p == nullptr) {
        return -1;
    }
    // With a completion still running (its callback released the link, say), the
    // object goes when that completion ends.
    IOrvAsyncIOInstance::Destroy(p);
    return 0;
}

int CheckAsync(ICommandInterface* link)
{
    return dynamic_cast<IOrvAsyncIOInstance*>(link) != nullptr ? 0 : -1;
}

}  // namespace

// Link modes of 4 and up select RTSP, but only for the commands in the first two groups. Command
// 0x30000 gives RTSP with mode 4 and async with mode 0, while 0x30100 is async in every mode.
// Commands not listed are private.
uint32_t ChooseLinkKind(uint32_t command, uint32_t linkMode)
{
    bool rtsp = linkMode >= 4;
    switch (command) {
    case 0x30000: case 0x30001: case 0x111273:
        return rtsp ? LINK_KIND_RTSP : LINK_KIND_ASYNC;
    case 0x30002: case 0x30003: case 0x130000: case 0x130001: case 0x130002: case 0x130003:
    case 0x30101: case 0x30102: case 0x30123: case 0x30124: case 0x11610A:
        return rtsp ? LINK_KIND_RTSP : LINK_KIND_PRIVATE;
    case 0x30100: case 0x30400: case 0x30E00: case 0x90413: case 0x111000: case 0x111020: case 0x111040:
    case 0x1110C1: case 0x111FFF:
        return LINK_KIND_ASYNC;
    default:
        return LINK_KIND_PRIVATE;
    }
}

void RegisterLinkKind(uint32_t kind, LINK_CREATE_FN create, LINK_DESTROY_FN destroy, LINK_CHECK_FN check)
{
    // The check keeps a bad kind from writing past the table; such a call is ignored.
    if (kind >= LINK_KIND_COUNT) {
        return;
    }
    g_kinds[kind].create.store(create);
    g_kinds[kind].destroy.store(destroy);
    g_kinds[kind].check.store(check);
}

void RegisterPrivateLinkKind()
{
    static std::atomic<bool> s_registered{false};
    // The exchange lets only the first caller register, so CreateLinkInstanceByCommand can call
    // this each time.
    if (!s_registered.exchange(true)) {
        RegisterLinkKind(LINK_KIND_PRIVATE, &CreatePrivate, &DestroyPrivate, &CheckPrivate);
    }
}

void RegisterRtspLinkKind()
{
    static std::atomic<bool> s_registered{false};
    if (!s_registered.exchange(true)) {
        RegisterRtspLinkKindFunctions();
    }
}

void RegisterAsyncLinkKind()
{
    static std::atomic<bool> s_registered{false};
    if (!s_registered.exchange(true)) {
        RegisterLinkKind(LINK_KIND_ASYNC, &CreateAsync, &DestroyAsync, &CheckAsync);
    }
}

ICommandInterface* CreateLinkInstanceByCommand(const LINK_PARAM* param)
{
    RegisterPrivateLinkKind();
    RegisterRtspLinkKind();
    RegisterAsyncLinkKind();
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return nullptr;
    }
    if (g_kinds[LINK_KIND_PRIVATE].create.load() == nullptr) {
        SetLastErrorNumber(FLK_ERR_PROGRAM_EXCEPTION);
        return nullptr;
    }
    // ChooseLinkKind returns only 0, 1 or 3, so the index is within the table.
    uint32_t kind = ChooseLinkKind(param->dwCommand, param->dwLinkMode);
    LINK_CREATE_FN create = g_kinds[kind].create.load();
    ICommandInterface* link = nullptr;
    // An exception from a create function stops here and becomes a null result with the allocation
    // error set.
    try {
        link = create != nullptr ? create() : nullptr;
    } catch (...) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CreateInstance exception!!");
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return nullptr;
    }
    if (link == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CreateInstance failed");
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
    }
    return link;
}

// The first kind whose check accepts the object destroys it, and that kind's result is returned. A
// null link, or one that no kind accepts, ends in the parameter error.
int ReleaseLinkInstance(ICommandInterface* link)
{
    static const uint32_t kOrder[] = {LINK_KIND_PRIVATE, LINK_KIND_RTSP, LINK_KIND_ASYNC};
    if (link != nullptr) {
        for (uint32_t kind : kOrder) {
            LINK_CHECK_FN check = g_kinds[kind].check.load();
            LINK_DESTROY_FN destroy = g_kinds[kind].destroy.load();
            if (check != nullptr && destroy != nullptr && check(link) == 0) {
                return destroy(link);
            }
        }
    }
    SetLastErrorNumber(FLK_ERR_PARAMETER);
    return -1;
}
