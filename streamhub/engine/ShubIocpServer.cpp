/*
 * Opens a listening socket and serves it from a listener thread that goes on to run the I/O loop,
 * while a second thread accepts connections and hands them over through the completion port. Tasks
 * and finished messages leave the loop for two executors. Each run has its own context, published
 * in run_ under runLock_, so other threads can queue output only while that run exists. Stopping
 * sets a flag and wakes the port; the listener thread then winds the run down itself.
 */
#include "ShubIocpServer.h"

#include "ShubExecutor.h"
#include "ShubHelpers.h"
#include "ShubIoLoop.h"
#include "ShubLog.h"
#include "ShubSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The free send functions hold this for the whole call, so Teardown cannot release the current
// engine while one of them is using it.
std::mutex g_currentLock;
SHUB_IocpServer* g_current = nullptr;

struct DoneTask : SHUB_Task {
    DoneTask(SHUB_CompletionHandler* h, SHUB_OutMessage* m) : handler(h), msg(m) {}
    void Run() override
    {
        handler->OnMessageDone(msg);
        delete this;
    }
    SHUB_CompletionHandler* handler;
    SHUB_OutMessage* msg;
};

void LogAcceptFailure(void*, int err)
{
    SHUB_Log(3, "AcceptEx() fail, errno %d", static_cast<int>(cport::ErrorFromErrno(err)));
}

} // namespace

SHUB_IocpServer::SHUB_IocpServer(int32_t port, SHUB_HandlerFactory* factory) : port_(port), handlerFactory_(factory) {}

SHUB_IocpServer::~SHUB_IocpServer() { Teardown(); }

void SHUB_IocpServer::SetCurrent(SHUB_IocpServer* s)
{
    std::lock_guard<std::mutex> g(g_currentLock);
    g_current = s;
}

void SHUB_IocpServer::SetIOChannelFactory(SHUB_IOChannelFactory* f)
{
    if (f != channelFactory_)
        delete channelFactory_;
    channelFactory_ = f;
}

// Releases the thread waiting in Start: 0 means the run serves, 1 that it failed, and the -1 set
// beforehand keeps it waiting.
void SHUB_IocpServer::StartupDone(int32_t result)
{
    std::lock_guard<std::mutex> g(stateMutex_);
    startup_ = result;
    stateCv_.notify_all();
}

int32_t SHUB_IocpServer::Start()
{
    if (listener_.joinable())
        listener_.join(); // the previous run has ended
    {
        // Reset before the thread exists, or the wait below could take the previous run's result
        // for this one.
        std::lock_guard<std::mutex> g(stateMutex_);
        startup_ = -1;
    }
    stop_.store(0);
    // Raised before the thread exists, so a run that fails at once can lower it without being
    // overwritten here.
    running_.store(1);
    try {
        listener_ = std::thread(&SHUB_IocpServer::ListenerMain, this);
    } catch (const std::system_error& e) {
        running_.store(0);
        stateCv_.notify_all();
        SHUB_Log(3, "Unable to create a thread for TCP server on port [%d], %s", port_, strerror(e.code().value()));
        return kStartNoThread;
    }
    SHUB_Log(5, "Thread #%ld has been created to listen on port [%d]", static_cast<long>(listener_.native_handle()), port_);
    std::unique_lock<std::mutex> g(stateMutex_);
    stateCv_.wait(g, [this] { return startup_ >= 0; });
    return startup_ == 0 ? kStartOk : kStartOpenFailed;
}

