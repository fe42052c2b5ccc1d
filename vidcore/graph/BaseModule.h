// What all four module classes share: connecting outputs and passing frames.
#pragma once
#include <new>

#include "graph/BasePin.h"
#include "graph/IModule.h"

class CBaseModule : public IModule {
public:
    uint32_t ConnectOutput(CBaseOutput* output) override;
    uint32_t CreateOutput(uint32_t index, const uint16_t* mediaType) override;
    uint32_t OutputData(uint32_t index, const uint8_t* data, uint32_t length, void* frameInfo) override;
    IModule* SetNextModule(IModule* next) override;

    IModule* GetNextModule() const { return m_pNext; }

protected:
    IModule* m_pNext = nullptr; // not owned
};

// A module's place for pins of one kind: made on first request, kept until
// the module's release deletes them all.
template <class Pin, class Owner, unsigned N = 8>
class CPinSlots {
public:
    ~CPinSlots() { Clear(); }
    Pin* Get(Owner* owner, uint32_t index)
    {
        if (index >= N)
            return nullptr;
        if (!m_pPins[index])
            m_pPins[index] = new (std::nothrow) Pin(owner, index);
        return m_pPins[index];
    }
    Pin* Peek(uint32_t index) const { return index < N ? m_pPins[index] : nullptr; }
    void Clear()
    {
        for (auto& p : m_pPins) {
            delete p;
            p = nullptr;
        }
    }

private:
    Pin* m_pPins[N] = {};
};
