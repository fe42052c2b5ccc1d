#include "ThreadLocalFile.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "FileMediaHeader.h"
#include "PublishCheck.h"

namespace {
constexpr int kNoHeader = static_cast<int>(0x800000ffu);
}

CThreadLocalFile::CThreadLocalFile() = default;

CThreadLocalFile::~CThreadLocalFile()
{
    EndAndWait();
    delete m_pProtocol;
    m_pProtocol = nullptr;
    delete[] m_pBuffer;
}

bool CThreadLocalFile::Open(QString strTaskName, QString strFileName, QString strUrlTail, int iProtocolType,
                            int iTaskId)
{
    if (!m_pBuffer) {
        m_pBuffer = new (std::nothrow) unsigned char[kBlockSize];
        if (!m_pBuffer)
            return false;
    }
    StoreArgs(strTaskName, strFileName, strUrlTail, iProtocolType, iTaskId);
    if (!m_pProtocol) {
        m_pProtocol = CreatePublisher(m_iProtocol);
        if (!m_pProtocol)
            return false;
        if (!connect(m_pProtocol, SIGNAL(SigDetRet(int)), this, SLOT(OnDetectRes(int)), Qt::QueuedConnection))
            return false;
    }
    m_pProtocol->CreateServer();
    ArmAndStart();
    return true;
}

bool CThreadLocalFile::Close(int iTaskId, bool remove)
{
    return RequestChange(iTaskId, remove, true);
}

void CThreadLocalFile::OnDetectRes(int code)
{
    emit SigDetRet(code);
    emit SigUpdateTask(Info(PUBLISH_FAIL));
}

void CThreadLocalFile::run()
{
    if (m_pProtocol && !EndedBeforeStart())
        RunLoop();
    if (EndRun())
        emit SigUpdateTask(Info(PUBLISH_PAUSE, true));
}

void CThreadLocalFile::Fail(bool closePublisher)
{
    emit SigUpdateTask(Info(PUBLISH_FAIL));
    if (closePublisher)
        m_pProtocol->Close();
    emit SigDetRet(67);
}

bool CThreadLocalFile::PassYielded(uint64_t sentAtPassStart)
{
    // Remuxlib may hold a short file's whole pass before its first packet
    // comes out, so the end of a pass alone proves nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(kPassWaitMs));
    while (m_pProtocol->SentPackets() == sentAtPassStart) {
        if (m_bChange.load() || !m_bFeeding.load())
            return true; // asked to pause or end: the next turn handles it
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        msleep(10);
    }
    return true;
}

void CThreadLocalFile::RunLoop()
{
    bool ok = true;
    MEDIA_PROBE_RESULT probed{};
    const int code = CheckLocalFile(m_strFileName, m_iProtocol, &probed);
    emit SigDetRet(code);
    if ((code >= 2 && code <= 4) || code == PUBLISH_CHECK_SYSTEM) {
        emit SigUpdateTask(Info(PUBLISH_FAIL));
        ok = false;
    }
    m_pProtocol->ResetKeyFrame();
    STPUBLISHOPEN open;
    open.iType = 0;
    open.strTaskName = m_strTaskName;
    open.strFileName = m_strFileName;
    open.strUrlTail = m_strUrlTail;
    open.iTaskId = m_iTaskId;
    open.iCheckResult = code;
    if (!m_pProtocol->Open(open) && ok) {
        emit SigUpdateTask(Info(PUBLISH_FAIL));
        ok = false;
    }
    FILE* file = nullptr;
    if (ok) {
        // Update mode, as the recorders' tools open their files.
        file = fopen(m_strFileName.toLocal8Bit().constData(), "rb+");
        if (!file) {
            emit SigUpdateTask(Info(PUBLISH_FAIL));
            ok = false;
            emit SigDetRet(131);
        }
    }
    MediaHeaderBytes built{};
    const unsigned char* header = m_pBuffer;
    if (ok && fread(m_pBuffer, 1, 40, file) < 40) {
        emit SigDetRet(67);
        emit SigUpdateTask(Info(PUBLISH_FAIL));
        ok = false;
    }
    if (ok && !HasMediaHeaderTag(m_pBuffer, 40)) {
        // No header of its own: the first 40 bytes are the stream's. The
        // header comes from the probe, and the file is fed from byte 0.
        built = MediaHeaderFromProbe(probed);
        header = built.data();
        rewind(file);
    }
    if (ok) {
        STPUBLISHDATA block;
        block.iDataType = 4;
        block.iLength = 40;
        block.pData = header;
        if (m_pProtocol->InputData(block, 0) != 0) {
            ok = false;
            Fail(true);
        } else {
            emit SigUpdateTask(Info(PUBLISH_SUCCESS));
        }
    }
    uint64_t sentAtPassStart = m_pProtocol->SentPackets();
    while (m_bRunning.load()) {
        if (!m_bFeeding.load() && !m_bRemove.load() && ok)
            msleep(30);
        if (!ok)
            msleep(100);
        if (ok && m_bFirstReport.exchange(false))
            emit SigUpdateTask(Info(PUBLISH_SUCCESS));
        if (m_bChange.exchange(false)) {
            const bool remove = m_bRemove.load();
            m_bRunning.store(!remove);
            if (remove && ok)
                m_pProtocol->Close();
            if (!remove || ClaimFinal())
                emit SigUpdateTask(Info(PUBLISH_PAUSE, remove));
        }
        if (!m_bFeeding.load() || !ok || !m_bRunning.load())
            continue;
        if (feof(file) || ferror(file)) {
            if (!PassYielded(sentAtPassStart)) {
                // A pass that put nothing on the server: a file of no
                // packets, which would otherwise be read again at full speed.
                ok = false;
                Fail(true);
                continue;
            }
            if (m_bChange.load() || !m_bFeeding.load())
                continue;
            m_pProtocol->ResetKeyFrame();
            rewind(file);
            m_pProtocol->ResetTimeStamp();
            sentAtPassStart = m_pProtocol->SentPackets();
            if (header == built.data()) {
                // A file with a header sends it again as data at every
                // rewind, which tells Remuxlib that the stream starts over;
                // the built header does the same for a file without one.
                STPUBLISHDATA again;
                again.iDataType = 0;
                again.iLength = 40;
                again.pData = header;
                const int r = m_pProtocol->InputData(again, 0);
                if (r != 0 && r != kNoHeader) {
                    ok = false;
                    Fail(true);
                    continue;
                }
            }
        }
        const size_t n = fread(m_pBuffer, 1, kBlockSize, file);
        STPUBLISHDATA block;
        block.iDataType = 0;
        block.iLength = static_cast<int>(n);
        block.pData = m_pBuffer;
        const int r = m_pProtocol->InputData(block, 0);
        if (r != 0 && r != kNoHeader) {
            ok = false;
            Fail(true);
        }
    }
    if (file)
        fclose(file);
}
