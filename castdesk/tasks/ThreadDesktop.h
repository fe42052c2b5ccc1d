// The task that publishes the captured desktop: the fixed desktop media
// header, then one DGB frame per block.
#pragma once
#include "Thread.h"

#include "Dgb.h"

class CThreadDesktop : public CThread {
    Q_OBJECT
public:
    CThreadDesktop();
    ~CThreadDesktop() override;

    bool Open(QString strTaskName, QString strFileName, QString strUrlTail, int iProtocolType, int iTaskId) override;
    bool Close(int iTaskId, bool remove) override;

    static void StreamCallBack(ENCODED_STREAM* pStream, void* pUser);

signals:
    void SigUpdateTask(STTASKINFO info);
    void SigDetRet(int code);

public slots:
    void OnProtoError(int code);

protected:
    void run() override;

private:
    void RunLoop();
};
