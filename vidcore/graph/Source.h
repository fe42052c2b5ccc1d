// The first module of a player's chain: the objects that produce raw bytes,
// one per index, with their source buffers; its outputs carry the bytes to
// the splitter module.
#pragma once
#include <cstdint>

#include "graph/BaseModule.h"
#include "graph/GraphTypes.h"
#include "source/ISource.h"

// Holds the sources of a player, their buffers and the pins that lead to the next module. CSource
// creates the source objects through two virtual factories and owns them, while the sources call
// back to it for their buffers. Bytes leave through CSourceOutput, which forwards them to whatever
// input is connected. Opening must come before reading or seeking, which otherwise return an error
// code.
class CSource;
class CSourceBuffer;

class CSourceOutput : public CBaseOutput {
public:
    CSourceOutput(CSource* owner, uint32_t index) : CBaseOutput(index), m_pOwner(owner) {}
    uint32_t OutputData(const uint8_t* data, uint32_t length, void* frameInfo) override;

private:
    CSource* m_pOwner; // not owned
};

class CSource : public CBaseModule {
public:
    // The minimum and maximum bound a size stored before opening. The two file sizes are chosen by
    // container format and may replace a stored size when the buffer is requested.
    enum : uint32_t {
        DEFAULT_BUFFER_SIZE = 0x200000,
        MIN_BUFFER_SIZE = 51200,
        MAX_BUFFER_SIZE = 102400000,
        PS_TS_FILE_BUFFER_SIZE = 0x23400,
        MAKER_FILE_BUFFER_SIZE = 0x100000,
    };

    CSource(IModuleOwner* owner, int32_t port);
    ~CSource() override;

    CBaseInput* GetInput(uint32_t index) override;
    CBaseOutput* GetOutput(uint32_t index) override;

    uint32_t OpenFile(const char* path, uint32_t* streamCount);
    uint32_t OpenStream(QD_STREAM_DATA* header, uint32_t* streamCount);
    uint32_t ReadData(uint32_t index);
    uint32_t InputData(QD_STREAM_DATA* data, uint32_t index);
    uint32_t GetStreamInfo(STREAM_INFO* info);
    uint32_t GetPictureSize(uint32_t* width, uint32_t* height, uint32_t index);
    uint32_t SetPosition(uint32_t kind, uint32_t value);
    uint32_t GetPosition(uint32_t kind, float* value);
    uint32_t SetIndexCallback(QD_FILE_INDEX_CB cb, void* user);
    uint32_t SetBufferSize(uint32_t kind, uint32_t size, uint32_t index);
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value, uint32_t index);
    uint32_t ResetBuffer(uint32_t index);
    uint32_t AccessBuffer(SOURCE_ACCESS* access, uint32_t index);
    uint32_t Release(uint32_t index);
    uint32_t ReadDataBackward(uint32_t index);
    uint32_t BeginBackwardSegment(uint32_t* keyFrame, uint32_t index);
    uint32_t FindKeyFrame(uint32_t type, uint32_t value, QD_FRAME_POS* pos, uint32_t index);
    uint32_t GetKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos, uint32_t index);
    uint32_t GetNextKeyFramePos(uint32_t type, uint32_t value, QD_FRAME_POS* pos, uint32_t index);
    uint32_t SetReversePosition(uint32_t type, uint32_t value, uint32_t index);
    uint32_t GetRefValue(uint8_t* buffer, uint32_t* size, uint32_t index);
    uint32_t SetRefValue(const uint8_t* buffer, uint32_t size, uint32_t index);
    int HasIndex();

    // The buffer of an index, made on first use (called by the source objects).
    CSourceBuffer* GetStreamBuffer(uint32_t index);
    void ReleaseSources();
    void* GetPlayer();

    int32_t GetPort() const { return m_nPort; }
    // Gives a borrowed pointer; CSource deletes the object in ReleaseSources, after which the
    // pointer must not be used.
    ISource* GetSourceObject(uint32_t index) const { return index < MODULE_PIN_COUNT ? m_pSources[index] : nullptr; }
    uint32_t GetStoredBufferSize(uint32_t index) const { return index < MODULE_PIN_COUNT ? m_nBufferSize[index] : 0; }

protected:
    // The workers this module makes; null when they cannot be had.
    virtual ISource* NewFileSource(uint32_t index);
    // A derived class can replace the sources, but what it returns must come from new, since
    // ReleaseSources deletes it.
    virtual ISource* NewStreamSource(uint32_t index);

private:
    // Does no range check, so callers must test the index first or pass a constant 0.
    ISource* Object(uint32_t index) const { return m_pSources[index]; }
    void ResetFields();

    int32_t m_nPort;
    // The size to use when a buffer is created; changing the field alone does not resize an
    // existing buffer.
    uint32_t m_nBufferSize[MODULE_PIN_COUNT];
    void* m_pIndexUser = nullptr;
    QD_FILE_INDEX_CB m_pfnIndex = nullptr;
    IModuleOwner* m_pOwner;
    ISource* m_pSources[MODULE_PIN_COUNT] = {};
    CPinSlots<CSourceOutput, CSource> m_Outputs;
    // Owned here and not by the sources, which receive the pointer from GetStreamBuffer and must
    // not delete it.
    CSourceBuffer* m_pBuffers[MODULE_PIN_COUNT] = {};
};
