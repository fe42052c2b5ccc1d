// The worker thread of one publishing task: the fields and control flags the
// three kinds share, and the creation of the publisher the task's protocol
// asks for. Each kind declares its own signals and slots.
#pragma once
#include <QString>
#include <QThread>

#include <atomic>

#include "Protocol.h"
#include "TaskInfo.h"

class CThread : public QThread {
public:
    CThread();
    ~CThread() override;

    // GUI thread. The first call stores the arguments; later ones resume.
    virtual bool Open(QString strTaskName, QString strFileName, QString strUrlTail, int iProtocolType,
                      int iTaskId) = 0;
    // GUI thread. Pauses the task, or with remove ends it; false for another task's id.
    virtual bool Close(int iTaskId, bool remove) = 0;

    // Seconds of the task's own waits are multiplied by CASTDESK_TIME_SCALE
    // (tests run them faster).
    static int ScaledMs(int ms);

protected:
    // The publisher for protocol 0 (HLS) or 2 (RTSP); null for any other.
    static CProtocol* CreatePublisher(int protocol);

    void StoreArgs(const QString& strTaskName, const QString& strFileName, const QString& strUrlTail,
                   int iProtocolType, int iTaskId);
    // Arms the flags for a start or a resume and starts the loop.
    void ArmAndStart();
    // The common part of Close: false for another id. A removal asked of a
    // task whose loop does not run (it never started, or returned early)
    // starts the loop once more, so that its last record still goes out
    // from the worker thread.
    bool RequestChange(int iTaskId, bool remove, bool clearFeeding);
    // True once for the last record of a removed task, whoever sends it.
    bool ClaimFinal() { return !m_bFinalSent.exchange(true); }
    // Called last in run: true when a removal is pending whose last record
    // no loop turn has sent.
    bool EndRun();
    // A loop that has not begun and is already asked to end skips its work.
    bool EndedBeforeStart() const { return m_bRemove.load() && m_bChange.load(); }
    // The destructor's part: a loop nobody asked to end is asked now, then
    // waited for without a time limit.
    void EndAndWait();

    STTASKINFO Info(int state, bool remove = false) const;

    bool m_bStored = false;
    QString m_strTaskName, m_strFileName, m_strUrlTail;
    int m_iTaskId = -1;
    int m_iProtocol = -1;
    CProtocol* m_pProtocol = nullptr;

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bChange{false};
    std::atomic<bool> m_bRemove{false};
    std::atomic<bool> m_bFeeding{false};
    std::atomic<bool> m_bFirstReport{false};

private:
    std::atomic<bool> m_bLoopActive{false};
    std::atomic<bool> m_bFinalSent{false};
};
