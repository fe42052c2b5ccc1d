#include "render/OrvWavePlay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"

namespace {

constexpr uint32_t kVolumeUnread = 0x7FFF7FFF;
constexpr int kMaxDevices = 16;

struct DeviceList {
    int count = 0;
    WAVEOUT_CAPS caps[kMaxDevices];
};
DeviceList* g_devices = nullptr;

// Built once for the process under the owner's lock; its own result (no
// devices) does not stop an open, only a list that could not be made does.
bool BuildDeviceList() {
    if (g_devices) return true;
    DeviceList* list = new (std::nothrow) DeviceList;
    if (!list) return false;
    list->count = int(std::min<uint32_t>(WaveOut_GetDeviceCount(), kMaxDevices));
    for (int i = 0; i < list->count; ++i)
        if (WaveOut_GetCaps(uint32_t(i), &list->caps[i]) != WAVEOUT_OK) std::memset(&list->caps[i], 0, sizeof(WAVEOUT_CAPS));
    g_devices = list;
    return true;
}

}  // namespace

COrvWavePlay::COrvWavePlay(OS_CRITICAL_SECTION* ownerLock, intptr_t second)
    : m_pOwnerLock(ownerLock), m_nSecond(second) {}

COrvWavePlay::~COrvWavePlay() {
    Close();
    m_pOwnerLock = nullptr;
}

int COrvWavePlay::DeviceCount() { return g_devices ? g_devices->count : 0; }

void COrvWavePlay::OnWaveDone(WAVEOUT_DEVICE*, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t) {
    if (message == WAVEOUT_MSG_DONE) reinterpret_cast<COrvWavePlay*>(instance)->m_nDoneCount.fetch_add(1);
}

uint32_t COrvWavePlay::Open(const DECODED_AUDIO_INFO* format) {
    if (!m_pOwnerLock) return QD_ERR_NO_OBJECT;
    if (!format) return QD_ERR_PARAM;
    {
        CAutoLock lock(m_pOwnerLock);
        if (!BuildDeviceList()) return QD_ERR_SOUND;
    }
    Close();
    m_pHeaders = new (std::nothrow) WAVEOUT_BUFFER[m_nBufferCount]();
    if (!m_pHeaders) return QD_ERR_NO_MEMORY;
    for (int i = 0; i < m_nBufferCount; ++i) {
        m_pHeaders[i].pData = new (std::nothrow) uint8_t[BUFFER_BYTES]();
        m_pHeaders[i].nLength = BUFFER_BYTES;
        if (!m_pHeaders[i].pData) {
            Close();
            return QD_ERR_NO_MEMORY;
        }
    }
    if (!g_devices) return QD_ERR_STATE;
    m_stFormat = *format;
    WAVEOUT_FORMAT wf{};
    wf.wFormatTag = format->wFormatTag;
    wf.nChannels = format->nChannels;
    wf.nSamplesPerSec = format->nSamplesPerSec;
    wf.nAvgBytesPerSec = format->nAvgBytesPerSec;
    wf.nBlockAlign = format->nBlockAlign;
    wf.wBitsPerSample = format->wBitsPerSample;
    wf.cbSize = format->nPcmLength;
    if (WaveOut_Open(&m_hWave, WAVEOUT_MAPPER, &wf, OnWaveDone, reinterpret_cast<uintptr_t>(this)) != WAVEOUT_OK ||
        !m_hWave) {
        m_hWave = nullptr;
        Close();
        return QD_ERR_SOUND;
    }
    if (m_nVolume == kVolumeUnread && m_bFirstOpen) {
        WaveOut_GetVolume(m_hWave, &m_nVolume);
        m_bFirstOpen = 0;
    }
    return SetVolume(uint16_t(m_nVolume & 0xFFFF));
}

