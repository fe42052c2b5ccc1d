// The second module of a player's chain: one splitter per input, chosen by the
// input's system format, and the splitter settings that a new splitter gets.
#pragma once
#include <cstdint>
#include <mutex>

#include "graph/BaseModule.h"
#include "graph/GraphTypes.h"
#include "splitter/ISplitter.h"

class CSplitter;

class CSplitterInput : public CBaseInput {
public:
    CSplitterInput(CSplitter* owner, uint32_t index) : CBaseInput(index), m_pOwner(owner) {}
    // frameInfo is the sender's count of bytes left (uint32_t).
    uint32_t InputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    CSplitter* m_pOwner; // not owned
};

class CSplitterOutput : public CBaseOutput {
public:
    CSplitterOutput(CSplitter* owner, uint32_t index) : CBaseOutput(index), m_pOwner(owner) {}
    uint32_t OutputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    CSplitter* m_pOwner; // not owned
};

class CSplitter : public CBaseModule {
public:
    enum : uint32_t { MAX_KEY_BITS = 256 };
    // Bits of the skip flags word, one per skip type.
    enum : uint32_t { SKIP_BIT_VIDEO = 0x1, SKIP_BIT_AUDIO = 0x2, SKIP_BIT_PRIVATE = 0x4, SKIP_BIT_RESYNC = 0x8 };

    CSplitter(IModuleOwner* owner, int32_t port);
    ~CSplitter() override;

    CBaseInput* GetInput(uint32_t index) override;
    CBaseOutput* GetOutput(uint32_t index) override;

    uint32_t SetFlag(uint32_t type, uint32_t value);
    uint32_t Reset();
    uint32_t SetDecryptKey(uint32_t type, uint32_t bits, const uint8_t* key, uint32_t index);
    // The splitter of an index for a system format, made or replaced as needed.
    ISplitter* CreateSplitter(uint32_t format, uint32_t index);
    uint32_t SplitFrame(SPLIT_INPUT* in, SPLIT_OUTPUT* out, uint32_t index);
    uint32_t Release(uint32_t index);
    uint32_t RestartTimeBase();
    uint32_t SetNextFrameNumber(uint32_t number);
    uint32_t ProcessStream();
    uint32_t RegisterWatermarkCB(QD_CALLBACK cb, void* user, uint32_t index);
    uint32_t RegisterEncryptTypeCB(uint32_t mode, QD_ENCRYPT_TYPE_CB cb, void* user, uint32_t index);
    uint32_t FlushFrame();
    uint32_t Split();
    uint32_t OutputFrame();
    uint32_t GetDataNodeCount(int32_t* filled, int32_t* free);
    uint32_t SetPreRecord(uint32_t flag, const STREAM_INFO* info);
    uint32_t RegisterPreRecordCB(QD_CALLBACK cb, void* user, uint32_t index, uint32_t startTime);
    void ReleaseSplitters();
    void* GetPlayer();

    int32_t GetPort() const { return m_nPort; }
    uint32_t GetSkipFlags() const { return m_nSkipFlags; }
    ISplitter* GetSplitterObject(uint32_t index) const { return index < MODULE_PIN_COUNT ? m_pSplitters[index] : nullptr; }

protected:
    // The splitter for a system format 1..4; null when it cannot be had.
    virtual ISplitter* NewSplitter(uint32_t format, uint32_t index);

private:
    ISplitter* First() const;
    void ResetFields();

    uint32_t m_nSkipFlags = 0;
    uint32_t m_nKeyStored = 0;
    uint32_t m_nKeyType = 0;
    uint32_t m_nKeyBits = 0;
    uint8_t m_byKey[MAX_KEY_BITS] = {};
    int32_t m_nPort;
    IModuleOwner* m_pOwner;
    ISplitter* m_pSplitters[MODULE_PIN_COUNT] = {};
    // Guards the worker slots between the decode thread, which makes and
    // replaces workers, and the caller's settings that reach them.
    std::recursive_mutex m_mxWorkers;
    uint32_t m_nFormat[MODULE_PIN_COUNT] = {};
    CPinSlots<CSplitterInput, CSplitter> m_Inputs;
    CPinSlots<CSplitterOutput, CSplitter> m_Outputs;
    QD_CALLBACK m_pfnWatermark[MODULE_PIN_COUNT] = {};
    void* m_pWatermarkUser[MODULE_PIN_COUNT] = {};
    QD_ENCRYPT_TYPE_CB m_pfnEncrypt[MODULE_PIN_COUNT] = {};
    void* m_pEncryptUser[MODULE_PIN_COUNT] = {};
    uint32_t m_nEncryptMode[MODULE_PIN_COUNT] = {};
    QD_CALLBACK m_pfnPreRecord[MODULE_PIN_COUNT] = {};
    void* m_pPreRecordUser[MODULE_PIN_COUNT] = {};
    uint32_t m_nPreRecord[MODULE_PIN_COUNT] = {};
    STREAM_INFO m_stPreRecordInfo[MODULE_PIN_COUNT] = {};
};
