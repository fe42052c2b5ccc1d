/*
 * Keeps one HLS publish on the process-wide Segcast server. Open makes sure that server runs and
 * fills the name and parameters; StartPublish hands them to Segcast and keeps the returned id,
 * which SendToServer then uses for each packet. Close shuts the feed first and the publish after
 * it, and the destructor ends whatever Close left.
 */
#include "HtrlPublisher.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PublishServer.h"
#include "PublishSettings.h"

namespace {

// Set by the first CreateServer that succeeds; the server lives to the end.
CPublishServer g_hlsServer;

constexpr size_t kMaxTail = 123; // the tail and ".m3u8" fill the 128 bytes

// Lines meant for a debugger: on standard error when asked for.
void DebugLine(const QString& text)
{
    static const bool on = std::getenv("CASTDESK_DEBUG") != nullptr;
    if (on)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

CHtrlPublisher::CHtrlPublisher() : CRemuxPublisher(CRemuxFeed::Order::StartThenRegister) {}

CHtrlPublisher::~CHtrlPublisher()
{
    // Nothing may call back into a deleted publisher, nor hold its records.
    Close();
    // Close leaves the transform or the id in place when a step fails, and does nothing when the
    // count is already zero, so both are looked at again here.
    m_feed.Discard();
    if (m_publishId >= 0) {
        SEGCAST_StopPublish(m_publishId);
        SEGCAST_DestoryPublish(m_publishId);
    }
}

bool CHtrlPublisher::CreateServer()
{
    // The port is read anew on each attempt, so a change between two tries takes effect.
    return g_hlsServer.Create(
        [](CPublishSettings& s) { return SEGCAST_Create(SEGCAST_SERVER_HLS, s.GetHlsPort()); },
        [] { return SEGCAST_Start(10); });
}

int CHtrlPublisher::DestroyServer()
{
    return g_hlsServer.Destroy([] { return SEGCAST_Stop(); }, [] { return SEGCAST_Destory(); });
}

bool CHtrlPublisher::Open(const STPUBLISHOPEN& open)
{
    m_audioEnabled.store((open.iCheckResult & 1) == 0);
    if (!CreateServer())
        return false;
    QByteArray tail = open.strUrlTail.toLocal8Bit();
    // The limit counts bytes after the local encoding, not characters. A tail of 123 bytes plus 5
    // for the suffix makes 128, and the last of the 129 bytes in m_name stays zero as terminator;
    // a longer tail is refused, not cut.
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

int32_t CHtrlPublisher::MsgCallBack(int32_t id, const char* text, void*)
{
    DebugLine(QStringLiteral("HLS nStreamId %1 time %2").arg(id).arg(QDateTime::currentDateTime().toString(QString())));
    DebugLine(QStringLiteral("PcInfo %1").arg(QString::fromLocal8Bit(text ? text : "")));
    return 0;
}

void CHtrlPublisher::OnMediaHeader()
{
    m_info.headerLength = 40;
    m_info.header = m_headerCopy;
}

void CHtrlPublisher::OnMissingHeader()
{
    m_healthy.store(false);
}

int32_t CHtrlPublisher::SendToServer(const RMXL_DETAIL_DATA& r)
{
    return SEGCAST_InputData(m_publishId, 0, const_cast<uint8_t*>(r.pData), static_cast<int32_t>(r.nLength));
}

int CHtrlPublisher::StartPublish()
{
    if (m_publishStarted.load())
        return static_cast<int>(0x80000001u);
    ++m_publishCount;
    int32_t id = SEGCAST_CreatePublish(&m_info);
    if (id < 0)
        return static_cast<int>(0x80000001u);
    // Kept before the remaining steps: if one of them fails, Close and the destructor still find
    // the id and can end the publish.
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
            // A failed stop skips the destroy, and either failure keeps the id, so Close can be
            // called again.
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
