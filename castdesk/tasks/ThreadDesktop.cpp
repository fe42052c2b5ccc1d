/*
 * Publishes the captured desktop on a thread of its own. Open() makes the publisher on its first
 * call and starts the thread; RunLoop() then opens the publisher, hooks StreamCallBack() into the
 * shared capture, sends the media header and polls the task's flags. Frames do not pass through
 * that loop: the capture hands them to StreamCallBack(), which feeds the publisher directly while
 * m_bFeeding is set and m_bRemove is clear. Close() only files a request, which the loop carries
 * out on a later turn.
 */
#include "ThreadDesktop.h"

#include "DesktopCapture.h"

namespace {
// Does not fit a 32-bit int as a positive number: the cast gives -2147483393, which InputData()
// results are compared with.
constexpr int kNoHeader = static_cast<int>(0x800000ffu);
}

CThreadDesktop::CThreadDesktop() = default;

CThreadDesktop::~CThreadDesktop()
{
    // Must come first, since the running loop still uses m_pProtocol.
    EndAndWait();
    delete m_pProtocol;
    m_pProtocol = nullptr;
}

bool CThreadDesktop::Open(QString strTaskName, QString strFileName, QString strUrlTail, int iProtocolType,
                          int iTaskId)
{
    StoreArgs(strTaskName, strFileName, strUrlTail, iProtocolType, iTaskId);
    if (!m_pProtocol) {
        m_pProtocol = CreatePublisher(m_iProtocol);
        if (!m_pProtocol)
            return false;
        if (!connect(m_pProtocol, SIGNAL(SigDetRet(int)), this, SLOT(OnProtoError(int)), Qt::QueuedConnection))
            return false;
    }
    ArmAndStart();
    return true;
}

bool CThreadDesktop::Close(int iTaskId, bool remove)
{
    // The loop stops the feeding when it handles the request.
    return RequestChange(iTaskId, remove, false);
}

void CThreadDesktop::OnProtoError(int code)
{
    emit SigDetRet(code);
    emit SigUpdateTask(Info(PUBLISH_FAIL));
}

void CThreadDesktop::StreamCallBack(ENCODED_STREAM* pStream, void* pUser)
{
    auto* self = static_cast<CThreadDesktop*>(pUser);
    if (!pStream || !self || self->m_bRemove.load() || !self->m_bFeeding.load())
        return;
    STPUBLISHDATA block;
    block.iDataType = 0;
    block.iLength = static_cast<int>(pStream->nLength);
    block.pData = pStream->pData;
    const int r = self->m_pProtocol->InputData(block, 0);
    // kNoHeader drops the frame without a failure report, and feeding goes on after either result.
    if (r != 0 && r != kNoHeader)
        emit self->SigUpdateTask(self->Info(PUBLISH_FAIL));
}

void CThreadDesktop::run()
{
    if (m_pProtocol && !EndedBeforeStart())
        RunLoop();
    if (EndRun())
        emit SigUpdateTask(Info(PUBLISH_PAUSE, true));
}

void CThreadDesktop::RunLoop()
{
    bool openOk = true, captureOk = true;
    STPUBLISHOPEN open;
    open.iType = 2;
    open.strTaskName = m_strTaskName;
    open.strUrlTail = m_strUrlTail;
    open.iTaskId = m_iTaskId;
    open.iCheckResult = 0;
    if (!m_pProtocol->Open(open)) {
        emit SigUpdateTask(Info(PUBLISH_FAIL));
        openOk = false;
    }
    CDesktopCapture* capture = CDesktopCapture::GetInstance();
    if (!capture)
        return;
    capture->SetStreamCallBack(&CThreadDesktop::StreamCallBack, this);
    STPUBLISHDATA header;
    header.iDataType = 4;
    header.iLength = 40;
    header.pData = CDesktopCapture::GetMediaHeader();
    if (m_pProtocol->InputData(header, 0) != 0)
        emit SigUpdateTask(Info(PUBLISH_FAIL));
    if (!capture->Start()) {
        emit SigDetRet(35);
        emit SigUpdateTask(Info(PUBLISH_FAIL));
        captureOk = false;
    }
    // A failed open or capture start does not end the thread. The loop stays to serve pause and
    // removal, and only the success report is withheld.
    while (m_bRunning.load()) {
        if (m_bFirstReport.load() && captureOk && openOk) {
            m_bFirstReport.store(false);
            emit SigUpdateTask(Info(PUBLISH_SUCCESS));
        }
        if (m_bChange.load()) {
            m_bFeeding.store(false);
            CDesktopCapture* c = CDesktopCapture::GetInstance();
            if (!c)
                break;
            const bool remove = m_bRemove.load();
            m_bRunning.store(!remove);
            if (remove) {
                // Undoes only what worked: a capture that did not start is not stopped, and a
                // publisher that did not open is not closed.
                if (captureOk && !c->Stop()) {
                    emit SigDetRet(67);
                    emit SigUpdateTask(Info(PUBLISH_FAIL));
                }
                // No frame may reach this task once it is gone.
                c->SetStreamCallBack(nullptr, nullptr);
                if (openOk && !m_pProtocol->Close()) {
                    emit SigDetRet(67);
                    emit SigUpdateTask(Info(PUBLISH_FAIL));
                }
            }
            // A pause is reported outright, a removal only if ClaimFinal() grants it, because
            // run() can also send the final record.
            if (!remove || ClaimFinal())
                emit SigUpdateTask(Info(PUBLISH_PAUSE, remove));
            m_bChange.store(false);
        }
        // Skipped after a removal, so the thread ends without a last 100 ms wait.
        if (m_bRunning.load())
            msleep(100);
    }
}
