// The module interface of a player's graph and the pins that join modules.
#pragma once
#include <cstdint>

class CBaseInput;
class CBaseOutput;

class IModule {
public:
    virtual ~IModule() = default;
    virtual CBaseInput* GetInput(uint32_t index) = 0;
    virtual CBaseOutput* GetOutput(uint32_t index) = 0;
    virtual uint32_t ConnectOutput(CBaseOutput* output) = 0;
    virtual uint32_t CreateOutput(uint32_t index, const uint16_t* mediaType) = 0;
    // frameInfo is the sender's record, valid only during the call.
    virtual uint32_t OutputData(uint32_t index, const uint8_t* data, uint32_t length, void* frameInfo) = 0;
    virtual IModule* SetNextModule(IModule* next) = 0;
};
