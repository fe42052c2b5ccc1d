/*
 * Serves a task's packets through one process-wide Streamhub server and a publish of the task's
 * own. Open sets the audio choice, asks for the server and builds the URL, but makes no publish.
 * The media header and then the codec info fill m_info and m_param, which StartPublish hands over
 * at the first packet. Both hold pointers into m_url, m_headerCopy, m_sps and m_pps, so these must
 * stay in place while the publish exists.
 */
#include "RtspPulisher.h"

#include <cstring>

#include "CodecInfo.h"
#include "LocalAddress.h"
#include "PublishServer.h"
#include "PublishSettings.h"

namespace {

// Set by the first CreateServer that succeeds; the server lives to the end.
CPublishServer g_server;

// Low byte first on any host: bytes 00 01 give 0x0100.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

CRtspPulisher::CRtspPulisher() : CRemuxPublisher(CRemuxFeed::Order::RegisterThenStart) {}

CRtspPulisher::~CRtspPulisher()
{
    // Nothing may call back into a deleted publisher.
    Close();
    m_feed.Discard();
}

bool CRtspPulisher::CreateServer()
{
    return g_server.Create([](CPublishSettings& s) { return SHUB_Create(SHUB_SERVER_RTSP, s.GetRtspPort()); },
                           [] { return SHUB_Start(10); });
}

int CRtspPulisher::DestroyServer()
{
    return g_server.Destroy([] { return SHUB_Stop(); }, [] { return SHUB_Destory(); });
}

bool CRtspPulisher::Open(const STPUBLISHOPEN& open)
{
    // Bit 0 switches audio off: 0 or 2 keeps it, 1 or 3 drops it.
    m_audioEnabled.store((open.iCheckResult & 1) == 0);
    if (!CreateServer())
        return false;
    QString address;
    GetLocalIp(address);
    CPublishSettings* settings = CPublishSettings::GetInstance();
    QString url = "rtsp://" + address + ":" + QString::number(settings ? settings->GetRtspPort() : 0) +
                  (open.iType == 0 ? "/vod/" : "/live/") + open.strUrlTail;
    QByteArray local = url.toLocal8Bit();
    // m_url has 129 bytes, so a URL of 128 still leaves room for the terminating zero.
    if (local.size() > 128)
        return false;
    std::memset(m_url, 0, sizeof m_url);
    std::memcpy(m_url, local.constData(), static_cast<size_t>(local.size()));
    m_info.reserved = 0;
    m_info.url = m_url;
    m_info.urlLength = local.size();
    return true;
}

int32_t CRtspPulisher::MsgCallBack(int32_t, const char*, void*)
{
    return 0;
}

void CRtspPulisher::OnMediaHeader()
{
    m_info.headerLength = 40;
    m_info.header = m_headerCopy;
}

int32_t CRtspPulisher::SendToServer(const RMXL_DETAIL_DATA& r)
{
    return SHUB_InputData(m_publishIndex, 0, const_cast<uint8_t*>(r.pData), static_cast<int32_t>(r.nLength));
}

void CRtspPulisher::OnCodecInfo(const RMXL_DETAIL_DATA& r)
{
    // Once Streamhub holds the pointers, the copies stay as they are.
    if (m_publishStarted.load())
        return;
    CodecInfo info;
    if (!ParseCodecInfo(r.pData, r.nLength, &info)) {
        Fail();
        return;
    }
    // Moved into members before their pointers are taken, since info is gone when this returns.
    m_sps = std::move(info.sps);
    m_pps = std::move(info.pps);
    SHUB_PUBLISH_PARAM& p = m_param;
    p.sessionName = nullptr;
    p.reserved1 = 0;
    p.reserved2 = 8000;
    // Read from the copied media header, so that record has to arrive before this one.
    p.videoCodec = Le16(m_headerCopy + 10);
    p.videoPayloadType = static_cast<int32_t>(info.videoPayloadType);
    p.sps = m_sps.empty() ? nullptr : m_sps.data();
    p.spsLen = static_cast<int32_t>(m_sps.size());
    p.pps = m_pps.empty() ? nullptr : m_pps.data();
    p.ppsLen = static_cast<int32_t>(m_pps.size());
    if (m_audioEnabled.load()) {
        p.audioCodec = Le16(m_headerCopy + 12);
        p.audioPayloadType = static_cast<int32_t>(info.audioPayloadType);
    } else {
        p.audioCodec = 0;
        p.audioPayloadType = 0;
    }
    const float one = 1.0f;
    const double zero = 0.0;
    std::memset(p.reserved4, 0, sizeof p.reserved4);
    std::memcpy(p.reserved4, &one, sizeof one);
    std::memcpy(p.reserved4 + 8, &zero, sizeof zero);
    std::memcpy(p.reserved4 + 16, &zero, sizeof zero);
}

int CRtspPulisher::StartPublish()
{
    if (m_publishStarted.load())
        return static_cast<int>(0x80000001u);
    // Counted even when the create below fails; Close takes it back.
    ++m_publishCount;
    int32_t index = SHUB_CreatePublish(&m_info);
    if (index < 0)
        return static_cast<int>(0x80000001u);
    // Stored before the steps that can fail: Close then finds the index and destroys the publish,
    // without a stop because m_publishStarted is still false.
    m_publishIndex = index;
    SHUB_SetMsgCallBack(index, &CRtspPulisher::MsgCallBack, nullptr);
    int32_t r = SHUB_SetPublishParam(index, 2, &m_param, static_cast<int32_t>(sizeof m_param));
    if (r != 0)
        return r;
    return SHUB_StartPublish(index);
}

bool CRtspPulisher::Close()
{
    // Nothing made: nothing to call.
    auto idle = [this](bool transform) { return !transform && m_publishIndex < 0 && m_publishCount <= 0; };
    return m_feed.Close(idle, [this] {
        bool ok = true;
        if (m_publishIndex >= 0) {
            // A refused stop skips the destroy and keeps the index, flag and count, so idle stays
            // false for a later Close.
            if (m_publishStarted.load() && SHUB_StopPublish(m_publishIndex) != 0)
                ok = false;
            if (ok && SHUB_DestoryPublish(m_publishIndex) != 0)
                ok = false;
            if (ok) {
                m_publishIndex = -1;
                m_publishStarted.store(false);
            }
        }
        if (ok && m_publishCount > 0)
            --m_publishCount;
        return ok;
    });
}

int CRtspPulisher::ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted)
{
    int result = m_feed.ConvertStreamData(in, protocol, out, converted);
    // OnCodecInfo reads this flag, so a conversion affects the publish only if it comes before
    // that record.
    if (out && converted && *converted)
        m_audioEnabled.store(result == 0);
    return result;
}
