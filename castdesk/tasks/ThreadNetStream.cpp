/*
 * Re-publishes a network stream: a CNetStream session pulls the packets and the publisher sends
 * them on. The task's thread opens the publisher, then the session, and afterwards only reports
 * success and polls for pause or removal. Packets reach OnStreamData() on Streamtap's thread,
 * where they are converted and fed straight to the publisher. The threads meet in atomic flags:
 * success is reported once m_bOpenOk, m_bStreamOk and m_bDataOk are all set, so a connection that
 * has delivered no usable packet does not count yet.
 */
#include "ThreadNetStream.h"

#include <new>

#include "NetStream.h"

namespace {
constexpr int kNoHeader = static_cast<int>(0x800000ffu);
}

CThreadNetStream::CThreadNetStream() = default;

CThreadNetStream::~CThreadNetStream()
{
    // Also a connection attempt nobody asked to end is ended, not waited out.
    if (isRunning() && !m_bRemove.load())
        Close(m_iTaskId, true);
    // The loop uses both the publisher and the session, so neither may be deleted before it has
    // ended.
    EndAndWait();
    delete m_pProtocol;
    m_pProtocol = nullptr;
    delete m_pNetStream;
}

bool CThreadNetStream::Open(QString strTaskName, QString strFileName, QString strUrlTail, int iProtocolType,
                            int iTaskId)
{
    StoreArgs(strTaskName, strFileName, strUrlTail, iProtocolType, iTaskId);
    if (!m_pNetStream) {
        m_pNetStream = new (std::nothrow) CNetStream;
        if (!m_pNetStream)
            return false;
        // Queued because OnNetMsg() closes the session, which must not happen inside the session's
        // own emit.
        if (!connect(m_pNetStream, &CNetStream::SigNetStreamMsg, this, &CThreadNetStream::OnNetMsg,
                     Qt::QueuedConnection))
            return false;
    }
    if (!m_pProtocol) {
        m_pProtocol = CreatePublisher(m_iProtocol);
        if (!m_pProtocol)
            return false;
        if (!connect(m_pProtocol, SIGNAL(SigDetRet(int)), this, SLOT(OnProtoError(int)), Qt::QueuedConnection))
            return false;
    }
    // RunLoop() skips the connection while this flag is set, so it has to be cleared before the
    // thread starts.
    m_bRemove.store(false);
    ArmAndStart();
    return true;
}

bool CThreadNetStream::Close(int iTaskId, bool remove)
{
    if (!RequestChange(iTaskId, remove, true))
        return false;
    // A removal ends a connection attempt at once rather than waiting out
    // Streamtap's time-outs; the close is said again while the open has not
    // yet reached the point where it can be ended.
    for (int i = 0; remove && m_pNetStream && m_bStreamOpening.load() && i < 500; ++i) {
        // Up to 500 turns of 10 ms, so about 5 s of waiting besides the time the calls themselves
        // take. A pause does not enter the loop and leaves the connection attempt alone.
        m_pNetStream->Close();
        if (m_bStreamOpening.load())
            msleep(10);
    }
    return true;
}

void CThreadNetStream::OnProtoError(int code)
{
    emit SigDetRet(code);
    emit SigUpdateTask(Info(PUBLISH_FAIL));
}

void CThreadNetStream::OnNetMsg(int)
{
    // Whatever its code, a message of the session is the loss of the stream.
    emit SigDetRet(19);
    emit SigUpdateTask(Info(PUBLISH_FAIL));
    if (m_pNetStream)
        m_pNetStream->Close();
    // Keeps the loop from closing the session a second time on removal, and holds back a success
    // report not yet sent.
    m_bStreamOk.store(false);
    m_bFeeding.store(false);
}

void CThreadNetStream::StreamDataCallBack(int, int nDataType, char* pData, int nLength, void* pUser)
{
    static_cast<CThreadNetStream*>(pUser)->OnStreamData(nDataType, pData, nLength);
}

