// The task that publishes a recording file: probe, media header, then the
// file in blocks of 16 KiB, from its first byte again at every end.
#pragma once
#include "Thread.h"

class CThreadLocalFile : public CThread {
    Q_OBJECT
public:
    CThreadLocalFile();
    ~CThreadLocalFile() override;

    bool Open(QString strTaskName, QString strFileName, QString strUrlTail, int iProtocolType, int iTaskId) override;
    bool Close(int iTaskId, bool remove) override;

    // How long the end of a pass waits for a packet of that pass to reach the
    // server before the file counts as yielding none (scaled by ScaledMs).
    static constexpr int kPassWaitMs = 5000;
    static constexpr int kBlockSize = 16384;

signals:
    void SigUpdateTask(STTASKINFO info);
    void SigDetRet(int code);

public slots:
    void OnDetectRes(int code);

protected:
    void run() override;

private:
    void RunLoop();
    // At the end of a pass: true once a packet has gone out since the pass
    // began; false when none has within the wait. Returns early (true) when a
    // pause or removal is asked for.
    bool PassYielded(uint64_t sentAtPassStart);
    void Fail(bool closePublisher);

    unsigned char* m_pBuffer = nullptr;
};
