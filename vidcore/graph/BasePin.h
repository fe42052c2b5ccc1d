// Pins: a module's numbered places through which frames pass, output n of one
// module to input n of the next.
#pragma once
#include <cstdint>

class CBasePin {
public:
    explicit CBasePin(uint32_t index) : m_nIndex(index) {}
    virtual ~CBasePin() { m_wMediaType = 0; }
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;

    virtual void SetMediaType(const uint16_t* type)
    {
        if (type)
            m_wMediaType = *type;
    }
    virtual void GetMediaType(uint16_t* type)
    {
        if (type)
            *type = m_wMediaType;
    }
    virtual uint32_t GetIndex() { return m_nIndex; }

protected:
    uint32_t m_nIndex;
    uint16_t m_wMediaType = 0;
};

class CBaseInput : public CBasePin {
public:
    using CBasePin::CBasePin;
    virtual uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) = 0;
};

class CBaseOutput : public CBasePin {
public:
    using CBasePin::CBasePin;
    ~CBaseOutput() override { m_pConnected = nullptr; }
    virtual void Connect(CBaseInput* input) { m_pConnected = input; }
    virtual uint32_t OutputData(const uint8_t* data, uint32_t length, void* frameInfo) = 0;
    CBaseInput* GetConnected() const { return m_pConnected; }

protected:
    CBaseInput* m_pConnected = nullptr; // not owned
};
