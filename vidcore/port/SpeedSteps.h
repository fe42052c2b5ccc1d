// The speed ladders of Vcx_Fast and Vcx_Slow: 1/16 .. 1 .. 16 times normal,
// as the codes -16, -8, -4, -2, 1, 2, 4, 8, 16. False past either end or for
// a code off the ladder.
#pragma once

bool FastSpeedStep(int current, int* next);
bool SlowSpeedStep(int current, int* next);
