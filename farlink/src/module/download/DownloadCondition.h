// The five download types: the device command of each and the body made from
// the caller's condition record.
#pragma once

#include <cstddef>
#include <cstdint>

const uint32_t kDownloadTypeCount = 5;
const uint32_t kDownloadBodyRoom = 72;

// The command of a type 0..4; 0 for any other type.
uint32_t DownloadCommand(uint32_t type);

// The body for type and condition into out (room kDownloadBodyRoom); its
// length, or -1 with last error 17 (wrong condition length) or 6 (a type-0
// record whose size word is not 44). Types without a condition, and types
// outside 0..4, have an empty body.
int BuildDownloadRequest(uint32_t type, const void* condition, uint32_t conditionLength, uint8_t* out);

// The 72-byte record of type 3: its first two 32-bit words in network order,
// then 64 zero bytes.
void ConvertVcaCfg72b(uint8_t* wire72, const uint8_t* api72);
