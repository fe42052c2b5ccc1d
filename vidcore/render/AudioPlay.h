// The sound output of one stream index: queues decoded PCM blocks, opens the
// sound device on the first block with its format and hands blocks to
// Soundout when the player's clock asks for them.
#pragma once
#include <atomic>
#include <cstdint>

#include "os/OsLock.h"
#include "render/IRenderer.h"

class CDataNodeList;
class CRenderer;
struct DECODED_AUDIO_INFO;

class CAudioPlay : public IRenderer {
public:
    enum { QUEUE_NODES = 15 };

    CAudioPlay(CRenderer* owner, uint32_t index, HWND engine2Window, int32_t port);
    ~CAudioPlay() override;

    uint32_t SetBufferValue(uint32_t kind, uint32_t value) override;
    uint32_t GetBufferValue(uint32_t kind, uint32_t* value) override;
    uint32_t ResetBuffer(uint32_t kind) override;
    uint32_t RenderData(uint32_t index) override;
    // para: the block's DECODED_AUDIO_INFO.
    uint32_t InputData(const uint8_t* data, uint32_t length, void* para) override;
    uint32_t SetVolume(uint16_t volume) override;
    uint32_t AdjustWaveAudio(int32_t value) override;
    uint32_t GetVolume(uint16_t* volume) override;
    uint32_t PauseSound(int32_t flag) override;
    uint32_t ResetHoldFrame() override { return 0; }
    uint32_t Reset() override;
    int HasFrame() override { return 0; }
    uint32_t SetReversePlay(int32_t) override { return 0; }
    uint32_t Flush() override;
    uint32_t DropFrame() override;
    uint32_t GetQueueCounts(int32_t* queued, int32_t* free) override;
    int NeedsRender() override { return 1; }
    uint32_t GetNextFrameTime(uint32_t* time) override;
    uint32_t SetDisplayMode(int32_t mode) override;
    uint32_t SetAudioEngine(int32_t engine) override;
    uint32_t RestartSound() override;

private:
    uint32_t OpenDevice(const DECODED_AUDIO_INFO& info);
    void CloseDevice();
    // Offers the oldest block to Soundout; true when it was taken (or there
    // was no device to take it, in which case it is dropped).
    bool PlayOldest(bool* offered);

    int32_t m_nPort;
    uint16_t m_wVolume = 0x7FFF;
    int32_t m_nWaveAdjust = 0;
    // Set without the lock.
    std::atomic<int32_t> m_nQueueNodes{QUEUE_NODES};
    std::atomic<int32_t> m_bPlayOnInput{0};
    int32_t m_bOpenBeforeNextBlock = 1;
    int32_t m_nAudioEngine = 1;
    CDataNodeList* m_pQueue = nullptr;
    OS_CRITICAL_SECTION m_cs;
    void* m_hSound = nullptr;
    HWND m_hEngine2Window;
};
