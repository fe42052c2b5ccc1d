/*
 * Lets modules leave clean-up functions that are called when a user's link closes or the SDK
 * stops. Function pointers sit in one table as untyped pointers and are cast back by their
 * position, so an entry must be called with the type it was registered with. Reference counts
 * decide whether a module's function is called at all.
 */
#include "base/globalcontrol/ModuleRegistry.h"

#include <atomic>

namespace {

// Zero-initialised before any static initialiser registers into them.
std::atomic<int32_t> g_moduleRefs[kModuleCount];
std::atomic<int32_t> g_extraRef;
// Entries 0..28: the modules; 29: the extra clean-up; 30: the user table's.
std::atomic<void*> g_functions[kModuleCount + 2];

const uint32_t kExtraEntry = kModuleCount;
const uint32_t kUserCtrlEntry = kModuleCount + 1;

}  // namespace

int RegisterFuncCloseUIDLink(uint32_t moduleId, CLOSE_UID_LINK_FN fn)
{
    if (moduleId >= kModuleCount) {
        return -1;
    }
    g_functions[moduleId].store(reinterpret_cast<void*>(fn));
    return 0;
}

// The first argument is ignored; there is one entry, so a later registration replaces the earlier
// one.
int RegisterExtraFiniFunc(uint32_t, FINI_FN fn)
{
    g_functions[kExtraEntry].store(reinterpret_cast<void*>(fn));
    return 0;
}

int RegisterUserCtrlFini(FINI_FN fn)
{
    g_functions[kUserCtrlEntry].store(reinterpret_cast<void*>(fn));
    return 0;
}

int32_t IncModuleRef(uint32_t moduleId)
{
    // fetch_add returns the old value, so adding 1 gives the new count; an id out of range gives
    // -1.
    return moduleId < kModuleCount ? g_moduleRefs[moduleId].fetch_add(1) + 1 : -1;
}

int32_t DecModuleRef(uint32_t moduleId)
{
    return moduleId < kModuleCount ? g_moduleRefs[moduleId].fetch_sub(1) - 1 : -1;
}

int32_t GetModuleRef(uint32_t moduleId)
{
    return moduleId < kModuleCount ? g_moduleRefs[moduleId].load() : -1;
}

int32_t IncExtraModuleRef() { return g_extraRef.fetch_add(1) + 1; }
int32_t DecExtraModuleRef() { return g_extraRef.fetch_sub(1) - 1; }
int32_t GetExtraModuleRef() { return g_extraRef.load(); }

void CallRigisteredFuncCloseUIDLink(int32_t userId)
{
    for (uint32_t id = 0; id < kModuleCount; ++id) {
        void* fn = g_functions[id].load();
        if (fn != nullptr && g_moduleRefs[id].load() > 0) {
            reinterpret_cast<CLOSE_UID_LINK_FN>(fn)(userId);
        }
    }
}

void CallExtraFini()
{
    void* fn = g_functions[kExtraEntry].load();
    if (fn != nullptr && g_extraRef.load() > 0) {
        reinterpret_cast<FINI_FN>(fn)();
    }
}

void CallAllRegisteredFini()
{
    CallExtraFini();
    void* fn = g_functions[kUserCtrlEntry].load();
    if (fn != nullptr) {
        reinterpret_cast<FINI_FN>(fn)();
    }
    // Runs last, with -1 in place of a user id; modules whose count is 0 are skipped.
    CallRigisteredFuncCloseUIDLink(-1);
}
