#include "graph/BaseModule.h"

#include "graph/ErrorCodes.h"

uint32_t CBaseModule::ConnectOutput(CBaseOutput* output)
{
    if (!m_pNext || !output)
        return QD_ERR_STATE;
    CBaseInput* input = m_pNext->GetInput(output->GetIndex());
    if (!input)
        return QD_ERR_NO_MEMORY;
    output->Connect(input);
    uint16_t type = 0;
    output->GetMediaType(&type);
    input->SetMediaType(&type);
    return QD_OK;
}

uint32_t CBaseModule::CreateOutput(uint32_t index, const uint16_t* mediaType)
{
    CBaseOutput* output = GetOutput(index);
    if (!output)
        return QD_ERR_STATE;
    output->SetMediaType(mediaType);
    return ConnectOutput(output);
}

uint32_t CBaseModule::OutputData(uint32_t index, const uint8_t* data, uint32_t length, void* frameInfo)
{
    CBaseOutput* output = GetOutput(index);
    if (!output)
        return QD_ERR_STATE;
    return output->OutputData(data, length, frameInfo);
}

IModule* CBaseModule::SetNextModule(IModule* next)
{
    m_pNext = next;
    return this;
}
