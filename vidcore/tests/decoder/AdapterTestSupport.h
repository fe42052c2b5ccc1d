// A decoder module joined to a sink that records what the adapters send, and
// the fixture files of the adapter tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/DecodedAudioInfo.h"
#include "graph/BaseModule.h"
#include "graph/Decoder.h"
#include "splitter/FrameRecords.h"

inline std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/decoder/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<int16_t> AsPcm(const uint8_t* b, size_t bytes)
{
    std::vector<int16_t> s(bytes / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

struct SentBlock {
    std::vector<uint8_t> data;
    VIDEO_PARA video{};
    DECODED_AUDIO_INFO audio{};
    std::vector<uint8_t> watermark;
};

class SinkModule;

class SinkInput : public CBaseInput {
public:
    SinkInput(SinkModule* owner, uint32_t index) : CBaseInput(index), m_pOwner(owner) {}
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    SinkModule* m_pOwner;
};

class SinkModule : public CBaseModule {
public:
    CBaseInput* GetInput(uint32_t index) override { return m_Inputs.Get(this, index); }
    CBaseOutput* GetOutput(uint32_t) override { return nullptr; }
    uint32_t Take(uint16_t type, const uint8_t* data, uint32_t length, void* info)
    {
        if (m_nRefuse > 0) {
            --m_nRefuse;
            return QD_ERR_QUEUE_FULL;
        }
        SentBlock b;
        b.data.assign(data, data + length);
        if (type == 1)
            b.audio = *static_cast<DECODED_AUDIO_INFO*>(info);
        else {
            b.video = *static_cast<VIDEO_PARA*>(info);
            if (b.video.nWatermarkFlag)
                b.watermark.assign(b.video.pWatermark, b.video.pWatermark + b.video.nWatermarkLen);
        }
        blocks.push_back(b);
        types.push_back(type);
        return QD_OK;
    }
    std::vector<SentBlock> blocks;
    std::vector<uint16_t> types;
    int m_nRefuse = 0;  // answers "full" this many times

private:
    CPinSlots<SinkInput, SinkModule> m_Inputs;
};

inline uint32_t SinkInput::InputData(const uint8_t* data, uint32_t length, void* frameInfo)
{
    return m_pOwner->Take(m_wMediaType, data, length, frameInfo);
}

class TestModuleOwner : public IModuleOwner {
public:
    TestModuleOwner() { OS_InitLock(&m_cs); }
    ~TestModuleOwner() override { OS_DeleteLock(&m_cs); }
    void* GetEngineHandle() override { return this; }
    uint32_t SetFrameInterval(uint32_t, uint32_t) override { return QD_OK; }
    OS_CRITICAL_SECTION* GetGraphLock() override { return &m_cs; }

private:
    OS_CRITICAL_SECTION m_cs;
};

// What the decode callback saw.
struct CallbackLog {
    std::vector<QD_FRAME_INFO> infos;
    std::vector<std::vector<uint8_t>> data;
    std::vector<void*> handles;
    static void Record(void* handle, QD_FRAME_INFO* info, void* user, int32_t)
    {
        CallbackLog* log = static_cast<CallbackLog*>(user);
        log->infos.push_back(*info);
        log->data.emplace_back(info->pData, info->pData + info->nLength);
        log->handles.push_back(handle);
    }
};

// A decoder module of one player with a sink behind it.
struct Chain {
    TestModuleOwner owner;
    CDecoder dec{&owner, 3};
    SinkModule sink;
    Chain() { dec.SetNextModule(&sink); }
    uint32_t Feed(uint32_t index, uint16_t codec, const uint8_t* data, uint32_t length, void* para)
    {
        CBaseInput* in = dec.GetInput(index);
        in->SetMediaType(&codec);
        return in->InputData(data, length, para);
    }
};
