#include "NetStream.h"

#include "Streamtap.h"
#include "debuglog.h"

CNetStream::CNetStream() : QObject(nullptr) {}

CNetStream::~CNetStream() { Close(); }

void CNetStream::SetDataCallBack(NetStreamDataCallBack pfn, void* pUser)
{
    std::lock_guard<std::mutex> l(m_cbLock);
    m_target = DataTarget{pfn, pUser};
}

int CNetStream::Session() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_nSession;
}

bool CNetStream::Open(QString url)
{
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_nSession >= 0 || m_bOpening)
            return false; // one session at a time
        m_bOpening = true;
        m_bAbort = false;
    }
    // The URL may carry a user name and password: it goes into no debug line.
    const int id = STAP_Create(url.toLocal8Bit().constData(), 0);
    int rOpen = -1, rMsg = 0;
    bool aborted = false;
    if (id >= 0) {
        {
            std::lock_guard<std::mutex> l(m_lock);
            m_nSession = id;
            aborted = m_bAbort;
        }
        if (!aborted) {
            // Also before the open: a stream that ends right after it starts would
            // otherwise end unheard.
            STAP_SetMsgCallBack(id, ForwardMsg, this);
            rOpen = STAP_Open(id, ForwardData, this);
            if (rOpen == 0)
                rMsg = STAP_SetMsgCallBack(id, ForwardMsg, this);
        }
    }
    std::lock_guard<std::mutex> l(m_lock);
    aborted = aborted || m_bAbort;
    if (id < 0 || rOpen != 0 || rMsg != 0 || aborted) {
        if (id < 0)
            widgetry::DebugLine("CNetStream::Open() STAP_Create FAIL");
        else
            widgetry::DebugLine(QString("CNetStream::Open() STAP_Open FAIL ret=0x%1%2")
                                    .arg(uint32_t(rOpen), 0, 16)
                                    .arg(aborted ? " (closed while opening)" : ""));
        if (id >= 0)
            STAP_Destroy(id);
        m_nSession = -1;
    }
    m_bOpening = false;
    m_opened.notify_all();
    return m_nSession >= 0;
}

bool CNetStream::Close()
{
    std::unique_lock<std::mutex> l(m_lock);
    if (m_bOpening) {
        // Ends the running open and waits for it; the opening thread frees the
        // session. STAP_Close is said again while the open has not yet reached
        // the point where a close can end it.
        m_bAbort = true;
        for (int i = 0; i < 200 && m_bOpening; ++i) {
            if (m_nSession >= 0)
                STAP_Close(m_nSession);
            m_opened.wait_for(l, std::chrono::milliseconds(10), [this] { return !m_bOpening; });
        }
        if (m_bOpening)
            return false;
    }
    if (m_nSession < 0)
        return true;
    const int rClose = STAP_Close(m_nSession);
    int rDestroy = -1;
    if (rClose == 0) {
        rDestroy = STAP_Destroy(m_nSession);
        if (rDestroy == 0)
            m_nSession = -1;
    }
    return rClose == 0 && rDestroy == 0;
}

void CNetStream::ForwardData(int hSession, int nDataType, char* pData, int nLength, void* pUser)
{
    auto* self = static_cast<CNetStream*>(pUser);
    DataTarget t;
    {
        std::lock_guard<std::mutex> l(self->m_cbLock);
        t = self->m_target;
    }
    if (t.pfn)
        t.pfn(hSession, nDataType, pData, nLength, t.user);
}

void CNetStream::ForwardMsg(int, int nMsgType, const char*, int, void* pUser)
{
    emit static_cast<CNetStream*>(pUser)->SigNetStreamMsg(nMsgType);
}