uint32_t COrvWavePlay::Close() {
    if (m_hWave) {
        WaveOut_Reset(m_hWave);
        m_nWriteCount = 0;
        m_nDoneCount = 0;
        for (int i = 0; m_pHeaders && i < m_nBufferCount; ++i) WaveOut_Unprepare(m_hWave, &m_pHeaders[i]);
        WaveOut_Close(m_hWave);
        m_hWave = nullptr;
    }
    if (m_pHeaders) {
        for (int i = 0; i < m_nBufferCount; ++i) delete[] m_pHeaders[i].pData;
        delete[] m_pHeaders;
        m_pHeaders = nullptr;
    }
    m_stFormat = DECODED_AUDIO_INFO{};
    return 0;
}

uint32_t COrvWavePlay::Write(const void* frame) {
    if (!m_hWave) return QD_ERR_STATE;
    if (!frame) return QD_ERR_PARAM;
    WAVEOUT_BUFFER& h = m_pHeaders[m_nWriteCount % uint32_t(m_nBufferCount)];
    if (h.nFlags & WAVEBUF_INQUEUE) return QD_ERR_SOUND;
    WaveOut_Unprepare(m_hWave, &h);
    const uint32_t length = m_stFormat.nPcmLength;
    // A block longer than the ring's buffers cannot be played whole.
    if (length > BUFFER_BYTES) return QD_ERR_PARAM;
    h.nLength = length;
    h.nBytesRecorded = 0;
    h.nUser = 0;
    h.nFlags = 0;
    h.nLoops = 0;
    if (m_stFormat.wBitsPerSample < 8) return QD_ERR_PARAM;
    const uint8_t* pcm = *static_cast<const uint8_t* const*>(frame);
    if (!pcm) return QD_ERR_PARAM;
    if (m_nGain <= -100) {
        std::memset(h.pData, 0, length);
    } else {
        // The gain works on the ring buffer's copy: the caller's block is not
        // touched. Results saturate at the 16-bit range.
        std::memcpy(h.pData, pcm, length);
        if (m_nGain != 0 && m_stFormat.wBitsPerSample == 16) {
            for (uint32_t i = 0; i + 1 < length; i += 2) {
                int32_t s = int16_t(h.pData[i] | (h.pData[i + 1] << 8));
                int32_t v = m_nGain < 0 ? s / m_nGain : s * m_nGain;
                v = std::max(-32768, std::min(32767, v));
                h.pData[i] = uint8_t(v & 0xFF);
                h.pData[i + 1] = uint8_t((v >> 8) & 0xFF);
            }
        }
    }
    if (WaveOut_Prepare(m_hWave, &h) != WAVEOUT_OK || WaveOut_Write(m_hWave, &h) != WAVEOUT_OK) return QD_ERR_SOUND;
    ++m_nWriteCount;
    return 0;
}

uint32_t COrvWavePlay::Pause(int32_t flag) {
    if (!m_hWave) return 0;
    uint32_t r = flag ? WaveOut_Pause(m_hWave) : WaveOut_Restart(m_hWave);
    return r == WAVEOUT_OK ? 0u : uint32_t(QD_ERR_SOUND);
}

uint32_t COrvWavePlay::Reset() {
    if (m_hWave) WaveOut_Reset(m_hWave);
    m_nWriteCount = 0;
    m_nDoneCount = 0;
    return 0;
}

uint32_t COrvWavePlay::SetVolume(uint16_t volume) {
    uint32_t both = uint32_t(volume) * 0x10001u;
    if (m_hWave && WaveOut_SetVolume(m_hWave, both) != WAVEOUT_OK) return QD_ERR_SOUND;
    m_nVolume = both;
    return 0;
}

uint32_t COrvWavePlay::GetVolume(uint16_t* volume) {
    if (!volume) return QD_ERR_PARAM;
    uint32_t v = m_nVolume;
    if (m_hWave) WaveOut_GetVolume(m_hWave, &v);
    *volume = uint16_t(v & 0xFFFF);
    return 0;
}

uint32_t COrvWavePlay::SetGain(int16_t gain) {
    m_nGain = gain;
    return 0;
}
