#include "HtrlPublisher.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "PublishSettings.h"

namespace {

// Set by the first CreateServer that succeeds; the server lives to the end.
std::atomic<bool> g_hlsServerStarted{false};
// Network and desktop tasks open on their own threads: one creation at a time.
std::mutex g_hlsServerMx;

constexpr int kCreateAttempts = 5;
constexpr auto kCreatePause = std::chrono::milliseconds(200);
constexpr size_t kMaxTail = 123; // the tail and ".m3u8" fill the 128 bytes

// Lines meant for a debugger: on standard error when asked for.
void DebugLine(const QString& text)
{
    static const bool on = std::getenv("CASTDESK_DEBUG") != nullptr;
    if (on)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

CHtrlPublisher::CHtrlPublisher() : m_feed(&CHtrlPublisher::DetailDataCallBack, this, CRemuxFeed::Order::StartThenRegister, m_keyResetInStream) {}

CHtrlPublisher::~CHtrlPublisher()
{
    // Nothing may call back into a deleted publisher, nor hold its records.
    Close();
    m_feed.Discard();
    if (m_publishId >= 0) {
        SEGCAST_StopPublish(m_publishId);
        SEGCAST_DestoryPublish(m_publishId);
    }
}

void CHtrlPublisher::SetPacingClock(IPacingClock* clock)
{
    m_feed.SetPacingClock(clock);
}

bool CHtrlPublisher::CreateServer()
{
    if (g_hlsServerStarted.load())
        return true;
    std::lock_guard<std::mutex> lock(g_hlsServerMx);
    if (g_hlsServerStarted.load())
        return true;
    CPublishSettings* settings = CPublishSettings::GetInstance();
    if (!settings)
        return false;
    int attempt = 0;
    while (SEGCAST_Create(SEGCAST_SERVER_HLS, settings->GetHlsPort()) != 0) {
        // Fails for good while a server of a failed start still exists.
        if (++attempt >= kCreateAttempts)
            return false;
        std::this_thread::sleep_for(kCreatePause);
    }
    if (SEGCAST_Start(10) != 0)
        return false;
    g_hlsServerStarted.store(true);
    return true;
}

int CHtrlPublisher::DestroyServer()
{
    // A server made again after this one is gone (a new window in the same
    // process) must really be made, not taken as running.
    std::lock_guard<std::mutex> lock(g_hlsServerMx);
    int r = SEGCAST_Stop();
    if (r == 0)
        r = SEGCAST_Destory();
    if (r == 0)
        g_hlsServerStarted.store(false);
    return r;
}

bool CHtrlPublisher::Open(const STPUBLISHOPEN& open)
{
    m_audioEnabled.store((open.iCheckResult & 1) == 0);
    if (!CreateServer())
        return false;
    QByteArray tail = open.strUrlTail.toLocal8Bit();
    if (static_cast<size_t>(tail.size()) > kMaxTail)
        return false;
    QByteArray name = tail + ".m3u8";
    std::memset(m_name, 0, sizeof m_name);
    std::memcpy(m_name, name.constData(), static_cast<size_t>(name.size()));
    m_info.reserved = 0;
    m_info.name = m_name;
    m_info.nameLength = name.size();
    m_param.first = 1;
    m_param.second = 2;
    ++m_publishCount;
    return true;
}

int CHtrlPublisher::InputData(const STPUBLISHDATA& data, int skip)
{
    if (!m_healthy.load())
        return UNHEALTHY;
    return m_feed.Input(data, skip, m_healthy);
}

int32_t CHtrlPublisher::DetailDataCallBack(RMXL_DETAIL_DATA* record, void* user)
{
    CHtrlPublisher* p = static_cast<CHtrlPublisher*>(user);
    if (!record || !p || !p->m_healthy.load())
        return 0;
    p->OnDetail(*record);
    return 0;
}

int32_t CHtrlPublisher::MsgCallBack(int32_t id, const char* text, void*)
{
    DebugLine(QStringLiteral("HLS nStreamId %1 time %2").arg(id).arg(QDateTime::currentDateTime().toString(QString())));
    DebugLine(QStringLiteral("PcInfo %1").arg(QString::fromLocal8Bit(text ? text : "")));
    return 0;
}

void CHtrlPublisher::Fail()
{
    // The release is left to the task's next Close: no lock is taken here.
    m_healthy.store(false);
    emit SigDetRet(67);
}

void CHtrlPublisher::OnDetail(const RMXL_DETAIL_DATA& r)
{
    switch (r.wDataType) {
    case 1:
        if (!r.pData || r.nLength < 40)
            return;
        std::memcpy(m_headerCopy, r.pData, 40);
        m_info.headerLength = 40;
        m_info.header = m_headerCopy;
        m_headerCount.fetch_add(1);
        return;
    case 2:
    case 3:
    case 4: OnPacket(r); return;
    default: return; // the codec information too: Segcast reads the packets
    }
}

void CHtrlPublisher::OnPacket(const RMXL_DETAIL_DATA& r)
{
    if (m_headerCount.load() == 0) {
        // Ends publishing without a word: the task's next input is refused.
        m_healthy.store(false);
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

bool CHtrlPublisher::SendPacket(const RMXL_DETAIL_DATA& r)
{
    if (r.wFrameKind == 3)
        m_keyFrameSeen.store(true);
    if (r.wDataType == 2) {
        if (!m_feed.Pace(r.nTimeStamp, m_timeResets.load()))
            return false; // being closed
        m_refTimeStamp.store(r.nTimeStamp);
    }
    if (!m_keyFrameSeen.load())
        return true;
    if (SEGCAST_InputData(m_publishId, 0, const_cast<uint8_t*>(r.pData), static_cast<int32_t>(r.nLength)) != 0) {
        Fail();
        return false;
    }
    m_sentPackets.fetch_add(1);
    return true;
}

int CHtrlPublisher::StartPublish()
{
    if (m_publishStarted.load())
        return static_cast<int>(0x80000001u);
    ++m_publishCount;
    int32_t id = SEGCAST_CreatePublish(&m_info);
    if (id < 0)
        return static_cast<int>(0x80000001u);
    m_publishId = id;
    SEGCAST_SetMsgCallBack(id, &CHtrlPublisher::MsgCallBack, nullptr);
    int32_t r = SEGCAST_SetPublishParam(id, 0, &m_param, static_cast<int32_t>(sizeof m_param));
    if (r != 0)
        return r;
    return SEGCAST_StartPublish(id);
}

bool CHtrlPublisher::Close()
{
    auto idle = [this](bool) { return m_publishCount <= 0; };
    return m_feed.Close(idle, [this] {
        bool ok = true;
        if (m_publishId >= 0) {
            if (SEGCAST_StopPublish(m_publishId) != 0 || SEGCAST_DestoryPublish(m_publishId) != 0)
                ok = false;
            if (ok) {
                m_publishId = -1;
                m_publishStarted.store(false);
            }
        }
        if (ok && m_publishCount > 0)
            --m_publishCount;
        return ok;
    });
}

int CHtrlPublisher::ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted)
{
    return m_feed.ConvertStreamData(in, protocol, out, converted);
}
