// The task that re-publishes a network stream pulled with Streamtap: the
// stream's description becomes the media header, its packets the source.
#pragma once
#include "Thread.h"

#include <atomic>

class CNetStream;

class CThreadNetStream : public CThread {
    Q_OBJECT
public:
    CThreadNetStream();
    ~CThreadNetStream() override;

    bool Open(QString strTaskName, QString strFileName, QString strUrlTail, int iProtocolType, int iTaskId) override;
    bool Close(int iTaskId, bool remove) override;

    static void StreamDataCallBack(int hSession, int nDataType, char* pData, int nLength, void* pUser);

signals:
    void SigUpdateTask(STTASKINFO info);
    void SigDetRet(int code);

public slots:
    void OnNetMsg(int nMsgType);
    void OnProtoError(int code);

protected:
    void run() override;

private:
    void RunLoop();
    void OnStreamData(int nDataType, char* pData, int nLength);

    CNetStream* m_pNetStream = nullptr;
    std::atomic<bool> m_bOpenOk{true};
    std::atomic<bool> m_bStreamOk{true};
    std::atomic<bool> m_bDataOk{false};
    bool m_bConverted = false;          // Streamtap's thread only
    int m_nConvertedHeaders = 0;        // Streamtap's thread only
    // While the loop waits in CNetStream::Open; a removal ends that wait.
    std::atomic<bool> m_bStreamOpening{false};
};
