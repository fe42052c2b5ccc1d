// The device's work state in the form its version answers with, the V30 form
// (which older devices fill through their short form), and the analysis
// device's work state. The V30 call is also what the older-device roads of the
// configuration engine ask again, registered when the library loads.
#include <cstring>
#include <memory>
#include <new>

#include "FlkTools.h"
#include "OneShotReply.h"
#include "module/config/ConfigReentry.h"
#include "module/config/vcs/WorkState.h"

using namespace flkexport;
using namespace flkexport::oneshot;

namespace {

// Both thresholds are inclusive. From kVerMain up, the V30 export asks for the V30 form; below it,
// the short form is used, 796 bytes from kVerChannelForm up and 700 bytes under that. Version
// 0x02000000, for example, answers the V30 export through the 796-byte form.
constexpr uint32_t kVerMain = 0x0300209C;
constexpr uint32_t kVerChannelForm = 0x010214CF;
constexpr uint32_t kCmdWorkState = 0x40000;
constexpr uint32_t kCmdWorkStateV30 = 0x111070;
constexpr uint32_t kCmdVcaWorkState = 0x111240;

// The exports copy these fixed sizes straight into the caller's structures, so a changed structure
// has to stop the build here instead of overrunning the caller's memory.
static_assert(sizeof(FLK_WORKSTATE) == kWorkState796, "short work state record");
static_assert(sizeof(FLK_WORKSTATE_V30) == kWorkStateV30Api, "V30 work state record");
static_assert(sizeof(FLK_VCA_DEV_WORKSTATUS) == kVcaDevWorkStateApi, "analysis work state record");

// The short form by version into a 796-byte record; nothing reaches it unless
// the whole reply converted.
bool ShortWorkState(int32_t userId, uint8_t* api796)
{
    const bool channelForm = GetUserCtrl()->GetDevVersionByIndex(userId) >= kVerChannelForm;
    const uint32_t size = channelForm ? kWorkState796 : kWorkState700;
    // Sized for the longer form; a 700-byte reply fills only the front, and the span below is cut
    // to the size asked for so the converter stays off the rest.
    uint8_t reply[kWorkState796];
    if (!ExactReply(userId, kCmdWorkState, {}, reply, size)) {
        return false;
    }
    WireSpan wire{reply, size};
    ApiSpan api{api796, kWorkState796};
    return (channelForm ? ConvertWorkState796(wire, api, 1) : ConvertWorkState700(wire, api, 1)) == 0;
}

}  // namespace

extern "C" {

int32_t FLK_GetDVRWorkState(int32_t lUserID, FLK_WORKSTATE* lpWorkState)
{
    // The user is checked before the pointer here, while the V30 export does it the other way
    // round. With both wrong, this one reports the user's error and the V30 one the parameter
    // error.
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpWorkState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Converted into a local record first, so a failed exchange or conversion leaves the caller's
    // structure untouched.
    uint8_t out[kWorkState796];
    if (!ShortWorkState(lUserID, out)) {
        return FALSE;
    }
    std::memcpy(lpWorkState, out, sizeof out);
    return Succeed(TRUE);
}

int32_t FLK_GetDVRWorkState_V30(int32_t lUserID, FLK_WORKSTATE_V30* lpWorkState)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpWorkState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // The trailing parentheses zero the buffer, so fields a converter does not write reach the
    // caller as 0. The nothrow form turns a failed allocation into an error code, keeping an
    // exception from crossing the C interface.
    std::unique_ptr<uint8_t[]> v30(new (std::nothrow) uint8_t[kWorkStateV30Api]());
    if (!v30) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    ApiSpan api{v30.get(), kWorkStateV30Api};
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVerMain) {
        std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kWorkStateV30Wire]());
        if (!reply) {
            return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
        }
        // The order matters: the conversion runs only once the exact reply has arrived.
        if (!ExactReply(lUserID, kCmdWorkStateV30, {}, reply.get(), kWorkStateV30Wire) ||
            ConvertWorkStateV30(WireSpan{reply.get(), kWorkStateV30Wire}, api, 1) != 0) {
            return FALSE;
        }
    } else {
        // Two steps for older devices: the wire reply becomes the short API record, which is then
        // widened into the V30 one.
        uint8_t shortForm[kWorkState796];
        if (!ShortWorkState(lUserID, shortForm) ||
            ConvertWorkStateV30Ex(ApiSpan{shortForm, sizeof shortForm}, api, 1) != 0) {
            return FALSE;
        }
    }
    // Both roads meet here, and only after success, so the caller sees a complete record or no
    // change.
    std::memcpy(lpWorkState, v30.get(), kWorkStateV30Api);
    return Succeed(TRUE);
}

int32_t FLK_GetVcaDevWorkState(int32_t lUserID, FLK_VCA_DEV_WORKSTATUS* lpWorkState)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpWorkState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[kVcaDevWorkStateWire];
    if (!ExactReply(lUserID, kCmdVcaWorkState, {}, reply, sizeof reply)) {
        return FALSE;
    }
    // Allocated only after the device has answered, so a failed exchange returns its own error
    // first.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[kVcaDevWorkStateApi]());
    if (!out) {
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    if (ConvertVcaDevWorkState(WireSpan{reply, sizeof reply}, ApiSpan{out.get(), kVcaDevWorkStateApi}, 1) != 0) {
        return FALSE;
    }
    std::memcpy(lpWorkState, out.get(), kVcaDevWorkStateApi);
    return Succeed(TRUE);
}

}  // extern "C"

namespace {

// Adapts the typed export to the engine's untyped entry. The pointer must lead to a whole
// FLK_WORKSTATE_V30, as the full record is copied into it.
int32_t ReentryWorkStateV30(int32_t userId, void* workState)
{
    return FLK_GetDVRWorkState_V30(userId, static_cast<FLK_WORKSTATE_V30*>(workState));
}

struct RegisterOnLoad {
    RegisterOnLoad()
    {
        // Reads the current table, changes one entry and registers it again, so entries already
        // set by others are kept. Registering a fresh table would drop them.
        ConfigReentry entries = GetConfigReentry();
        entries.GetDVRWorkState_V30 = &ReentryWorkStateV30;
        RegisterConfigReentry(&entries);
    }
} g_registerOnLoad;

}  // namespace
