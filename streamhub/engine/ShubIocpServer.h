#pragma once
// The connection engine: one TCP port, an accept thread with one accept
// outstanding, and one I/O thread that alone owns the completion port, the
// session table, the timer heap and the socket state. Handler work runs on
// the "work" executor; finished messages go to the completion handler on
// "act".
#include "AcceptHelper.h"
#include "ShubEvent.h"
#include "ShubHandler.h"
#include "ShubIOChannel.h"
#include "ShubIocpContext.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

struct SHUB_Session;
class SHUB_Executor;

struct SHUB_Acceptor {
    SHUB_HandlerFactory* handlerFactory = nullptr;
    SHUB_IOChannelFactory* channelFactory = nullptr;
    int32_t queueLimit = 0;
    int32_t sessionLimit = 0;
    std::string busyText;
    SHUB_IocpContext* context = nullptr;
    int listenSocket = -1;
    cport::Overlapped acceptOv;
    int pendingSocket = -1;
    SHUB_Event acceptEvent{true};
    std::unique_ptr<cport::StopHandle> stop;
};

class SHUB_IocpServer {
public:
    enum : int32_t { kStartOk = 0, kStartNoThread = 1, kStartOpenFailed = 2 };

    // Input held per connection beyond which no read is posted.
    static constexpr size_t kInputLimit = 256 * 1024;
    // Output from outside the handlers waiting per connection beyond which
    // further messages fail for it.
    static constexpr int64_t kForeignOutputLimit = 4 * 1024 * 1024;
    // Reply bytes still unsent per connection beyond which its next request
    // waits: a peer that pipelines requests and never reads holds about one
    // reply, not one per request.
    static constexpr int64_t kReplyBacklog = 64 * 1024;

    SHUB_IocpServer(int32_t port, SHUB_HandlerFactory* factory);
    ~SHUB_IocpServer(); // teardown

    // Starts the listener thread and waits until it serves or has failed.
    int32_t Start();
    void RequestStop();
    // Stops, waits for the run to end, releases the factories.
    void Teardown();
    bool Running() const { return running_.load() != 0; }
    // Waits up to ms for the running flag to drop.
    bool WaitStopped(int ms);

    void SetIdleTimeout(int32_t seconds) { idleTimeout_ = seconds; }
    void SetWorkerCount(int32_t n) { workerCount_ = n; }
    void SetBusyText(const char* text) { busyText_ = text ? text : ""; }
    void SetQueueLimit(int32_t n) { queueLimit_ = n; }
    // Not part of the library's boundary: tests and the benchmark raise it.
    void SetSessionLimit(int32_t n) { sessionLimit_ = n; }
    void SetBindAddress(const char* text) { bindAddress_ = text ? std::string(text).substr(0, 63) : ""; }
    void SetIOChannelFactory(SHUB_IOChannelFactory* f);
    void ClearStopRequest() { stop_.store(0); }

    int32_t IdleTimeout() const { return idleTimeout_; }
    int32_t WorkerCount() const { return workerCount_; }
    int32_t SessionLimit() const { return sessionLimit_; }
    int32_t QueueLimit() const { return queueLimit_; }
    const std::string& BusyText() const { return busyText_; }
    int32_t Port() const { return port_; }
    // The port the current run listens on (the given one, or the one the
    // system chose for port 0).
    int32_t BoundPort() const { return boundPort_.load(); }

    // Queues two pieces of bytes on a connection of the current run.
    int32_t SendToSession(uint32_t id, int32_t len1, const void* p1, int32_t len2, const void* p2);
    // Queues one message of two pieces addressed to every id of the list:
    // one copy of the bytes whatever the number of destinations. 0 when it
    // was queued for at least one live id.
    int32_t SendToSessions(const uint32_t* ids, int32_t count, int32_t len1, const void* p1, int32_t len2,
                           const void* p2);

    // Posts a packet to the current run's port; false without a run.
    bool PostToPort(uint32_t bytes, uintptr_t key, cport::Overlapped* ov);

    // The engine that SHUB_SendToSession reaches.
    static void SetCurrent(SHUB_IocpServer* s);

private:
    void ListenerMain();
    void AcceptMain();
    bool OpenListenSocket();
    void Loop(SHUB_IocpContext* ctx);
    void WindDown(SHUB_IocpContext* ctx);
    void StartupDone(int32_t result);

    int32_t port_;
    SHUB_HandlerFactory* handlerFactory_;
    SHUB_IOChannelFactory* channelFactory_ = nullptr;
    SHUB_Acceptor acceptor_;
    std::string bindAddress_;
    std::atomic<int32_t> stop_{0};
    std::atomic<int32_t> running_{0};
    int32_t idleTimeout_ = 600;
    int32_t workerCount_ = 4;
    int32_t sessionLimit_ = 256;
    int32_t queueLimit_ = 128;
    std::string busyText_ = "System busy, try again later.";
    std::atomic<int32_t> boundPort_{0};

    std::thread listener_;
    std::thread acceptThread_;
    SHUB_Executor* act_ = nullptr;
    SHUB_Executor* work_ = nullptr;
    SHUB_CompletionHandler* completion_ = nullptr;

    // The current run, for senders on other threads.
    std::shared_mutex runLock_;
    SHUB_IocpContext* run_ = nullptr;

    std::mutex stateMutex_;
    std::condition_variable stateCv_;
    int32_t startup_ = -1;
};

// Queues bytes on a connection of the current server's run: 0, or 0x80000100
// for an id that is not live (or when no run exists). A length of 0 or less
// means the text up to its NUL.
int32_t SHUB_SendToSession(uint32_t id, int32_t len1, const void* p1, int32_t len2, const void* p2);
int32_t SHUB_SendToSessions(const uint32_t* ids, int32_t count, int32_t len1, const void* p1, int32_t len2,
                            const void* p2);