void CThreadNetStream::OnStreamData(int nDataType, char* pData, int nLength)
{
    if (m_bRemove.load() || !m_bFeeding.load())
        return;
    STPUBLISHDATA in, out;
    in.iDataType = nDataType;
    in.iLength = nLength;
    in.pData = reinterpret_cast<const unsigned char*>(pData);
    const int r = m_pProtocol->ConvertStreamData(in, m_iProtocol, &out, &m_bConverted);
    if (m_bConverted) {
        // The conversion result is reported once, at the first call that leaves m_bConverted set.
        // Results 0 and 1 let the packet through; a 2, for example, clears m_bFeeding, so the
        // packets after it are dropped at the top.
        if (m_nConvertedHeaders == 0) {
            emit SigDetRet(r);
            if (r != 0 && r != 1) {
                m_bDataOk.store(false);
                m_bFeeding.store(false);
                emit SigUpdateTask(Info(PUBLISH_FAIL));
            }
        }
        ++m_nConvertedHeaders;
    }
    if (r != 0 && r != 1)
        return;
    m_bDataOk.store(true);
    // Looked at again because a pause or removal may have come during the conversion.
    if (m_bRemove.load() || !m_bFeeding.load())
        return;
    const int rIn = m_pProtocol->InputData(out, 0);
    if (rIn != 0 && rIn != kNoHeader) {
        emit SigDetRet(67);
        emit SigUpdateTask(Info(PUBLISH_FAIL));
        // Stops at the first failure, so that the packets that follow do not each report it again.
        m_bFeeding.store(false);
    }
}

void CThreadNetStream::run()
{
    if (m_pProtocol && m_pNetStream && !EndedBeforeStart())
        RunLoop();
    if (EndRun())
        emit SigUpdateTask(Info(PUBLISH_PAUSE, true));
}

void CThreadNetStream::RunLoop()
{
    // Set before the session opens, so that its first packets already have a receiver.
    m_pNetStream->SetDataCallBack(&CThreadNetStream::StreamDataCallBack, this);
    STPUBLISHOPEN open;
    open.iType = 1;
    open.strTaskName = m_strTaskName;
    open.strFileName = m_strFileName;
    open.strUrlTail = m_strUrlTail;
    open.iTaskId = m_iTaskId;
    open.iCheckResult = 0;
    if (!m_pProtocol->Open(open)) {
        emit SigUpdateTask(Info(PUBLISH_FAIL));
        // Without a publisher the connection is not attempted, but the loop below still runs to
        // answer a pause or removal.
        m_bOpenOk.store(false);
    }
    if (m_bOpenOk.load()) {
        // Marked before the removal is looked at: a Close that comes now
        // either is seen here or sees the mark and ends the attempt.
        m_bStreamOpening.store(true);
        const bool opened = !m_bRemove.load() && m_pNetStream->Open(m_strFileName);
        m_bStreamOpening.store(false);
        if (!opened) {
            m_bStreamOk.store(false);
            // A task deleted while connecting reports nothing but its end.
            if (!m_bRemove.load()) {
                emit SigDetRet(19);
                emit SigUpdateTask(Info(PUBLISH_FAIL));
            }
        }
    }
    while (m_bRunning.load()) {
        if (m_bFirstReport.load() && m_bOpenOk.load() && m_bStreamOk.load() && m_bDataOk.load()) {
            m_bFirstReport.store(false);
            emit SigUpdateTask(Info(PUBLISH_SUCCESS));
        }
        // Taken and cleared in one step before the work, so a request that arrives during a
        // pause's turn stays set for the next one.
        if (m_bChange.exchange(false)) {
            const bool remove = m_bRemove.load();
            m_bRunning.store(!remove);
            // The session closes before the publisher that its packets are fed to.
            if (m_bStreamOk.load() && remove)
                m_pNetStream->Close();
            if (m_bOpenOk.load() && remove)
                m_pProtocol->Close();
            if (!remove || ClaimFinal())
                emit SigUpdateTask(Info(PUBLISH_PAUSE, remove));
        }
        if (m_bRunning.load())
            msleep(100);
    }
}
