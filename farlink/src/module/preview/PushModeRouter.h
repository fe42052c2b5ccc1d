// The table that routes packets of push-mode UDP live views sharing one
// receiving port: one entry per session slot, {session, stream id}, free while
// the stream id is 0. Application threads write it while the receive thread
// reads it, so each field is an atomic; the stream id is published last.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class CPushModeRouter {
public:
    static const int kEntries = 512;

    CPushModeRouter();
    bool AnyInUse() const;
    // Out-of-range handles are ignored.
    void Set(int32_t handle, uint32_t streamId);
    void Clear(int32_t handle);
    // The session of a stream id, or -1.
    int32_t Find(uint32_t streamId) const;

private:
    struct Entry {
        std::atomic<int32_t> session;
        std::atomic<uint32_t> streamId;
    };
    Entry m_entries[kEntries];
};

// The stream id of a push-mode packet: the 32-bit word at byte 4, network
// order; 0 (no stream) when the packet is shorter.
uint32_t PushPacketStreamId(const uint8_t* data, size_t length);
