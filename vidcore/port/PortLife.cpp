// Taking, freeing and asking the last error of a port.
#include "QdApi.h"
#include "port/PortCall.h"

// Hands out a port with its sound flag cleared, takes it back once its sound is off, and reads its
// last error while a CPortCall is held.
VCX_API int Vcx_GetPort(int* pPort) {
    int port = -1;
    if (!pPort || !PortTable::AllocPort(&port)) return 0;
    PortTable::SoundFlag(port).store(0);
    *pPort = port;
    return 1;
}

VCX_API int Vcx_FreePort(int nPort) {
    if (!PortTable::IsValidPort(nPort)) return 0;
    PortSoundOff(nPort);
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    return PortTable::FreePort(nPort);
}

VCX_API int Vcx_GetLastError(int nPort) {
    // Without a valid port there is no record to read.
    if (!PortTable::IsValidPort(nPort)) return VCX_ERROR_NO_PORT;
    CPortCall call(nPort);
    if (!call.Ok()) return VCX_ERROR_NO_PORT;
    return call.Info().GetLastErrorNumber();
}
