// The long-configuration engine (module 19): starts, reads, sends and closes
// exchanges by handle, each call on a session under its slot lock.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/ModuleTable.h"
#include "module/longcfg/LongCfgSession.h"
#include "module/longcfg/LongCfgTypes.h"

// The abstract face of the engine. Each operation except the starts names its session by the
// handle a start wrote out, and the int results use -1 for failure with the reason in the last
// error.
class CLongCfgInterface {
public:
    virtual ~CLongCfgInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartRemoteConfig(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                  LONGCFG_DATA_CALLBACK callback, void* userData, int32_t* handle) = 0;
    // Serves the commands whose processors put records in the ring; the callback commands deliver
    // theirs through the callback instead.
    virtual int GetNextRemoteConfig(int32_t handle, void* buffer, uint32_t length, int32_t* code) = 0;
    virtual int CloseLongCfg(int32_t handle) = 0;
    virtual int GetRemoteConfigState(int32_t handle, uint32_t* state) = 0;
    virtual int SendRemoteConfig(int32_t handle, uint32_t type, const void* buffer, uint32_t length) = 0;
    virtual int StartStateLongCfg(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                  LONGCFG_STATE_CALLBACK callback, void* userData, int32_t* handle) = 0;
    virtual int StartHandleLongCfg(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                   LONGCFG_HANDLE_CALLBACK callback, void* userData, int32_t* handle) = 0;
    // Hands an already connected socket to the session behind the handle; a failed attach ends
    // that session.
    virtual int Start3GLongCfg(int32_t user, int32_t handle, int32_t socket) = 0;
};

// Module id and number of slots come from ModuleParams::LongCfg. The engine code calls this base
// through static functions, so the sessions belong to the module and not to an engine object.
typedef CBaseModule<CLongCfgSession, ModuleParams::LongCfg.id, CLongCfgSession, ModuleParams::LongCfg.cap>
    CLongCfgModule;

// Adds no data members of its own, so one shared instance is enough for all callers.
class CLongCfgEngine : public CLongCfgInterface, public CLongCfgModule {
public:
    int Init() override;
    int Fini() override;
    int StartRemoteConfig(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                          LONGCFG_DATA_CALLBACK callback, void* userData, int32_t* handle) override;
    int GetNextRemoteConfig(int32_t handle, void* buffer, uint32_t length, int32_t* code) override;
    int CloseLongCfg(int32_t handle) override;
    int GetRemoteConfigState(int32_t handle, uint32_t* state) override;
    int SendRemoteConfig(int32_t handle, uint32_t type, const void* buffer, uint32_t length) override;
    int StartStateLongCfg(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                          LONGCFG_STATE_CALLBACK callback, void* userData, int32_t* handle) override;
    int StartHandleLongCfg(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                           LONGCFG_HANDLE_CALLBACK callback, void* userData, int32_t* handle) override;
    int Start3GLongCfg(int32_t user, int32_t handle, int32_t socket) override;
    // The GPS search reports through the typed callback only.
    int StartGpsInfoConfig(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                           LONGCFG_HANDLE_CALLBACK callback, void* userData, int32_t* handle)
    {
        // StartHandleLongCfg leaves the data callback null, which fits ProcessVehicleGps: it
        // accepts a session with exactly one of the two callbacks. The command itself is not
        // checked here.
        return StartHandleLongCfg(user, command, cond, condLen, callback, userData, handle);
    }
};

CLongCfgEngine* GetLongCfgEngineInstance();
// Runs from a static object when the library loads, before GetLongCfgEngineInstance is needed.
void InitLongCfgModule();
// Ends the sessions of one user without needing their handles.
int ForceCloseLongCfgSessions(int32_t user);
