// The records of locking recorded files by time, between their API and wire
// forms: the condition for a channel (76 bytes), the condition for a stream
// (144 bytes) and the locked time range the device answers (72 bytes).
// Direction 0: API to wire; 1: wire to API. The target is zeroed first and its
// size word written (network order on the wire, host order in the API).
#pragma once

#include <cstdint>

const uint32_t kLockByTimeCondLength = 76;
const uint32_t kLockStreamByTimeCondLength = 144;
const uint32_t kLockTimeRangeLength = 72;

// Each gives 0, or -1 with last error 17 for a null record.
int ConvertLockFileByTimeCond(uint8_t* wire, uint8_t* api, int direction);
int ConvertLockStreamFileByTimeCond(uint8_t* wire, uint8_t* api, int direction);
int ConvertLockFileTimeRange(uint8_t* wire, uint8_t* api, int direction);
