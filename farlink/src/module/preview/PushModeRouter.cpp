/*
 * Routes a push-mode packet by its stream id: PushPacketStreamId reads the id, Find scans for it,
 * and the entry names the session. Set stores the session first and releases the id last, and Find
 * acquires the id before it reads the session, so a match made while another thread writes still
 * yields a filled entry.
 */
#include "module/preview/PushModeRouter.h"

#include "base/protocol/WireBytes.h"

CPushModeRouter::CPushModeRouter()
{
    for (Entry& e : m_entries) {
        e.session.store(-1, std::memory_order_relaxed);
        e.streamId.store(0, std::memory_order_relaxed);
    }
}

bool CPushModeRouter::AnyInUse() const
{
    for (const Entry& e : m_entries) {
        if (e.streamId.load(std::memory_order_acquire) != 0) {
            return true;
        }
    }
    return false;
}

void CPushModeRouter::Set(int32_t handle, uint32_t streamId)
{
    if (handle < 0 || handle >= kEntries) {
        return;
    }
    m_entries[handle].session.store(handle, std::memory_order_relaxed);
    m_entries[handle].streamId.store(streamId, std::memory_order_release);
}

void CPushModeRouter::Clear(int32_t handle)
{
    if (handle < 0 || handle >= kEntries) {
        return;
    }
    // The session number stays behind; the zero id alone frees the entry.
    m_entries[handle].streamId.store(0, std::memory_order_release);
}

int32_t CPushModeRouter::Find(uint32_t streamId) const
{
    // Free entries hold 0, so without this test a short packet would match one and could return a
    // cleared session.
    if (streamId == 0) {
        return -1;
    }
    for (const Entry& e : m_entries) {
        if (e.streamId.load(std::memory_order_acquire) == streamId) {
            return e.session.load(std::memory_order_relaxed);
        }
    }
    return -1;
}

uint32_t PushPacketStreamId(const uint8_t* data, size_t length)
{
    return length >= 8 ? wire::GetBe32(data + 4) : 0;
}
