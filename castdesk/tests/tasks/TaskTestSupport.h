// What the task thread tests share: the GUI thread's event loop, a watcher
// standing where the main window stands, and the deletion as the window does it.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TaskInfo.h"
#include "Thread.h"

namespace tasktest {

// The process's application object (made once; queued signals need it).
QCoreApplication* App();

// Receives a task's two signals as the main window does, queued, on this thread.
class TaskWatcher : public QObject {
public:
    template <class T> explicit TaskWatcher(T* thread)
    {
        QObject::connect(thread, &T::SigUpdateTask, this, [this](STTASKINFO i) { OnState(i); });
        QObject::connect(thread, &T::SigDetRet, this, [this](int c) { codes.push_back(c); });
    }
    std::vector<STTASKINFO> states;
    std::vector<int> codes;
    int afterFinal = 0; // records after the last one of a removed task

    // Runs the event loop until pred holds or ms have passed.
    bool WaitFor(const std::function<bool()>& pred, int ms = 30000);
    bool WaitState(int state, int ms = 30000);
    bool WaitCode(int code, int ms = 30000);
    bool HasFinal() const { return m_final; }
    int Count(int state) const;
    std::string Describe() const;

private:
    void OnState(const STTASKINFO& i);
    bool m_final = false;
};

// The window's delete: Close with remove, then the object; the time the
// deletion took, in ms.
int64_t DeleteTask(CThread* t, int id);

// CPU time this process used, in seconds.
double ProcessCpuSeconds();

// Runs a shell command under timeout(1); its output (with standard error).
std::string RunTool(const std::string& cmd, int* status = nullptr, int seconds = 60);

// Cuts an H.264 byte stream to begin at its first sequence parameter set:
// what a player that joined a running stream decodes from its first key frame.
void TrimToFirstKeyFrame(const std::string& path);

// The publish of a URL exists (a DESCRIBE gets a description).
bool Published(const std::string& url);

} // namespace tasktest
