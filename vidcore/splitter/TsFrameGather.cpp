#include "splitter/TsFrameGather.h"

#include <algorithm>
#include <new>

namespace {
const uint32_t kTsPacket = 188;

// PES bytes still to come behind a packet that starts a PES; false when the
// PES does not say its length (video in a transport stream may leave it 0).
bool PesBytesLeft(const uint8_t* packet, uint32_t* left)
{
    uint32_t pos = 4;
    if (packet[3] & 0x20)
        pos = 5u + packet[4];
    if (pos + 6 > kTsPacket)
        return false;
    const uint8_t* pes = packet + pos;
    const uint32_t length = ((uint32_t)pes[4] << 8) | pes[5];
    if (length == 0)
        return false;
    const uint32_t total = 6 + length, here = kTsPacket - pos;
    *left = total > here ? total - here : 0;
    return true;
}
} // namespace

CTsFrameGather::Frame* CTsFrameGather::OpenFrame(uint32_t index)
{
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
        if (it->nIndex == index && it->eState != Frame::COMPLETE)
            return &*it;
    return nullptr;
}

bool CTsFrameGather::Close(const PSDMX_UNIT* u, const uint8_t* packet)
{
    // Another stream's packet closes the frames whose PES has ended.
    for (Frame& f : m_frames)
        if (f.eState == Frame::PES_DONE && f.nIndex != u->nIndex)
            f.eState = Frame::COMPLETE;
    // A PES without a time stamp, or of the same one, carries on the frame.
    Frame* open = packet && (packet[1] & 0x40) ? OpenFrame(u->nIndex) : nullptr;
    if (open && (open->bEndsWithPes || (u->nPts != PSDMX_NO_TIME && u->nPts != open->nPts)))
        open->eState = Frame::COMPLETE;
    return !m_frames.empty() && m_frames.front().eState == Frame::COMPLETE;
}

void CTsFrameGather::Add(const PSDMX_UNIT* u, const uint8_t* packet)
{
    if (!packet)
        return;
    Frame* open = OpenFrame(u->nIndex);
    const bool start = (packet[1] & 0x40) != 0;
    try {
        if (start) {
            if (!open) {
                m_frames.emplace_back();
                open = &m_frames.back();
                open->nIndex = u->nIndex;
                open->nStreamType = u->nStreamType;
                open->nPts = u->nPts;
            }
            open->eState = Frame::OPEN;
            open->bSized = PesBytesLeft(packet, &open->nPesLeft);
        } else if (!open || open->eState != Frame::OPEN) {
            // The rest of a PES whose start was lost, or bytes past its declared end.
            return;
        }
        if (u->nLength)
            open->data.insert(open->data.end(), u->pData, u->pData + u->nLength);
    } catch (const std::bad_alloc&) {
        // Out of memory: what was gathered is lost, as with lost sync.
        Clear();
        return;
    }
    m_nBytes += u->nLength;
    open->bExtra = u->pExtra != nullptr;
    if (u->pExtra) {
        open->nScrambling = u->pExtra->nScrambling;
        if (u->pExtra->pProgramDesc)
            open->stProgramDesc = *u->pExtra->pProgramDesc;
        if (u->pExtra->pStreamDesc)
            open->stStreamDesc = *u->pExtra->pStreamDesc;
        // H.264 frames end by their time stamps only.
        open->bEndsWithPes = u->pExtra->nEndOfFrame && u->nStreamType != 0x1B;
    } else {
        open->bEndsWithPes = false;
    }
    if (open->bSized) {
        if (!start)
            open->nPesLeft -= std::min(open->nPesLeft, u->nLength);
        if (open->nPesLeft == 0)
            open->eState = open->bEndsWithPes ? Frame::COMPLETE : Frame::PES_DONE;
    }
    Bound();
}

void CTsFrameGather::Bound()
{
    if (m_frames.empty())
        return;
    if (m_frames.size() > MAX_FRAMES || m_nBytes > MAX_BYTES)
        m_frames.front().eState = Frame::COMPLETE;
}

CTsFrameGather::Frame* CTsFrameGather::Front(bool ending)
{
    if (m_frames.empty())
        return nullptr;
    Frame& f = m_frames.front();
    if (ending)
        f.eState = Frame::COMPLETE;
    return f.eState == Frame::COMPLETE ? &f : nullptr;
}

void CTsFrameGather::PopFront()
{
    if (m_frames.empty())
        return;
    m_nBytes -= std::min<uint32_t>(m_nBytes, (uint32_t)m_frames.front().data.size());
    m_frames.pop_front();
}

void CTsFrameGather::Clear()
{
    m_frames.clear();
    m_nBytes = 0;
}
