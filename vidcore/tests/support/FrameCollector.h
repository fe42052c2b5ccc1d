// A module to put behind a splitter module in tests: it keeps every frame it
// gets with a copy of its parameter record, and can answer "queue full".
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "graph/BaseModule.h"
#include "splitter/FrameRecords.h"

namespace gs {

struct CollectedFrame {
    uint32_t index = 0;        // 0 video, 1 audio, 2 private
    uint16_t mediaType = 0;    // the pin's media type (codec)
    std::vector<uint8_t> data;
    VIDEO_FRAME_INFO video{};
    AUDIO_PARA audio{};
    PRIVATE_PARA priv{};
};

class CFrameCollector;

class CCollectorInput : public CBaseInput {
public:
    CCollectorInput(CFrameCollector* owner, uint32_t index) : CBaseInput(index), m_pOwner(owner) {}
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    CFrameCollector* m_pOwner;
};

class CFrameCollector : public CBaseModule {
public:
    CBaseInput* GetInput(uint32_t index) override { return m_Inputs.Get(this, index); }
    CBaseOutput* GetOutput(uint32_t) override { return nullptr; }

    std::vector<CollectedFrame> frames;
    // When nonzero, every n-th frame is answered with the "now full" code.
    uint32_t fullEvery = 0;
    uint32_t received = 0;

    std::vector<const CollectedFrame*> Of(uint32_t index) const
    {
        std::vector<const CollectedFrame*> v;
        for (const CollectedFrame& f : frames)
            if (f.index == index)
                v.push_back(&f);
        return v;
    }

private:
    CPinSlots<CCollectorInput, CFrameCollector> m_Inputs;
};

inline uint32_t CCollectorInput::InputData(const uint8_t* data, uint32_t length, void* info)
{
    CollectedFrame f;
    f.index = m_nIndex;
    f.mediaType = m_wMediaType;
    f.data.assign(data, data + length);
    if (info) {
        if (m_nIndex == 0)
            std::memcpy(&f.video, info, sizeof(f.video));
        else if (m_nIndex == 1)
            std::memcpy(&f.audio, info, sizeof(f.audio));
        else
            std::memcpy(&f.priv, info, sizeof(f.priv));
    }
    m_pOwner->frames.push_back(f);
    ++m_pOwner->received;
    if (m_pOwner->fullEvery && m_pOwner->received % m_pOwner->fullEvery == 0)
        return m_nIndex == 0 ? 0x8000000e : m_nIndex == 1 ? 0x8000000f : 0x80000011;
    return 0;
}

} // namespace gs
