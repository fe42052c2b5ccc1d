// The frame of a port function this engine does not support, or does not
// support yet: port check, port lock, engine handle, "not supported" recorded,
// the function's failure value in every case.
#pragma once

int PortNotSupported(int port, int failure);
float PortNotSupported(int port, float failure);
// The same without the port lock, for the two functions that never took it.
int PortNotSupportedUnlocked(int port, int failure);