bool SHUB_IocpServer::OpenListenSocket()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SHUB_Log(3, "socket failed, errno %d, %s", errno, strerror(errno));
        return false;
    }
    int one = 1;
    bool ok = ioctl(fd, FIONBIO, &one) == 0;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        SHUB_Log(3, "failed to set setsock to reuseaddr");
        ok = false;
    }
    if (ok && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        SHUB_Log(3, "failed to set socket to nodelay");
        ok = false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port_));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (ok && !bindAddress_.empty()) {
        uint32_t a;
        if (!SHUB_CheckAddress(bindAddress_.c_str(), &a)) {
            SHUB_Log(3, "failed to convert %s to inet_addr", bindAddress_.c_str());
            ok = false;
        } else {
            sa.sin_addr.s_addr = a;
        }
    }
    if (ok && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        SHUB_Log(3, "bind failed, errno %d, %s", errno, strerror(errno));
        ok = false;
    }
    if (ok && listen(fd, 1024) != 0) {
        SHUB_Log(3, "listen failed, errno %d, %s", errno, strerror(errno));
        ok = false;
    }
    if (!ok) {
        close(fd);
        return false;
    }
    // With port_ 0 the system picks the port, so the real one is read back from the socket for
    // BoundPort.
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    boundPort_.store(ntohs(sa.sin_port));
    SHUB_Log(5, "Listen on port [%d]", port_);
    acceptor_.listenSocket = fd;
    return true;
}

void SHUB_IocpServer::ListenerMain()
{
    if (!OpenListenSocket()) {
        running_.store(0);
        StartupDone(1);
        std::lock_guard<std::mutex> g(stateMutex_);
        stateCv_.notify_all();
        return;
    }
    // Undoes a start that fails once the socket is open. running_ drops before StartupDone, so
    // Running() is already false when Start returns the failure.
    auto fail = [this](SHUB_IocpContext* ctx) {
        close(acceptor_.listenSocket);
        acceptor_.listenSocket = -1;
        delete ctx;
        running_.store(0);
        StartupDone(1);
    };
    SHUB_IocpContext* ctx = new SHUB_IocpContext;
    ctx->port = new cport::Port;
    if (!ctx->port->Valid()) {
        SHUB_Log(3, "CreateIoCompletionPort failed, errno %d", errno);
        fail(ctx);
        return;
    }
    ctx->idleTimeout = idleTimeout_;
    // With a time scale of 1, the default 600 seconds become 600,000,000 microseconds.
    ctx->idleTimeoutUs = static_cast<int64_t>(idleTimeout_ * 1e6 * SHUB_TimeScale());
    ctx->outputQueue = new (std::nothrow) SHUB_IocpMsgQueue(ctx->port);
    if (!ctx->outputQueue) {
        SHUB_Log(3, "new SHUB_IocpMsgQueue() fail, errno");
        fail(ctx);
        return;
    }
    if (!channelFactory_)
        channelFactory_ = new (std::nothrow) SHUB_DefaultIOChannelFactory;
    if (!channelFactory_) {
        SHUB_Log(3, "new SHUB_DefaultIOChannelFactory() fail, errno");
        fail(ctx);
        return;
    }
    acceptor_.handlerFactory = handlerFactory_;
    acceptor_.channelFactory = channelFactory_;
    acceptor_.queueLimit = queueLimit_;
    acceptor_.sessionLimit = sessionLimit_;
    acceptor_.busyText = busyText_;
    acceptor_.context = ctx;
    acceptor_.pendingSocket = -1;
    acceptor_.acceptEvent.Reset();
    acceptor_.stop.reset(new cport::StopHandle);
    if (!acceptor_.stop->Valid()) {
        SHUB_Log(3, "CreateEvent fail, errno");
        fail(ctx);
        return;
    }
    try {
        // Accepting can begin before the loop does; the first socket's packet then waits in the
        // port.
        acceptThread_ = std::thread(&SHUB_IocpServer::AcceptMain, this);
    } catch (const std::system_error& e) {
        SHUB_Log(3, "Unable to create a thread to accept socket, %s", strerror(e.code().value()));
        fail(ctx);
        return;
    }
    SHUB_Log(5, "Thread #%ld has been created to accept socket", static_cast<long>(acceptThread_.native_handle()));
    act_ = new SHUB_Executor("act", 1);
    work_ = new SHUB_Executor("work", workerCount_);
    completion_ = handlerFactory_->CreateCompletionHandler();
    {
        std::unique_lock<std::shared_mutex> g(runLock_);
        run_ = ctx;
    }
    // Comes after run_ is published, so a send made as soon as Start returns can find the run.
    StartupDone(0);
    Loop(ctx);
    WindDown(ctx);
}

