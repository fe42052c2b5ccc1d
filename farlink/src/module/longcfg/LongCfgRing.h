// The ring of converted records between the receive thread (writer) and
// GetNextRemoteConfig (reader). It keeps no record boundaries: a reader asks
// with the command's API record size and gets exactly that many bytes or none.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class CLongCfgRing {
public:
    // false when the memory cannot be had.
    bool Allocate(uint32_t size);
    void Free();
    bool Allocated() const { return !m_buf.empty(); }

    // false, with nothing written, when the record does not fit in the free room.
    bool PushRecord(const void* record, uint32_t len);
    // false, with nothing moved, unless len bytes are there to read.
    bool PopRecord(void* out, uint32_t len);
    uint32_t Readable();

private:
    std::mutex m_lock;
    std::vector<uint8_t> m_buf;
    uint32_t m_write = 0;
    uint32_t m_read = 0;
};
