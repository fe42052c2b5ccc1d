#pragma once
// One network source of a stream task: a Streamtap session from Open to Close,
// whose data goes to the task's callback on Streamtap's thread and whose every
// message becomes SigNetStreamMsg.
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

typedef void (*NetStreamDataCallBack)(int hSession, int nDataType, char* pData, int nLength, void* pUser);

class CNetStream : public QObject {
    Q_OBJECT
public:
    CNetStream();
    ~CNetStream() override;

    void SetDataCallBack(NetStreamDataCallBack pfn, void* pUser);
    // Connects and plays; blocks until playing or failed. A failed open leaves no
    // session. Close on another thread ends a running Open and waits for it.
    bool Open(QString url);
    bool Close();
    int Session() const;

signals:
    void SigNetStreamMsg(int nMsgType);

private:
    static void ForwardData(int hSession, int nDataType, char* pData, int nLength, void* pUser);
    static void ForwardMsg(int hSession, int nMsgType, const char* pText, int nValue, void* pUser);

    struct DataTarget {
        NetStreamDataCallBack pfn;
        void* user;
    };
    std::mutex m_cbLock;
    DataTarget m_target{nullptr, nullptr};

    mutable std::mutex m_lock; // the session id and the state of an Open
    int m_nSession = -1;
    bool m_bOpening = false;
    bool m_bAbort = false;
    std::condition_variable m_opened;
};
