// Flowguard for push-mode UDP live views: the packets go to a Flowguard
// client, whose thread hands back the raw data for the callbacks.
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "Flowguard.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "module/preview/PreviewSession.h"

namespace {

// Flowguard's tuning values for a live view; their meaning is Flowguard's.
const uint32_t kQosValues[3] = {8, 10, 0};

std::mutex& MakeQosLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

int CNetPreviewSession::CreateQosConvert()
{
    if (!m_pushMode || m_link.mode.nEffectiveMode == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> made(MakeQosLock());
    std::lock_guard<std::mutex> g(m_qosLock);
    if (m_qos) {
        return 0;
    }
    if (CQosOperate::LoadQosLib() == 0) {
        return -1;
    }
    std::unique_ptr<CQosOperate> q(new (std::nothrow) CQosOperate);
    if (!q) {
        CQosOperate::UnloadQosLib();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] preview create stream qos failed[syserr: %d]", m_handle,
                    errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    ORV_QOS_CREATE_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwSize = sizeof p;
    p.fnSend = &CNetPreviewSession::QosSendCallBack;
    p.pSendUser = this;
    std::memcpy(p.dwValues, kQosValues, sizeof kQosValues);
    const int client = CQosOperate::private_qos_client_create(&p);
    if (client < 0) {
        // The load is given back too: no object is left for the delete to do it.
        CQosOperate::UnloadQosLib();
        return -1;
    }
    q->m_nClient = client;
    CQosOperate::private_qos_client_set_mode(client, ORV_QOS_MODE_HEADED);
    CQosOperate::private_qos_client_set_cb_for_raw_data(client, &CNetPreviewSession::QosDataCallBack, this);
    m_qos = std::move(q);
    return 0;
}

// Taken out under the lock, destroyed outside it: the destroy waits for a
// running raw-data callback, which takes the callback lock, under which the
// receive side adds packets with this lock held.
void CNetPreviewSession::DeleteQosConvert()
{
    std::unique_ptr<CQosOperate> q;
    {
        std::lock_guard<std::mutex> g(m_qosLock);
        if (!IsPushUdp()) {
            return;
        }
        q.swap(m_qos);
    }
    if (!q) {
        return;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] DeleteQosConvert", m_handle);
    CQosOperate::private_qos_client_destroy(q->m_nClient);
    q.reset();
    CQosOperate::UnloadQosLib();
}

bool CNetPreviewSession::AddToQos(const uint8_t* data, uint32_t length)
{
    std::lock_guard<std::mutex> g(m_qosLock);
    if (!m_qos) {
        return false;
    }
    CQosOperate::private_qos_client_add_pacekt(m_qos->m_nClient, data, static_cast<int>(length));
    return true;
}

int CNetPreviewSession::QosSendCallBack(int, const void* data, int len, void* user)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(user);
    if (s == nullptr || data == nullptr || len <= 8) {
        return -1;
    }
    int32_t link = -1;
    {
        std::lock_guard<std::mutex> g(s->m_linkLock);
        link = s->m_link.mainLink;
    }
    SEND_BUF send{const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) + 8, static_cast<uint32_t>(len - 8), 0};
    return SendContentWithoutRecvInConnection(link, &send, 5000);
}

void CNetPreviewSession::QosDataCallBack(int, const void* data, int len, void* user)
{
    CNetPreviewSession* s = static_cast<CNetPreviewSession*>(user);
    if (s == nullptr || data == nullptr || len <= 0 || s->m_stopping.load() != 0) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t length = static_cast<uint32_t>(len);
    if (s->m_streamFormat.load() == kStreamFormatStandard) {
        s->DispatchData(2, bytes, length);
        return;
    }
    std::lock_guard<std::recursive_mutex> g(s->m_callbackLock);
    s->GiveHeadersPending();
    uint8_t* buffer = const_cast<uint8_t*>(bytes);
    if (s->m_para.fnDataCallBack != nullptr) {
        s->m_para.fnDataCallBack(s->m_handle, 2, buffer, length, s->m_para.dwUser);
    }
    if (s->m_para.fnDataCallBack2 != nullptr) {
        s->m_para.fnDataCallBack2(s->m_handle, 2, buffer, length, s->m_para.dwUser2);
    }
}
