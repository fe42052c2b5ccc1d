// Types the modules of a player's graph share: windows, callbacks, the owner.
#pragma once
#include <cstdint>

#include "handle/QdRecords.h"
#include "os/OsLock.h"

// An X11 window id; 0 means no window.
typedef uintptr_t HWND;

// Callbacks the modules only store and hand on to their workers; the worker
// that calls one knows its real signature.
typedef void (*QD_CALLBACK)(void);

// Decode callback: (engine handle, frame information valid during the call,
// user value, pin index).
typedef void (*QD_DECODE_CB)(void* handle, QD_FRAME_INFO* info, void* user, int32_t index);
// File-index callback: (engine handle, 0 or 0x80000002, user value).
typedef void (*QD_FILE_INDEX_CB)(void* handle, uint32_t result, void* user);
// Encryption-type callback: (engine handle, types, user value, 0).
typedef void (*QD_ENCRYPT_TYPE_CB)(void* handle, QD_ENCRYPT_INFO* info, void* user, int32_t zero);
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
