/*
 * Plays PCM sound through a ring of equal blocks written to the output device in turn. Open
 * allocates the ring before it opens the device, InputData fills and queues the next block, and
 * DeviceCallback marks a block free when the device is done with it. The queued flag of each block
 * is what links the two sides: InputData refuses a block that is still set and doesn't wait. Close
 * takes the device down first and frees the blocks afterwards.
 */
#include "base/wave/CWaveOut.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// The device layer's own calls stay inside this file.
#include "WaveOut.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

struct CWaveOut::Block {
    WAVEOUT_BUFFER header;
    // Set when the block is written, cleared when the device reports it done;
    // the device's own flags are its to change under its lock.
    std::atomic<bool> queued{false};
};

CWaveOut::CWaveOut() = default;

CWaveOut::~CWaveOut() {
    if (m_open) Close();
}

// Runs for the device with the object pointer that Open passed as the instance value. The header's
// nUser holds the block's index, which leads from the device's buffer back to the queued flag.
void CWaveOut::DeviceCallback(WAVEOUT_DEVICE*, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
    if (message != WAVEOUT_MSG_DONE) return;
    CWaveOut* self = reinterpret_cast<CWaveOut*>(instance);
    const WAVEOUT_BUFFER* header = reinterpret_cast<const WAVEOUT_BUFFER*>(param1);
    self->m_blocks[header->nUser].queued.store(false);
    self->m_done.fetch_add(1);
}

int32_t CWaveOut::Open(const WAVE_FORMAT* format, uint32_t blockSize) {
    if (m_open) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (!format || blockSize == 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // At least one block, so a large block size still plays.
    uint32_t count = std::max<uint32_t>(1, WaveBufferCount(format->nAvgBytesPerSec, blockSize));
    m_blocks = new (std::nothrow) Block[count];
    bool allocated = m_blocks != nullptr;
    if (allocated) {
        // Set before the loop because FreeBlocks relies on it. The loop also goes on after a
        // failed allocation, so that every header is zeroed and FreeBlocks never frees an
        // uninitialised pointer.
        m_bufferCount = count;
        m_blockSize = blockSize;
        for (uint32_t i = 0; i < count; ++i) {
            std::memset(&m_blocks[i].header, 0, sizeof m_blocks[i].header);
            m_blocks[i].header.pData = static_cast<uint8_t*>(std::calloc(1, blockSize));
            if (!m_blocks[i].header.pData) allocated = false;
            m_blocks[i].header.nLength = blockSize;
            m_blocks[i].header.nUser = i;
        }
    }
    if (!allocated) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Alloc waveout resource failed[syserr: %d]!", errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        FreeBlocks();
        return -1;
    }
    WAVEOUT_FORMAT f{format->wFormatTag,    format->nChannels,      format->nSamplesPerSec, format->nAvgBytesPerSec,
                     format->nBlockAlign,   format->wBitsPerSample, format->cbSize};
    // The blocks are ready by now, since the callback indexes m_blocks as soon as the device
    // reports one done.
    uint32_t r = ::WaveOut_Open(&m_device, WAVEOUT_MAPPER, &f, &CWaveOut::DeviceCallback,
                                reinterpret_cast<uintptr_t>(this));
    if (r != WAVEOUT_OK) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "waveOutOpen failed! syserr: %u", r);
        SetLastErrorNumber(FLK_ERR_OPEN_LOCAL_AUDIO);
        m_device = nullptr;
        FreeBlocks();
        return -1;
    }
    m_open = true;
    return 0;
}

void CWaveOut::FreeBlocks() {
    if (m_blocks) {
        for (uint32_t i = 0; i < m_bufferCount; ++i) std::free(m_blocks[i].header.pData);
        delete[] m_blocks;
    }
    m_blocks = nullptr;
    // Back to its initial 1 rather than 0, so the remainder in InputData never has a zero divisor.
    m_bufferCount = 1;
    m_blockSize = 0;
}

int32_t CWaveOut::InputData(const uint8_t* data, uint32_t length) {
    if (!m_open || !data) return -1;
    // m_written grows by one for each accepted block, so in a ring of 6 the seventh write
    // (m_written 6) comes back to block 0.
    Block& block = m_blocks[m_written % m_bufferCount];
    if (block.queued.load()) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "no free block!");
        return -1;
    }
    WAVEOUT_BUFFER& h = block.header;
    ::WaveOut_Unprepare(m_device, &h);
    // The length is always the full block. Input beyond it is dropped without an error: with
    // 640-byte blocks, 1000 bytes play the first 640 and still return 0.
    h.nLength = m_blockSize;
    h.nFlags = 0;
    // A short input still plays a whole block: the rest keeps what it held.
    std::memcpy(h.pData, data, std::min(m_blockSize, length));
    ::WaveOut_Prepare(m_device, &h);
    // Marked before the write, because the device may report the block done before WaveOut_Write
    // returns; marking it afterwards could leave a finished block busy for good.
    block.queued.store(true);
    if (::WaveOut_Write(m_device, &h) != WAVEOUT_OK) {
        // The mark is taken back and m_written stays, so the next input tries this same block.
        block.queued.store(false);
        return -1;
    }
    ++m_written;
    return 0;
}

int32_t CWaveOut::SetVolume(uint32_t volume) {
    if (!m_open) return -1;
    // Only the low 16 bits count and they are copied into both halves: 0x8000 becomes 0x80008000,
    // while 0x12345 is cut to 0x2345, not limited to the maximum.
    const uint32_t v = volume & 0xFFFF;
    return ::WaveOut_SetVolume(m_device, v | (v << 16)) == WAVEOUT_OK ? 0 : -1;
}

int32_t CWaveOut::Close() {
    if (!m_open) return -1;
    m_open = false;
    ::WaveOut_Reset(m_device);
    ::WaveOut_Close(m_device);
    m_device = nullptr;
    // Freed only after the device is reset and closed, as queued headers and the callback both
    // point into these blocks.
    FreeBlocks();
    m_written = 0;
    m_done.store(0);
    return 0;
}

CWaveOut* WaveOut_Create(const WAVE_FORMAT* format, uint32_t blockSize) {
    CWaveOut* wave = new (std::nothrow) CWaveOut;
    if (!wave) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return nullptr;
    }
    // A failed Open has already freed its blocks and left m_open false, so the delete only
    // releases the object.
    if (wave->Open(format, blockSize) != 0) {
        delete wave;
        return nullptr;
    }
    return wave;
}

int32_t WaveOut_Destroy(CWaveOut* wave) {
    if (!wave) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (wave->Close() != 0) return -1;
    delete wave;
    return 0;
}

// Only the null object sets an error number here; a refused block or null data returns -1 without
// setting one.
int32_t WaveOut_InputData(CWaveOut* wave, const uint8_t* data, uint32_t length) {
    if (!wave) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return wave->InputData(data, length);
}

int32_t WaveOut_SetVolume(CWaveOut* wave, uint32_t volume) {
    if (!wave) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return wave->SetVolume(volume);
}
