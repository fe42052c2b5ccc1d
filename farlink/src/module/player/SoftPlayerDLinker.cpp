/*
 * Binds Vidcore through one linker made on first use: it looks up the names below, stores the
 * addresses in the shared table that players read, and counts the load references.
 */
#include "module/player/SoftPlayerDLinker.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "module/player/PlayerDLinker.h"

namespace {

// Expands the same macro as the enum, so a name and its SPF_ index cannot drift apart.
const char* const kNames[SOFT_PLAYER_FUNC_COUNT] = {
#define SOFT_PLAYER_FUNC_TEXT(name) #name,
    SOFT_PLAYER_FUNC_NAMES(SOFT_PLAYER_FUNC_TEXT)
#undef SOFT_PLAYER_FUNC_TEXT
};

SOFT_PLAYER_FUNCS g_funcs = {};

// Made on first use, so that a load from any static initialiser finds it ready.
CPlayerDLinker& Linker()
{
    static CPlayerDLinker linker(COMPONENT_VIDCORE, "Vidcore", kNames, g_funcs.entries, SOFT_PLAYER_FUNC_COUNT);
    return linker;
}

}  // namespace

SOFT_PLAYER_FUNCS* GetSoftPlayerFuncs() { return &g_funcs; }
const char* SoftPlayerFuncName(int index) { return Linker().FuncName(index); }
int LoadSoftPlayerFuncs(void** libraryHandle) { return Linker().LoadFuncs(libraryHandle); }
int SoftPlayerLoadLib() { return Linker().Load(); }
int SoftPlayerUnloadLib() { return Linker().Unload(); }
int32_t SoftPlayerRefCount() { return Linker().RefCount(); }
