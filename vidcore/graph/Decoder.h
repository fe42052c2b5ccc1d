// The third module of a player's chain: one decoder adapter per input pin,
// made from the pin's codec code, and the per-pin settings that survive a
// replacement of the adapter.
#pragma once
#include <cstdint>
#include <mutex>

#include "decoder/IDecoder.h"
#include "graph/BaseModule.h"
#include "graph/GraphTypes.h"

class CDecoder;

class CDecoderInput : public CBaseInput {
public:
    CDecoderInput(CDecoder* owner, uint32_t index) : CBaseInput(index), m_pOwner(owner) {}
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    CDecoder* m_pOwner; // not owned
};

class CDecoderOutput : public CBaseOutput {
public:
    CDecoderOutput(CDecoder* owner, uint32_t index) : CBaseOutput(index), m_pOwner(owner) {}
    // A null data pointer is passed on.
    uint32_t OutputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    CDecoder* m_pOwner; // not owned
};

// The flags word after applying a decode type 0..14 to it; false for another type.
bool ApplyDecodeType(uint32_t decodeType, uint32_t* flags);

class CDecoder : public CBaseModule {
public:
    CDecoder(IModuleOwner* owner, int32_t port);
    ~CDecoder() override;

    CBaseInput* GetInput(uint32_t index) override;
    CBaseOutput* GetOutput(uint32_t index) override;

    // The adapter of a pin for a codec, made or replaced as needed.
    IDecoder* GetDecoder(uint32_t codec, uint32_t index);
    uint32_t SetDecodeType(uint32_t decodeType, uint32_t index);
    uint32_t RegisterDecodeCB(QD_DECODE_CB cb, void* user, uint32_t index);
    uint32_t ResetBuffer(uint32_t index);
    uint32_t DecodeFrame(DECODE_INPUT* in, DECODE_OUTPUT* out, uint32_t index);
    uint32_t ParsePrivateData(DECODE_INPUT* in, uint32_t index);
    uint32_t GetPrivateData(PRIVATE_OUTPUT* out, uint32_t index);
    uint32_t Resume(uint32_t index);
    // The input has ended: the adapter hands on the pictures it holds back.
    uint32_t Drain(uint32_t index);
    uint32_t DrainFrame(DECODE_OUTPUT* out, uint32_t index);
    uint32_t Close(uint32_t index);
    uint32_t SetOutputLimit(uint32_t kind, uint32_t timeStamp, uint32_t offset, uint32_t index);
    uint32_t SetPostProcess(uint32_t kind, uint32_t value, uint32_t index);
    uint32_t GetPostProcess(uint32_t kind, uint32_t* value, uint32_t index);
    uint32_t ReleaseDecoders();
    // Sets a pin up as the same pin of another module: its codec, decode
    // type and options, without its callback. False when that pin has no
    // adapter or this one cannot be made.
    bool TakeSettings(CDecoder* from, uint32_t index);
    // The codec of a pin's adapter; 0 without one.
    uint32_t GetCodec(uint32_t index);
    void* GetPlayer();

    int32_t GetPort() const { return m_nPort; }
    uint32_t GetFlags(uint32_t index) const { return index < MODULE_PIN_COUNT ? m_nFlags[index] : 0; }
    IDecoder* GetAdapter(uint32_t index) const { return index < MODULE_PIN_COUNT ? m_pAdapters[index] : nullptr; }

protected:
    // The adapters this module makes; null when they cannot be had.
    virtual IDecoder* NewVideoAdapter(uint32_t index, uint32_t codec);
    virtual IDecoder* NewAudioAdapter(uint32_t index, uint32_t codec);
    virtual IDecoder* NewPrivateAdapter(uint32_t index);

private:
    void ResetPin(uint32_t index);

    int32_t m_nPort;
    uint32_t m_nCodec[MODULE_PIN_COUNT] = {};
    uint32_t m_nFlags[MODULE_PIN_COUNT] = {};
    IModuleOwner* m_pOwner;
    CPinSlots<CDecoderInput, CDecoder> m_Inputs;
    CPinSlots<CDecoderOutput, CDecoder> m_Outputs;
    IDecoder* m_pAdapters[MODULE_PIN_COUNT] = {};
    // Guards the adapter slots and stored settings between the decode thread,
    // which makes adapters, and the caller's settings that reach them.
    std::recursive_mutex m_mxAdapters;
    void* m_pDecodeUser[MODULE_PIN_COUNT] = {};
    QD_DECODE_CB m_pfnDecode[MODULE_PIN_COUNT] = {};
    uint32_t m_nOption0Set[MODULE_PIN_COUNT] = {};
    uint32_t m_nOption1Set[MODULE_PIN_COUNT] = {};
    uint32_t m_nOption0[MODULE_PIN_COUNT] = {};
    uint32_t m_nOption1[MODULE_PIN_COUNT] = {};
};
