// The 220-byte record of upload command 0x116146, application form (host
// order) to wire form (network order, versioned head). Set direction only.
#pragma once

#include <cstdint>

const uint32_t kCfg0x116146Size = 220;

// direction 0 writes the 220-byte wire form; 0, or -1 with last error 17 for a
// null buffer, an application size word other than 220 or another direction.
// recordVersion is taken for the common converter form; the record has only
// the base level, so the wire version byte is always 0.
int ConvertCfg0x116146(uint8_t* wire, const uint8_t* api, int direction, uint8_t recordVersion);
