// The calling thread's last error: one thread-local slot while the SDK is
// started, one process-wide word before the first start and after the last stop.
#pragma once

#include <cstdint>

#include "FlkErrors.h"  // the numbers by name

// Takes the slot (first start). -1 when the system has none left.
int LastErrorSlotCreate();
// Frees the slot (last stop); later numbers go to the shared word again.
void LastErrorSlotDestroy();
bool LastErrorSlotExists();

void SetLastErrorNumber(uint32_t number);
uint32_t GetLastErrorNumber();

// The message of the calling thread's last error; the number goes to *number when given.
const char* GetErrorMsg(uint32_t* number);
const char* GetErrorMsgByCode(uint32_t number);
