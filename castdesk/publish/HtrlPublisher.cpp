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

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Lines meant for a debugger: on standard error when asked for.
void DebugLine(const QString& text)
{
    static const bool on = std::getenv("CASTDESK_DEBUG") != nullptr;
    if (on)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

CHtrlPublisher::CHtrlPublisher() : m_ownClock(new CMonotonicPacingClock), m_clock(m_ownClock.get()) {}

CHtrlPublisher::~CHtrlPublisher()
{
    // Nothing may call back into a deleted publisher, nor hold its records.
    Close();
    if (m_transform) {
        m_clock->Wake();
        RMXL_Stop(m_transform);
        RMXL_Release(m_transform);
        m_transform = nullptr;
    }
    if (m_publishId >= 0) {
        SEGCAST_StopPublish(m_publishId);
        SEGCAST_DestoryPublish(m_publishId);
    }
}

void CHtrlPublisher::SetPacingClock(IPacingClock* clock)
{
    m_clock = clock ? clock : m_ownClock.get();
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

int CHtrlPublisher::CreateTransform(const unsigned char* header, int length)
{
    if (!header || length < 40)
        return NO_HEADER;
    std::memcpy(m_mediaHeader, header, 40);
    RMXL_CREATE_PARAM param{m_mediaHeader, 40, RMXL_TARGET_RTP, 0x80000};
    RMXL_HANDLE h = nullptr;
    uint32_t r = RMXL_Create(&h, &param);
    if (r != 0)
        return static_cast<int>(r);
    // Parameter sets that travel only in the session description.
    if (!m_sdpSps.empty() && !m_sdpPps.empty())
        RMXL_SetParameterSets(h, m_sdpSps.data(), static_cast<uint32_t>(m_sdpSps.size()), m_sdpPps.data(),
                              static_cast<uint32_t>(m_sdpPps.size()));
    m_clock->Rearm();
    // Started before the callback is registered: nothing comes out before
    // the first input, which follows this call.
    r = RMXL_Start(h, 0, 0);
    if (r == 0)
        r = RMXL_RegisterDetailDataCallBack(h, &CHtrlPublisher::DetailDataCallBack, this);
    if (r != 0) {
        RMXL_Stop(h);
        RMXL_Release(h);
        return static_cast<int>(r);
    }
    m_transform = h;
    m_keyResetInStream.store(true);
    return 0;
}

int CHtrlPublisher::InputData(const STPUBLISHDATA& data, int skip)
{
    if (!m_healthy.load())
        return UNHEALTHY;
    std::unique_lock<std::mutex> lock(m_mx);
    if (m_closing)
        return 0;
    int result = 0;
    if (data.iDataType == 4 && !m_transformCreated.load()) {
        result = CreateTransform(data.pData, data.iLength);
        if (result != 0 && result != NO_HEADER) {
            m_healthy.store(false);
            return NO_HEADER;
        }
        m_transformCreated.store(true);
    }
    if (data.pData && data.iLength > 0 && m_transform && skip == 0) {
        RMXL_HANDLE h = m_transform;
        ++m_feeding;
        lock.unlock();
        // May block while Remuxlib's queue is full; Close's RMXL_Stop wakes it.
        uint32_t r = RMXL_InputData(h, 0, data.pData, static_cast<uint32_t>(data.iLength));
        lock.lock();
        --m_feeding;
        m_cvFeed.notify_all();
        if (m_closing)
            return 0;
        result = static_cast<int>(r);
        if (r != 0 && result != NO_HEADER)
            m_healthy.store(false);
    }
    return result;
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
    if (r.wFrameKind == 3)
        m_keyFrameSeen.store(true);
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
    if (r.wDataType == 2) {
        uint32_t resets = m_timeResets.load();
        if (resets != m_seenResets) {
            m_seenResets = resets;
            m_schedule.Reanchor();
        }
        int64_t due = 0;
        if (m_schedule.Due(r.nTimeStamp, m_clock->NowNs(), &due) && !m_clock->WaitUntil(due))
            return; // being closed
        m_refTimeStamp.store(r.nTimeStamp);
    }
    if (!m_keyFrameSeen.load())
        return;
    if (SEGCAST_InputData(m_publishId, 0, const_cast<uint8_t*>(r.pData), static_cast<int32_t>(r.nLength)) != 0) {
        Fail();
        return;
    }
    m_sentPackets.fetch_add(1);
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
    std::unique_lock<std::mutex> lock(m_mx);
    if (m_publishCount <= 0)
        return true;
    m_closing = true;
    RMXL_HANDLE h = m_transform;
    lock.unlock();
    if (h) {
        // A pacing wait ends at once; RMXL_Stop wakes a blocked feeder and
        // returns once no callback runs any more.
        m_clock->Wake();
        if (RMXL_Stop(h) != 0) {
            lock.lock();
            m_closing = false;
            return false;
        }
        lock.lock();
        m_cvFeed.wait(lock, [&] { return m_feeding == 0; });
        lock.unlock();
        if (RMXL_Release(h) != 0) {
            lock.lock();
            m_closing = false;
            return false;
        }
        lock.lock();
        m_transform = nullptr;
        m_transformCreated.store(false);
        m_keyResetInStream.store(false);
        lock.unlock();
    }
    bool ok = true;
    if (m_publishId >= 0) {
        if (SEGCAST_StopPublish(m_publishId) != 0 || SEGCAST_DestoryPublish(m_publishId) != 0)
            ok = false;
        if (ok) {
            m_publishId = -1;
            m_publishStarted.store(false);
        }
    }
    lock.lock();
    if (ok && m_publishCount > 0)
        --m_publishCount;
    m_closing = false;
    return ok;
}

int CHtrlPublisher::ConvertStreamData(const STPUBLISHDATA& in, int protocol, STPUBLISHDATA* out, bool* converted)
{
    if (!out || !converted)
        return m_netCheckResult;
    if (in.iDataType != 0) {
        out->iDataType = in.iDataType;
        out->iLength = in.iLength;
        out->pData = in.pData;
        *converted = false;
        return m_netCheckResult;
    }
    SdpStreamInfo info = ParseSdpStream(reinterpret_cast<const char*>(in.pData), in.iLength);
    m_latestHeader = info.header;
    m_sdpSps = std::move(info.sps);
    m_sdpPps = std::move(info.pps);
    out->iDataType = 4;
    out->iLength = 40;
    out->pData = m_latestHeader.data();
    *converted = true;
    const uint8_t* h = m_latestHeader.data();
    m_netCheckResult = CheckStreamFormat(Le16(h + 8), Le16(h + 10), Le16(h + 12), protocol);
    return m_netCheckResult;
}
