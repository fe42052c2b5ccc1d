/*
 * Keeps the last error number per thread when a thread-local slot exists, and in one shared word
 * otherwise. Each set or get loads the slot index once and uses that copy throughout, so a change
 * in between cannot mix the two stores.
 */
#include "base/globalcontrol/LastError.h"

#include <atomic>
#include <cstdint>

#include "base/globalcontrol/ErrorMsgTable.h"
#include "xrt/XrtBase.h"

namespace {

// The slot index is read by every thread while start and stop change it.
std::atomic<int32_t> g_slot{-1};
// Shared by all threads while no slot exists.
std::atomic<uint32_t> g_fallback{0};

}  // namespace

int LastErrorSlotCreate()
{
    int32_t index = XRT_ThreadTls_Create();
    if (index < 0) {
        return -1;
    }
    g_slot.store(index);
    return 0;
}

void LastErrorSlotDestroy()
{
    // The exchange takes the index out in one step, so two callers cannot both destroy the same
    // slot.
    int32_t index = g_slot.exchange(-1);
    if (index >= 0) {
        XRT_ThreadTls_Destroy(index);
    }
}

bool LastErrorSlotExists()
{
    return g_slot.load() >= 0;
}

void SetLastErrorNumber(uint32_t number)
{
    int32_t index = g_slot.load();
    if (index >= 0) {
        // The number itself is stored as the pointer value, so no memory has to be freed.
        XRT_ThreadTls_SetValue(index, reinterpret_cast<void*>(static_cast<uintptr_t>(number)));
        return;
    }
    g_fallback.store(number);
}

uint32_t GetLastErrorNumber()
{
    int32_t index = g_slot.load();
    if (index >= 0) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(XRT_ThreadTls_GetValue(index)));
    }
    return g_fallback.load();
}

const char* GetErrorMsg(uint32_t* number)
{
    uint32_t n = GetLastErrorNumber();
    if (number != nullptr) {
        *number = n;
    }
    return ErrorMsgTable(n);
}

const char* GetErrorMsgByCode(uint32_t number)
{
    return ErrorMsgTable(number);
}
