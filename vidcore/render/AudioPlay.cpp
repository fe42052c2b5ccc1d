#include "render/AudioPlay.h"

#include <cstring>
#include <new>

#include "Soundout.h"
#include "decoder/DataNodeList.h"
#include "decoder/DecodedAudioInfo.h"
#include "os/AutoLock.h"

static_assert(sizeof(DECODED_AUDIO_INFO) <= sizeof(NODE_PARA), "the block format rides in the node's parameters");

namespace {

enum : uint32_t { KIND_AUDIO_QUEUE = 4, KIND_AUDIO_FILLED = 5 };

DECODED_AUDIO_INFO NodeInfo(const DATA_NODE* node) {
    DECODED_AUDIO_INFO info;
    std::memcpy(&info, &node->stPara, sizeof(info));
    return info;
}

}  // namespace

CAudioPlay::CAudioPlay(CRenderer*, uint32_t, HWND engine2Window, int32_t port)
    : m_nPort(port), m_hEngine2Window(engine2Window) {
    OS_InitLock(&m_cs);
}

CAudioPlay::~CAudioPlay() {
    CloseDevice();
    delete m_pQueue;
    OS_DeleteLock(&m_cs);
}

void CAudioPlay::CloseDevice() {
    if (m_hSound) SOUT_DestroyHandle(&m_hSound);
    m_hSound = nullptr;
}

uint32_t CAudioPlay::SetBufferValue(uint32_t kind, uint32_t) {
    if (kind != KIND_AUDIO_QUEUE) return QD_ERR_PARAM;
    m_nQueueNodes = QUEUE_NODES;
    return 0;
}

uint32_t CAudioPlay::GetBufferValue(uint32_t kind, uint32_t* value) {
    CAutoLock lock(&m_cs);
    if (!value || !m_pQueue) return QD_ERR_PARAM;
    if (kind == KIND_AUDIO_QUEUE) {
        *value = uint32_t(m_pQueue->GetNodeCount());
        return 0;
    }
    if (kind == KIND_AUDIO_FILLED) {
        *value = uint32_t(m_pQueue->GetDataCount());
        return 0;
    }
    return QD_ERR_PARAM;
}

uint32_t CAudioPlay::ResetBuffer(uint32_t kind) {
    if (kind != KIND_AUDIO_QUEUE) return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    if (m_pQueue) m_pQueue->Reset();
    if (m_hSound) SOUT_EmptyBuffer(m_hSound);
    return 0;
}

uint32_t CAudioPlay::OpenDevice(const DECODED_AUDIO_INFO& info) {
    CloseDevice();
    uintptr_t creation;
    switch (m_nAudioEngine) {
    case 1:
    case 3:
    case 4:
        creation = 0;
        break;
    case 2:
        creation = m_hEngine2Window;
        break;
    default:
        return QD_ERR_PARAM;
    }
    if (SOUT_CreateHandle(&m_hSound, creation, 0) != 0 || !m_hSound) {
        m_hSound = nullptr;
        return QD_ERR_NO_MEMORY;
    }
    uint32_t devices = 0, isNull = 0;
    SOUT_FORMAT format{};
    std::memcpy(&format, &info, 18);
    if (SOUT_QueryDevice(&m_hSound, &devices, &isNull) != 0 || SOUT_SetParam(m_hSound, &format, 0) != 0 ||
        SOUT_Play(m_hSound) != 0 || SOUT_SetVolume(m_hSound, m_wVolume) != 0)
        return QD_ERR_SOUND;  // the handle stays until the next attempt
    return 0;
}

uint32_t CAudioPlay::InputData(const uint8_t* data, uint32_t length, void* para) {
    if (!data || !para) return QD_ERR_PARAM;
    const DECODED_AUDIO_INFO& info = *static_cast<const DECODED_AUDIO_INFO*>(para);
    CAutoLock lock(&m_cs);
    if (m_bOpenBeforeNextBlock) {
        uint32_t r = OpenDevice(info);
        if (r) return r;
        m_bOpenBeforeNextBlock = 0;
    }
    if (!m_pQueue) {
        CDataNodeList* q = new (std::nothrow) CDataNodeList(m_nQueueNodes, length, CDataNodeList::MODE_PLAIN);
        if (!q || q->Create() != 0) {
            delete q;
            return QD_ERR_NO_MEMORY;
        }
        m_pQueue = q;
    }
    uint32_t r = m_pQueue->InputData(data, length, nullptr, 0, FRAME_AUDIO, &info);
    if (r == 0 && m_bPlayOnInput) {
        bool offered = false;
        PlayOldest(&offered);
    }
    return r;
}

