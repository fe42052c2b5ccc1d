// The modules' clean-up registry: each module registers its close-by-user
// function at load, and the last stop runs them all. Nothing is unregistered.
#pragma once

#include <cstdint>

typedef int (*CLOSE_UID_LINK_FN)(int32_t userId);  // -1 = every user
typedef int (*FINI_FN)();

const uint32_t kModuleCount = 29;

int RegisterFuncCloseUIDLink(uint32_t moduleId, CLOSE_UID_LINK_FN fn);
int RegisterExtraFiniFunc(uint32_t reserved, FINI_FN fn);
int RegisterUserCtrlFini(FINI_FN fn);

int32_t IncModuleRef(uint32_t moduleId);
int32_t DecModuleRef(uint32_t moduleId);
int32_t GetModuleRef(uint32_t moduleId);
int32_t IncExtraModuleRef();
int32_t DecExtraModuleRef();
int32_t GetExtraModuleRef();

// Each registered module with a use count above zero closes the user's sessions.
void CallRigisteredFuncCloseUIDLink(int32_t userId);
void CallExtraFini();
// The extra clean-up, the user table's, then every module for every user.
void CallAllRegisteredFini();
