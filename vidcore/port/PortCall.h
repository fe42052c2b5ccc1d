// The frame every port call runs in: port check, port lock, engine handle,
// and the engine result passed through the port's last error.
#pragma once
#include <cstdint>

#include "port/PortTable.h"

class CPortCall {
public:
    explicit CPortCall(int port) : m_nPort(port), m_lock(port) {
        if (m_lock.Held()) m_hHandle = PortTable::GetHandle(port);
    }

    // False for a port out of range, being torn down, or without a handle:
    // the call then returns its failure value and records nothing.
    bool Ok() const { return m_hHandle != nullptr; }
    void* Handle() const { return m_hHandle; }
    int Port() const { return m_nPort; }
    CPortInfo& Info() const { return PortTable::Info(m_nPort); }

    // 1 for success; otherwise records the code and gives 0.
    int Result(uint32_t code) const { return PortTable::SetLastError(m_nPort, code); }

private:
    int m_nPort;
    CPortLock m_lock;
    void* m_hHandle = nullptr;
};

// The engine's decoder pins of a port's streams.
enum : uint32_t { PORT_PIN_VIDEO = 0, PORT_PIN_AUDIO = 1 };

// A port function that is one engine call on the port's handle: the common
// frame around fn(handle), 1/0.
template <typename Fn>
int PortSimpleCall(int port, Fn fn) {
    CPortCall call(port);
    if (!call.Ok()) return 0;
    return call.Result(fn(call.Handle()));
}

// Switches a port's sound off the way stop, close and free do: the exclusive
// sound when the port holds it, else its shared sound.
void PortSoundOff(int port);
