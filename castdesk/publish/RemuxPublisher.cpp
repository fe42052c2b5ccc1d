/*
 * Sorts the transform's records by type: the media header is copied and counted, codec info goes
 * to its hook, and packets start the publish and are then sent. A packet runs through OnPacket,
 * the feed's Deliver and SendPacket. While m_healthy is false, input is refused and records are
 * dropped.
 */
#include "RemuxPublisher.h"

#include <cstring>

CRemuxPublisher::CRemuxPublisher(CRemuxFeed::Order order)
    : m_feed(&CRemuxPublisher::DetailDataCallBack, this, order, m_keyResetInStream)
{
}

void CRemuxPublisher::SetPacingClock(IPacingClock* clock)
{
    m_feed.SetPacingClock(clock);
}

int CRemuxPublisher::InputData(const STPUBLISHDATA& data, int skip)
{
    if (!m_healthy.load())
        return UNHEALTHY;
    return m_feed.Input(data, skip, m_healthy);
}

int32_t CRemuxPublisher::DetailDataCallBack(RMXL_DETAIL_DATA* record, void* user)
{
    CRemuxPublisher* p = static_cast<CRemuxPublisher*>(user);
    if (!record || !p || !p->m_healthy.load())
        return 0;
    p->OnDetail(*record);
    return 0;
}

void CRemuxPublisher::Fail()
{
    // The release is left to the task's next Close: no lock is taken here.
    m_healthy.store(false);
    emit SigDetRet(67);
}

void CRemuxPublisher::OnCodecInfo(const RMXL_DETAIL_DATA&) {}

void CRemuxPublisher::OnMissingHeader()
{
    Fail();
}

void CRemuxPublisher::OnDetail(const RMXL_DETAIL_DATA& r)
{
    switch (r.wDataType) {
    case 1:
        if (!r.pData || r.nLength < 40)
            return;
        std::memcpy(m_headerCopy, r.pData, 40);
        OnMediaHeader();
        // Raised only after the copy and the hook, because OnPacket takes a nonzero count to mean
        // the header is ready.
        m_headerCount.fetch_add(1);
        return;
    case 5: OnCodecInfo(r); return;
    case 2:
    case 3:
    case 4: OnPacket(r); return;
    default: return;
    }
}

void CRemuxPublisher::OnPacket(const RMXL_DETAIL_DATA& r)
{
    if (m_headerCount.load() == 0) {
        OnMissingHeader();
        return;
    }
    if (!m_publishStarted.load()) {
        if (StartPublish() != 0) {
            Fail();
            return;
        }
        m_publishStarted.store(true);
    }
    m_feed.Deliver(r, [this](const RMXL_DETAIL_DATA& p) { return SendPacket(p); });
}

bool CRemuxPublisher::SendPacket(const RMXL_DETAIL_DATA& r)
{
    // Set before the test below, so the first packet of kind 3 goes out itself. Earlier packets
    // are still paced but not sent, and return true so that delivery goes on.
    if (r.wFrameKind == 3)
        m_keyFrameSeen.store(true);
    if (r.wDataType == 2) {
        if (!m_feed.Pace(r.nTimeStamp, m_timeResets.load()))
            return false; // being closed
        m_refTimeStamp.store(r.nTimeStamp);
    }
    if (!m_keyFrameSeen.load())
        return true;
    if (SendToServer(r) != 0) {
        Fail();
        return false;
    }
    m_sentPackets.fetch_add(1);
    return true;
}
