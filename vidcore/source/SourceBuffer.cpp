#include "source/SourceBuffer.h"

#include <new>

#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "splitter/ByteOrder.h"

namespace {
uint8_t* NewBlock(uint32_t capacity)
{
    size_t bytes = (size_t)capacity + CSourceBuffer::SPARE_BYTES;
    uint8_t* p = new (std::nothrow) uint8_t[bytes];
    if (p)
        OS_MemSet(p, CSourceBuffer::FILL_BYTE, bytes);
    return p;
}
} // namespace

CSourceBuffer::CSourceBuffer(uint32_t capacity)
{
    OS_InitLock(&m_cs);
    m_pStorage = NewBlock(capacity);
    m_nCapacity = m_pStorage ? capacity : 0;
}

CSourceBuffer::~CSourceBuffer()
{
    delete[] m_pStorage;
    OS_DeleteLock(&m_cs);
}

void CSourceBuffer::SetLengthPrefix(int on)
{
    CAutoLock lock(&m_cs, 0);
    m_nPrefixOn = on ? 1 : 0;
    m_nPrefixSize = on ? 4 : 0;
}

uint32_t CSourceBuffer::FreeSizeLocked() const
{
    uint32_t used = m_nWrite - m_nRead;
    if (used >= m_nCapacity)
        return 0;
    uint32_t free = m_nCapacity - used;
    if (m_nPrefixOn)
        return free > 4 ? free - 4 : 0;
    return free;
}

uint32_t CSourceBuffer::GetFreeSize()
{
    CAutoLock lock(&m_cs, 0);
    return FreeSizeLocked();
}

void CSourceBuffer::CompactLocked()
{
    if (m_nRead == 0)
        return;
    OS_MemMove(m_pStorage, m_pStorage + m_nRead, m_nWrite - m_nRead);
    m_nWrite -= m_nRead;
    m_nRead = 0;
}

uint32_t CSourceBuffer::InputData(const uint8_t* data, uint32_t length)
{
    if (!data)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs, 0);
    if (!m_pStorage)
        return QD_ERR_QUEUE_FULL;
    if (length > FreeSizeLocked())
        return QD_ERR_QUEUE_FULL;
    if ((uint64_t)length + m_nPrefixSize + m_nWrite > m_nCapacity)
        CompactLocked();
    if (m_nPrefixOn) {
        WriteLE32(m_pStorage + m_nWrite, length);
        m_nWrite += 4;
    }
    OS_MemCopy(m_pStorage + m_nWrite, data, length);
    m_nWrite += length;
    return QD_OK;
}

void CSourceBuffer::GetData(uint8_t** data, uint32_t* length)
{
    if (!data || !length)
        return;
    CAutoLock lock(&m_cs, 0);
    if (!m_pStorage) {
        *data = nullptr;
        *length = 0;
        return;
    }
    *data = m_pStorage + m_nRead;
    *length = m_nWrite - m_nRead;
}

void CSourceBuffer::GetData(uint8_t** data, SOURCE_BUFFER_LENGTH* record)
{
    if (!data || !record)
        return;
    CAutoLock lock(&m_cs, 0);
    *data = m_pStorage ? m_pStorage + m_nRead : nullptr;
    record->nLength = m_nWrite - m_nRead;
}

void CSourceBuffer::Consume(uint32_t count)
{
    CAutoLock lock(&m_cs, 0);
    if ((uint64_t)m_nRead + count <= m_nWrite)
        m_nRead += count;
}

void CSourceBuffer::Reset()
{
    CAutoLock lock(&m_cs, 0);
    m_nRead = m_nWrite = 0;
}

void CSourceBuffer::GetWriteSpace(uint8_t** space, uint32_t* length)
{
    if (!space || !length)
        return;
    CAutoLock lock(&m_cs, 0);
    uint32_t free = m_pStorage ? FreeSizeLocked() : 0;
    if (free == 0) {
        *space = nullptr;
        *length = 0;
        return;
    }
    CompactLocked();
    *space = m_pStorage + m_nWrite;
    *length = free;
}

uint32_t CSourceBuffer::CommitWrite(uint32_t count)
{
    CAutoLock lock(&m_cs, 0);
    if ((uint64_t)m_nWrite + count > m_nCapacity)
        return QD_ERR_QUEUE_FULL;
    m_nWrite += count;
    return QD_OK;
}

uint32_t CSourceBuffer::Resize(uint32_t capacity)
{
    CAutoLock lock(&m_cs, 0);
    if (capacity == m_nCapacity && m_pStorage)
        return QD_OK;
    uint8_t* block = NewBlock(capacity);
    if (!block)
        return QD_ERR_NO_MEMORY;
    uint32_t unread = m_nWrite - m_nRead;
    if (unread > capacity) {
        // Too much unread data for the new size: it is dropped, and the
        // resize still succeeds.
        m_nRead = m_nWrite = 0;
    } else {
        if (unread)
            OS_MemCopy(block, m_pStorage + m_nRead, unread);
        m_nRead = 0;
        m_nWrite = unread;
    }
    delete[] m_pStorage;
    m_pStorage = block;
    m_nCapacity = capacity;
    return QD_OK;
}