// pendingSocket is a single slot and the packet carries no descriptor, so the socket is stored
// before the post, and the thread then waits on acceptEvent before accepting another. WindDown
// sets that event too, and the stop check after the wait ends the thread.
void SHUB_IocpServer::AcceptMain()
{
    for (;;) {
        int fd = cport::AcceptOne(acceptor_.listenSocket, *acceptor_.stop, SHUB_ScaledMs(50), &LogAcceptFailure, this);
        if (fd < 0)
            return;
        acceptor_.pendingSocket = fd;
        acceptor_.context->port->Post(0, SHUB_KEY_ACCEPT, &acceptor_.acceptOv);
        acceptor_.acceptEvent.Wait();
        acceptor_.acceptEvent.Reset();
        if (acceptor_.stop->Signalled())
            return;
    }
}

// After each pass, empties both context queues into the executors, so handler code runs off this
// thread. stop_ is tested only between passes, which is why a stop also needs a packet to end the
// wait.
void SHUB_IocpServer::Loop(SHUB_IocpContext* ctx)
{
    SHUB_IoLoop loop(ctx, &acceptor_);
    while (!stop_.load()) {
        loop.Pass();
        while (SHUB_Task* t = static_cast<SHUB_Task*>(ctx->taskQueue.TryPop()))
            work_->Push(t);
        while (SHUB_OutMessage* m = static_cast<SHUB_OutMessage*>(ctx->doneQueue.TryPop()))
            act_->Push(new DoneTask(completion_, m));
    }
}

void SHUB_IocpServer::WindDown(SHUB_IocpContext* ctx)
{
    SHUB_Log(5, "Server is shutdown.");
    // Signal first, then set the event. In the other order the accept thread could wake, reset the
    // event, see no stop yet, accept one more socket and wait on the event for ever, blocking the
    // join.
    acceptor_.stop->Signal();
    acceptor_.acceptEvent.Set();
    acceptThread_.join();
    close(acceptor_.listenSocket);
    acceptor_.listenSocket = -1;
    // run_ stays set until both executors are shut down, so code still running on them can queue
    // output.
    work_->Shutdown();
    act_->Shutdown();
    delete work_;
    delete act_;
    work_ = act_ = nullptr;
    {
        // The exclusive lock waits for senders already inside; later ones find no run, so the
        // context can be taken apart below.
        std::unique_lock<std::shared_mutex> g(runLock_);
        run_ = nullptr;
    }
    SHUB_IoLoop loop(ctx, &acceptor_);
    // What the tasks left behind: finished disconnects, records, a socket
    // accepted but not yet taken.
    loop.DrainForWindDown();
    // The act executor is gone, so the remaining messages reach the handler on this thread, before
    // the handler is deleted.
    while (SHUB_OutMessage* m = static_cast<SHUB_OutMessage*>(ctx->doneQueue.TryPop()))
        completion_->OnMessageDone(m);
    delete completion_;
    completion_ = nullptr;
    loop.FreeOpenSessions();
    loop.DrainForWindDown();
    acceptor_.context = nullptr;
    acceptor_.stop.reset();
    // Messages that finished after the handler was deleted are freed by the context's destructor.
    delete ctx;
    {
        // Lowered under stateMutex_, so WaitStopped cannot miss the notification between its check
        // and its wait.
        std::lock_guard<std::mutex> g(stateMutex_);
        running_.store(0);
        stateCv_.notify_all();
    }
}

// The flag is set before the packet, so the woken loop finds it. A run not yet published needs no
// packet, because Loop tests the flag before its first wait.
void SHUB_IocpServer::RequestStop()
{
    stop_.store(1);
    std::shared_lock<std::shared_mutex> g(runLock_);
    if (run_)
        run_->port->Post(0, 0, nullptr);
}

bool SHUB_IocpServer::PostToPort(uint32_t bytes, uintptr_t key, cport::Overlapped* ov)
{
    std::shared_lock<std::shared_mutex> g(runLock_);
    return run_ && run_->port->Post(bytes, key, ov);
}

