/*
 * Supplies the table of Boxlink entry points and passes every load, unload and lookup to one
 * shared linker object. The names and the slots come from the same macro list, so position i in
 * one belongs to position i in the other.
 */
#include "module/player/HardPlayerDLinker.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "module/player/PlayerDLinker.h"

namespace {

const char* const kNames[HARD_PLAYER_FUNC_COUNT] = {
#define HARD_PLAYER_FUNC_TEXT(name) #name,
    HARD_PLAYER_FUNC_NAMES(HARD_PLAYER_FUNC_TEXT)
#undef HARD_PLAYER_FUNC_TEXT
};

HARD_PLAYER_FUNCS g_funcs = {};

// Made on first use, so that a load from any static initialiser finds it ready.
CPlayerDLinker& Linker()
{
    // The linker gets the address of g_funcs.entries, the same table that HARD_FN reads, so both
    // must keep HARD_PLAYER_FUNC_COUNT slots.
    static CPlayerDLinker linker(COMPONENT_BOXLINK, "Boxlink", kNames, g_funcs.entries, HARD_PLAYER_FUNC_COUNT);
    return linker;
}

}  // namespace

HARD_PLAYER_FUNCS* GetHardPlayerFuncs() { return &g_funcs; }
const char* HardPlayerFuncName(int index) { return Linker().FuncName(index); }
int LoadHardPlayerFuncs(void** libraryHandle) { return Linker().LoadFuncs(libraryHandle); }
int HardPlayerLoadLib() { return Linker().Load(); }
int HardPlayerUnloadLib() { return Linker().Unload(); }
int32_t HardPlayerRefCount() { return Linker().RefCount(); }
