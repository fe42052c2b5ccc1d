// The process-wide audio input of the SDK's own wave path: one owner at a
// time, a talk session (its index, 0..511) or the broadcast capture (512).
// Talks and broadcasts over Intervox do not take it.
#pragma once

#include <cstdint>

constexpr int32_t kAudioInBroadcastOwner = 512;

// 0 when the input was free and now belongs to owner; -1 with last error 69
// when it is held (by anyone, the same owner included).
int EnterAudioIn(int32_t owner);
// 0 when owner held the input and it is free again; -1 with last error 12
// when it was free, 69 when another owner holds it.
int LeaveAudioIn(int32_t owner);