bool CAudioPlay::PlayOldest(bool* offered) {
    *offered = false;
    DATA_NODE* node = m_pQueue->GetReadNode();
    if (!node) return false;
    if (!m_hSound) {
        m_pQueue->CommitRead();
        return true;
    }
    *offered = true;
    if (SOUT_InputData(m_hSound, node->pData, node->nDataLen) != 0) return false;
    m_pQueue->CommitRead();
    return true;
}

uint32_t CAudioPlay::RenderData(uint32_t) {
    CAutoLock lock(&m_cs);
    if (!m_pQueue) return QD_ERR_STATE;
    bool offered = false;
    PlayOldest(&offered);
    return 0;
}

uint32_t CAudioPlay::Flush() {
    CAutoLock lock(&m_cs);
    if (!m_pQueue) return QD_ERR_STATE;
    if (!m_hSound || m_pQueue->GetDataCount() == 0) return 0;
    bool offered = false;
    PlayOldest(&offered);
    return QD_ERR_FILE_END;
}

uint32_t CAudioPlay::DropFrame() {
    CAutoLock lock(&m_cs);
    if (m_pQueue && m_pQueue->GetReadNode()) m_pQueue->CommitRead();
    return 0;
}

uint32_t CAudioPlay::GetQueueCounts(int32_t* queued, int32_t* free) {
    CAutoLock lock(&m_cs);
    if (!m_pQueue) return QD_ERR_NO_OBJECT;
    if (queued) *queued = m_pQueue->GetDataCount();
    if (free) *free = m_pQueue->GetFreeCount();
    return 0;
}

uint32_t CAudioPlay::GetNextFrameTime(uint32_t* time) {
    CAutoLock lock(&m_cs);
    if (!m_pQueue) return QD_ERR_NO_OBJECT;
    DATA_NODE* node = m_pQueue->GetReadNode();
    if (!node) return QD_ERR_QUEUE_FULL;
    if (time) *time = NodeInfo(node).nTimeStamp;
    return 0;
}

uint32_t CAudioPlay::SetVolume(uint16_t volume) {
    CAutoLock lock(&m_cs);
    m_wVolume = volume;
    if (m_hSound && SOUT_SetVolume(m_hSound, volume) == 0) return 0;
    return QD_ERR_STATE;
}

uint32_t CAudioPlay::AdjustWaveAudio(int32_t value) {
    CAutoLock lock(&m_cs);
    m_nWaveAdjust = value;
    if (m_hSound) SOUT_AdjustWaveAudio(m_hSound, value);
    return 0;
}

uint32_t CAudioPlay::GetVolume(uint16_t* volume) {
    CAutoLock lock(&m_cs);
    if (m_hSound && volume && SOUT_GetVolume(m_hSound, volume) == 0) return 0;
    return QD_ERR_STATE;
}

uint32_t CAudioPlay::PauseSound(int32_t flag) {
    CAutoLock lock(&m_cs);
    if (!m_hSound) return QD_ERR_STATE;
    int32_t r = flag == 1 ? SOUT_Stop(m_hSound) : SOUT_Play(m_hSound);
    return r == 0 ? 0u : uint32_t(QD_ERR_SOUND);
}

uint32_t CAudioPlay::Reset() {
    CAutoLock lock(&m_cs);
    delete m_pQueue;
    m_pQueue = nullptr;
    return 0;
}

uint32_t CAudioPlay::SetDisplayMode(int32_t mode) {
    m_bPlayOnInput = mode;
    return 0;
}

uint32_t CAudioPlay::SetAudioEngine(int32_t engine) {
    CAutoLock lock(&m_cs);
    if (m_hSound) return QD_ERR_STATE;
    m_nAudioEngine = engine;
    return 0;
}

uint32_t CAudioPlay::RestartSound() {
    CAutoLock lock(&m_cs);
    m_bOpenBeforeNextBlock = 1;
    return 0;
}
