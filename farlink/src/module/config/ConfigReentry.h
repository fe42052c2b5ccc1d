// The library's own exports that the older-device roads call again with older
// commands. The exports register their functions when the library loads; while
// an entry is missing, a road that needs it fails with error 23.
#pragma once

#include <cstdint>

struct ConfigReentry {
    int32_t (*GetDVRConfig)(int32_t userId, uint32_t command, int32_t channel, void* out, uint32_t outSize,
                            uint32_t* returned);
    int32_t (*SetDVRConfig)(int32_t userId, uint32_t command, int32_t channel, void* in, uint32_t inSize);
    int32_t (*GetDeviceConfig)(int32_t userId, uint32_t command, uint32_t count, void* cond, uint32_t condSize,
                               void* statusList, void* out, uint32_t outSize);
    int32_t (*SetDeviceConfig)(int32_t userId, uint32_t command, uint32_t count, void* cond, uint32_t condSize,
                               void* statusList, void* in, uint32_t inSize);
    int32_t (*GetDeviceAbility)(int32_t userId, uint32_t abilityType, char* in, uint32_t inLen, char* out,
                                uint32_t outLen);
    int32_t (*GetPTZCruise)(int32_t userId, int32_t channel, int32_t route, void* cruise);
    int32_t (*GetDVRWorkState_V30)(int32_t userId, void* workState);
    int32_t (*MatrixGetDeviceStatus_V41)(int32_t userId, void* status);
    int32_t (*MatrixSetRemotePlay)(int32_t userId, uint32_t decChannel, void* play);
    int32_t (*MatrixSceneControl)(int32_t userId, uint32_t sceneNum, uint32_t command, uint32_t mode);
    uint32_t (*GetLastError)();
};

// Replaces the registered set (a copy is kept); nullptr clears it.
void RegisterConfigReentry(const ConfigReentry* entries);
// The registered set; never null, entries may be.
const ConfigReentry& GetConfigReentry();
