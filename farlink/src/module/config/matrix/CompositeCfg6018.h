// The form adapter between the caller's 1020-byte composite record and the
// 304-byte record of device commands 6017/6018 (both host order).
#pragma once

#include <cstdint>

constexpr uint32_t kComposite1020Size = 1020, kComposite304Size = 304;

// direction 0: 1020 -> 304; direction 1: 304 -> 1020. The source's size word
// must be its size (else 17); the target is cleared and sized first.
int ConvertCompositeCfg6018Form(uint8_t* rec1020, uint8_t* rec304, int direction);
