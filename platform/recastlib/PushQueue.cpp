#include "PushQueue.h"

#include <algorithm>
#include <new>

#include "RecastlibApi.h"
#include "demux/IDemuxSource.h"
#include "demux/OrvDefDemux.h"
#include "demux/OrvPsDemux.h"
#include "demux/OrvTsDemux.h"
#include "source/MediaHeader.h"
#include "source/StreamInfo.h"

namespace rcl {

PushQueue::PushQueue(size_t limitBytes) : m_nLimit(limitBytes) {}

PushQueue::~PushQueue() = default;

int32_t PushQueue::SetHeader(const uint8_t* header, uint32_t systemFormat)
{
    std::unique_ptr<IFileDemux> d;
    switch (systemFormat) {
    case SYSTEM_FORMAT_MAKER: d.reset(new (std::nothrow) COrvDefDemux); break;
    case SYSTEM_FORMAT_PS: d.reset(new (std::nothrow) COrvPSDemux); break;
    case SYSTEM_FORMAT_TS: d.reset(new (std::nothrow) COrvTSDemux); break;
    default: return RCL_ERR_NOT_BUILT; // RTP streams: the RTP splitter is not driven here yet
    }
    if (!d || d->Create() != DEMUX_OK || d->SetMediaHeader(header) != DEMUX_OK)
        return RCL_ERR_MEMORY;
    std::lock_guard<std::mutex> in(m_mxInput);
    m_pDemux = std::move(d);
    m_header.assign(header, header + MEDIA_HEADER_SIZE);
    m_bRestart = false;
    std::lock_guard<std::mutex> lock(m_mx);
    m_nSystemFormat = systemFormat;
    m_frames.clear();
    m_nBytes = 0;
    m_bDropping = false;
    m_bRestartDropped = false;
    return 0;
}

void PushQueue::QueueLocked(MakerFrame&& f)
{
    const bool key = f.kind == DEMUX_KIND_KEY;
    // A restart's mark passes to the next frame kept.
    m_bRestartDropped = m_bRestartDropped || f.restart;
    if (m_bDropping && !key) {
        ++m_nDropped;
        return;
    }
    if (m_nBytes + f.data.size() > m_nLimit) {
        m_bDropping = true;
        ++m_nDropped;
        return;
    }
    f.restart = m_bRestartDropped;
    m_bRestartDropped = false;
    m_bDropping = false;
    m_nBytes += f.data.size();
    m_frames.push_back(std::move(f));
    m_cv.notify_all();
}

int32_t PushQueue::Input(const uint8_t* data, uint32_t length)
{
    if (!data || !length)
        return RCL_ERR_PARAM;
    std::lock_guard<std::mutex> in(m_mxInput);
    if (!m_pDemux)
        return RCL_ERR_STATE;
    if (length == m_header.size() && std::equal(m_header.begin(), m_header.end(), data)) {
        // What the demultiplexer still holds of the old stream may have been
        // cut by the break: it goes.
        m_pDemux->Reset();
        m_bRestart = true;
        return 0;
    }
    uint32_t done = 0;
    while (done < length) {
        // The demultiplexer's buffer takes at most what is free in it; a
        // piece it refuses is halved until it fits behind the unread data.
        uint32_t piece = length - done;
        uint32_t r;
        while ((r = m_pDemux->InputData(data + done, piece)) == DEMUX_ERR_FULL && piece > 1)
            piece /= 2;
        if (r != DEMUX_OK) {
            // Nothing fits: the unread rest cannot become a frame; start over.
            m_pDemux->Reset();
            if (m_pDemux->InputData(data + done, piece) != DEMUX_OK)
                return RCL_ERR_FORMAT;
        }
        done += piece;
        TakeFrames();
    }
    return 0;
}

// Every frame the demultiplexer has complete goes into the queue.
void PushQueue::TakeFrames()
{
    DEMUX_FRAME_INFO fr{};
    while (m_pDemux->GetFrame(&fr) == DEMUX_OK) {
        if (fr.nKind == DEMUX_KIND_HEADER || fr.nKind == DEMUX_KIND_PRIVATE || !fr.pData || !fr.nLength)
            continue;
        MakerFrame f;
        f.kind = fr.nKind;
        f.timeMs = fr.nTimeLow;
        f.frameRate = fr.fFrameRate;
        f.width = fr.wWidth;
        f.height = fr.wHeight;
        f.restart = m_bRestart;
        m_bRestart = false;
        f.data.assign(fr.pData, fr.pData + fr.nLength);
        std::lock_guard<std::mutex> lock(m_mx);
        QueueLocked(std::move(f));
    }
}

bool PushQueue::Pop(MakerFrame* f)
{
    std::unique_lock<std::mutex> lock(m_mx);
    m_cv.wait(lock, [this] { return m_bEnded || !m_frames.empty(); });
    if (m_bEnded) {
        if (!m_nDrain || m_frames.empty())
            return false;
        --m_nDrain;
    }
    *f = std::move(m_frames.front());
    m_frames.pop_front();
    m_nBytes -= f->data.size();
    return true;
}

void PushQueue::PushFront(MakerFrame&& f)
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_nBytes += f.data.size();
    m_frames.push_front(std::move(f));
    if (m_bEnded)
        ++m_nDrain;
    m_cv.notify_all();
}

bool PushQueue::PeekKey(MakerFrame* f)
{
    std::unique_lock<std::mutex> lock(m_mx);
    for (;;) {
        while (!m_frames.empty() && m_frames.front().kind != DEMUX_KIND_KEY) {
            m_nBytes -= m_frames.front().data.size();
            m_frames.pop_front();
            if (m_bEnded && m_nDrain)
                --m_nDrain;
        }
        if (m_bEnded && (!m_nDrain || m_frames.empty()))
            return false;
        if (!m_frames.empty()) {
            *f = m_frames.front();
            return true;
        }
        m_cv.wait(lock);
    }
}

void PushQueue::EndInput()
{
    // The demultiplexer holds the last frame until more data ends it: the
    // end of the input does, so the stream's last picture is converted too.
    std::lock_guard<std::mutex> in(m_mxInput);
    if (m_pDemux && m_pDemux->EndOfData() == DEMUX_OK)
        TakeFrames();
    std::lock_guard<std::mutex> lock(m_mx);
    m_bEnded = true;
    m_nDrain = m_frames.size();
    m_cv.notify_all();
}

void PushQueue::Reopen()
{
    std::lock_guard<std::mutex> lock(m_mx);
    m_bEnded = false;
    m_nDrain = 0;
}

size_t PushQueue::QueuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nBytes;
}

uint64_t PushQueue::DroppedFrames() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_nDropped;
}

} // namespace rcl
