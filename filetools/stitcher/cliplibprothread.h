// Stitcher's merge worker: runs the one blocking Cliplib call, the merge, away
// from the GUI thread and reports its end once per run.
#pragma once
#include <QString>
#include <QThread>

class CCliplibProThread : public QThread {
    Q_OBJECT
public:
    CCliplibProThread();
    // Waits for a running merge without a time limit.
    ~CCliplibProThread() override;

    void SetOutputPath(QString strPath);

signals:
    void SigMergeFinish(bool bState);

protected:
    void run() override;

private:
    void DoMerge();

    QString m_strOutputPath;
};