bool SHUB_IocpServer::WaitStopped(int ms)
{
    std::unique_lock<std::mutex> g(stateMutex_);
    return stateCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return running_.load() == 0; });
}

void SHUB_IocpServer::Teardown()
{
    if (running_.load()) {
        RequestStop();
        // Asks again every second, so a request cancelled by ClearStopRequest in the meantime is
        // renewed.
        while (!WaitStopped(1000))
            RequestStop();
    }
    // running_ drops shortly before the thread returns, so the join must still come before the
    // factories are deleted.
    if (listener_.joinable())
        listener_.join();
    {
        std::lock_guard<std::mutex> g(g_currentLock);
        if (g_current == this)
            g_current = nullptr;
    }
    delete handlerFactory_;
    handlerFactory_ = nullptr;
    delete channelFactory_;
    channelFactory_ = nullptr;
}

// A result of 0 means queued, not sent. The shared lock keeps the context alive throughout, and
// the record belongs to the queue once Put accepts it; a refused one is deleted here.
int32_t SHUB_IocpServer::SendToSession(uint32_t id, int32_t len1, const void* p1, int32_t len2, const void* p2)
{
    std::shared_lock<std::shared_mutex> g(runLock_);
    if (!run_ || !run_->table.Find(id))
        return static_cast<int32_t>(0x80000100);
    SHUB_OutputRecord* rec = new (std::nothrow) SHUB_OutputRecord(id);
    if (!rec)
        return static_cast<int32_t>(0x80000100);
    rec->foreign = true;
    SHUB_OutMessage* m = rec->Reply();
    if (p1)
        m->Buffer()->Append(p1, len1);
    if (p2)
        m->Buffer()->Append(p2, len2);
    if (!run_->outputQueue->Put(rec)) {
        delete rec;
        return static_cast<int32_t>(0x80000100);
    }
    return 0;
}

int32_t SHUB_IocpServer::SendToSessions(const uint32_t* ids, int32_t count, int32_t len1, const void* p1,
                                        int32_t len2, const void* p2)
{
    std::shared_lock<std::shared_mutex> g(runLock_);
    if (!run_ || !ids || count <= 0)
        return static_cast<int32_t>(0x80000100);
    // The record comes from the first live destination, as a single send's
    // does; the message itself is shared by all of them.
    int32_t first = -1;
    // For ids 7, 8, 9 with only 8 and 9 live, first becomes 1: the record is made for 8, and 9 is
    // added below.
    for (int32_t i = 0; i < count && first < 0; ++i)
        if (run_->table.Find(ids[i]))
            first = i;
    if (first < 0)
        return static_cast<int32_t>(0x80000100);
    SHUB_OutputRecord* rec = new (std::nothrow) SHUB_OutputRecord(ids[first]);
    if (!rec)
        return static_cast<int32_t>(0x80000100);
    rec->foreign = true;
    SHUB_OutMessage* m = rec->Reply();
    // Later ids are added without a lookup, so a result of 0 does not promise that each of them is
    // live.
    for (int32_t i = first + 1; i < count; ++i)
        m->AddDestination(ids[i]);
    if (p1)
        m->Buffer()->Append(p1, len1);
    if (p2)
        m->Buffer()->Append(p2, len2);
    if (!run_->outputQueue->Put(rec)) {
        delete rec;
        return static_cast<int32_t>(0x80000100);
    }
    return 0;
}

int32_t SHUB_SendToSessions(const uint32_t* ids, int32_t count, int32_t len1, const void* p1, int32_t len2,
                            const void* p2)
{
    std::lock_guard<std::mutex> g(g_currentLock);
    if (!g_current)
        return static_cast<int32_t>(0x80000100);
    return g_current->SendToSessions(ids, count, len1, p1, len2, p2);
}

int32_t SHUB_SendToSession(uint32_t id, int32_t len1, const void* p1, int32_t len2, const void* p2)
{
    // Held until the send returns, so calls through the two free functions take turns across the
    // process.
    std::lock_guard<std::mutex> g(g_currentLock);
    if (!g_current)
        return static_cast<int32_t>(0x80000100);
    return g_current->SendToSession(id, len1, p1, len2, p2);
}
