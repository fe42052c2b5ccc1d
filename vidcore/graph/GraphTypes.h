// Types the modules of a player's graph share: windows, callbacks, the owner.
#pragma once
#include <cstdint>

#include "QdRecords.h"
#include "os/OsLock.h"

// A video display's report of its frame interval (ms) for a stream index.
typedef uint32_t (*FRAME_INTERVAL_CB)(void* user, uint32_t interval, uint32_t index);

// What the modules need of the player that owns them.
class IModuleOwner {
public:
    virtual ~IModuleOwner() = default;
    // The engine handle handed to callbacks.
    virtual void* GetEngineHandle() = 0;
    virtual uint32_t SetFrameInterval(uint32_t interval, uint32_t index) = 0;
    // The player's graph lock, lent to the video display.
    virtual OS_CRITICAL_SECTION* GetGraphLock() = 0;
};

enum : uint32_t { MODULE_PIN_COUNT = 8 };
