/*
 * Runs the I/O side of the engine: Pass takes one completion from the port and acts on it. Input
 * goes from ReadReady through Decode to Dispatch, which marks the session busy and queues a task;
 * the task's record returns to ProcessRecord, which clears busy, queues the replies and decodes
 * the next request. Status 0 is open, 1 is failed or asked to close, 2 closes once the output is
 * out. ClosePath and ErrorPath take a session out of service, and its disconnect completion frees
 * it later.
 */
#include "ShubIoLoop.h"

#include "ShubEngineTasks.h"
#include "ShubHandler.h"
#include "ShubHelpers.h"
#include "ShubIOChannel.h"
#include "ShubIocpServer.h"
#include "ShubLog.h"
#include "ShubMsgDecoder.h"
#include "ShubSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#define SID(s) static_cast<int>(SHUB_SessionTable::Index((s)->id)), static_cast<int>(SHUB_SessionTable::Generation((s)->id))
#define IDF(id) static_cast<int>(SHUB_SessionTable::Index(id)), static_cast<int>(SHUB_SessionTable::Generation(id))

namespace {

// The address is in network byte order, so its bytes in memory are already in printing order.
void AddressText(const sockaddr_in& a, char* out, size_t size)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&a.sin_addr.s_addr);
    snprintf(out, size, "%i.%i.%i.%i", b[0], b[1], b[2], b[3]);
}

// Attempts 0 to 3 wait 0, 50, 100 and 150 ms before scaling, 300 ms in all; a higher attempt would
// keep the last value.
void Pause(int attempt)
{
    static const int kMs[] = {0, 50, 100, 150};
    int ms = SHUB_ScaledMs(kMs[attempt < 4 ? attempt : 3]);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Gives the time to the nearest deadline, 0 when it has passed, and -1 to wait without end when
// none is armed.
int SHUB_IoLoop::WaitMs()
{
    SHUB_TimerItem* top = ctx_->timers.Top();
    if (!top)
        return -1;
    int64_t sec, usec;
    SHUB_TimeOfDay(&sec, &usec);
    // Due at 10 s 200000 us with the clock at 9 s 950000 us: 1000 - 750 gives 250 ms.
    int64_t ms = (top->sec - sec) * 1000 + (top->usec - usec) / 1000;
    if (ms < 0)
        return 0;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

void SHUB_IoLoop::Pass()
{
    int wait = WaitMs();
    cport::Completion c;
    bool ok = ctx_->port->GetQueued(&c, wait < 0 ? cport::kInfinite : static_cast<uint32_t>(wait));
    SHUB_Session* s = nullptr;
    // Keys up to SHUB_KEY_DISCONNECT are the engine's own signals and a larger one is a session
    // id. When the id finds no session, the completion is dropped without looking into its
    // operation.
    if (c.key > SHUB_KEY_DISCONNECT && c.key <= 0xFFFFFFFFu)
        s = ctx_->table.Find(static_cast<uint32_t>(c.key));
    if (ok) {
        switch (c.key) {
        case SHUB_KEY_ACCEPT:
            Accept(acceptor_->pendingSocket);
            break;
        case SHUB_KEY_OUTPUT:
            // One wake-up empties the whole queue, so a later one may find nothing to take.
            while (SHUB_OutputRecord* rec = ctx_->outputQueue->Take())
                ProcessRecord(rec);
            break;
        case SHUB_KEY_DISCONNECT: {
            // A closed session is freed here and not in ClosePath or ErrorPath, so code that has
            // just called them can still test s->closed.
            SHUB_IoContext* io = static_cast<SHUB_IoOperation*>(c.overlapped)->io;
            delete io->session;
            delete io;
            break;
        }
        default:
            if (s && c.overlapped) {
                SHUB_IoOperation* op = static_cast<SHUB_IoOperation*>(c.overlapped);
                // An operation that belongs to another io must not change this session's flags or
                // timers.
                if (op->io != s->io)
                    break;
                ctx_->timers.Remove(op);
                if (op->kind == 1)
                    ReadReady(s);
                else if (op->kind == 2)
                    WriteReady(s);
            }
            break;
        }
    } else if (c.overlapped) {
        if (s) {
            // The operation is gone: a later post finds the socket's state.
            SHUB_IoOperation* op = static_cast<SHUB_IoOperation*>(c.overlapped);
            if (op->io == s->io) {
                ctx_->timers.Remove(op);
                if (op->kind == 1)
                    s->readPosted = 0;
                else if (op->kind == 2)
                    s->writePosted = 0;
                // A busy session is still in use by its task; the task's record brings the loop
                // back to it.
                if (!s->busy)
                    ClosePath(s);
            }
        }
        if (c.error != cport::kErrNetnameDeleted && c.error != cport::kErrOperationAborted) {
            char text[512];
            SHUB_SystemErrorText(c.error, text, sizeof text);
            SHUB_Log(3, "GetQueuedCompletionStatus fail, errno %d, %s", static_cast<int>(c.error), text);
        }
    } else if (c.error == cport::kErrWaitTimeout) {
        RunTimers();
        return;
    }
    // Under steady traffic the wait never times out: due deadlines still run.
    if (WaitMs() == 0)
        RunTimers();
}

// Each way out sets acceptEvent, the failures included, since a waiter on it would otherwise not
// go on.
void SHUB_IoLoop::Accept(int fd)
{
    uint32_t id;
    if (!ctx_->table.TakeId(&id)) {
        SHUB_Log(4, "no free connection id, close socket %d", fd);
        close(fd);
        acceptor_->acceptEvent.Set();
        return;
    }
    SHUB_Session* s = new SHUB_Session;
    s->id = id;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        AddressText(a, s->conn.peerAddress, sizeof s->conn.peerAddress);
        s->conn.peerPort = ntohs(a.sin_port);
    }
    len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        AddressText(a, s->conn.localAddress, sizeof s->conn.localAddress);
    s->handler = acceptor_->handlerFactory->CreateHandler();
    s->channel = acceptor_->channelFactory->CreateChannel();
    SHUB_IoContext* io = new (std::nothrow) SHUB_IoContext;
    bool failed = false;
    if (!io) {
        SHUB_Log(3, "malloc fail, errno %d", errno);
        failed = true;
    } else if (!s->handler || !s->channel) {
        SHUB_Log(3, "malloc fail, errno %d", ENOMEM);
        failed = true;
    } else if (!ctx_->port->Associate(fd, id)) {
        SHUB_Log(3, "CreateIoCompletionPort fail, errno %d", static_cast<int>(cport::LastError()));
        failed = true;
    }
    // The session is not registered yet, so the socket, the id and both objects are released by
    // hand; io may be null, which delete accepts.
    if (failed) {
        close(fd);
        ctx_->table.GiveBack(id);
        delete s;
        delete io;
        acceptor_->acceptEvent.Set();
        return;
    }
    io->session = s;
    io->context = ctx_;
    io->socket = fd;
    io->read.kind = 1;
    io->write.kind = 2;
    io->disconnect.kind = 3;
    // Each operation points back to its io, which is how a disconnect completion or a due timer
    // finds the session.
    io->read.io = io->write.io = io->disconnect.io = io;
    s->io = io;
    ctx_->table.Register(id, s);
    int32_t queued = ctx_->taskQueue.Count();
    // The new session is registered before this test and the comparison is strict: with a limit of
    // 100, the 101st connection gets the busy text.
    if (ctx_->table.Count() > acceptor_->sessionLimit || queued >= acceptor_->queueLimit) {
        SHUB_Log(4, "System busy, session.count %d [%d], queue.length %d [%d]", ctx_->table.Count(),
                 acceptor_->sessionLimit, queued, acceptor_->queueLimit);
        SHUB_OutMessage* m = new SHUB_OutMessage;
        m->Buffer()->Append(acceptor_->busyText.data(), static_cast<int32_t>(acceptor_->busyText.size()));
        m->Buffer()->Append("\r\n", 2);
        m->AddDestination(id);
        s->output.Append(m);
        // Status 2 keeps PostRead from reading and makes WriteReady close the session once the
        // text is sent.
        s->status = 2;
        // No start task runs for it: the channel learns its socket here.
        if (s->channel->Init(fd) != 0) {
            ErrorPath(s, false);
        } else if (!PostWrite(s) && !s->busy && !s->closed)
            ErrorPath(s, false);
    } else {
        // Busy from the start, so nothing is decoded until the start task's record is back and the
        // handler has had its call to install a decoder.
        s->busy = 1;
        ctx_->taskQueue.Push(SHUB_MakeEngineTask(SHUB_TASK_START, s));
    }
    acceptor_->acceptEvent.Set();
}

void SHUB_IoLoop::ArmDeadline(SHUB_IoOperation* op)
{
    if (ctx_->idleTimeout <= 0)
        return;
    int64_t sec, usec;
    SHUB_TimeOfDay(&sec, &usec);
    // The excess goes into the seconds: 700000 us plus a time-out of 500000 us is 1200000, so one
    // second more and 200000 us.
    int64_t t = usec + ctx_->idleTimeoutUs;
    op->sec = sec + t / 1000000;
    op->usec = t % 1000000;
    ctx_->timers.Remove(op);
    ctx_->timers.Insert(op);
}

// Asks to be told when the socket can be read; the request itself moves no data, ReadReady does
// that. True also covers the cases where no read is wanted (closed, already posted, status not 0,
// too much input waiting), so only false means failure.
bool SHUB_IoLoop::PostRead(SHUB_Session* s)
{
    if (s->closed || s->readPosted || s->status != 0)
        return true;
    // Back-pressure: a peer that sends faster than it is served waits in TCP.
    if (s->input.Length() > SHUB_IocpServer::kInputLimit)
        return true;
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint32_t r = ctx_->port->RecvZero(s->io->socket, &s->io->read);
        if (r == 0 || r == cport::kErrIoPending) {
            s->readPosted = 1;
            // The idle deadline covers only an operation that is left pending.
            if (r == cport::kErrIoPending)
                ArmDeadline(&s->io->read);
            return true;
        }
        SHUB_Log(3, "session(%d.%d) WSARecv fail, errno %d, retry %d", SID(s), static_cast<int>(r), attempt);
        s->status = 1;
        // Only a shortage of buffers is tried again, five attempts at most; another error gives up
        // at once.
        if (r != cport::kWsaNoBufs || attempt == 4)
            return false;
        Pause(attempt);
    }
    return false;
}

// Posts at most one write per session, as a request to be told when there is room. True is no
// proof of a posted write: a closed session gives it too, and the Decode call here may be what
// closed it, so a caller that goes on with the session has to test closed as well.
bool SHUB_IoLoop::PostWrite(SHUB_Session* s, bool decode)
{
    if (decode && !s->busy)
        Decode(s);
    if (s->closed)
        return true;
    if (s->writePosted)
        return true;
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint32_t r = ctx_->port->SendZero(s->io->socket, &s->io->write);
        if (r == 0 || r == cport::kErrIoPending) {
            if (r == cport::kErrIoPending)
                ArmDeadline(&s->io->write);
            s->writePosted = 1;
            return true;
        }
        SHUB_Log(3, "session(%d.%d) WSASend fail, errno %d, retry %d", SID(s), static_cast<int>(r), attempt);
        s->status = 1;
        if (r != cport::kWsaNoBufs || attempt == 4)
            return false;
        Pause(attempt);
    }
    return false;
}

void SHUB_IoLoop::Decode(SHUB_Session* s)
{
    if (s->busy || s->closed)
        return;
    // One reply at a time: the next request waits until the last reply is
    // mostly sent. Every write that completes looks again.
    int64_t unsent = s->replyBytes;
    // writeOffset belongs to the head message, so it counts only when that is a reply: 1000 reply
    // bytes with 400 of the head sent leave 600.
    if (s->output.Count() > 0 && !static_cast<SHUB_OutMessage*>(s->output.Get(0))->foreign)
        unsent -= s->writeOffset;
    if (unsent > SHUB_IocpServer::kReplyBacklog)
        return;
    int32_t r = s->conn.Decoder()->Decode(&s->input);
    // 0 means a whole message was taken, 1 that more bytes are needed, and another value fails the
    // connection. When the read cannot be posted while the task runs, status 1 stays behind and
    // ProcessRecord turns it into a close.
    if (r == 0) {
        Dispatch(s);
        // The decoder took a message: reading resumes if it had stopped.
        if (!s->closed && !PostRead(s) && !s->busy)
            ErrorPath(s, false);
    } else if (r == 1) {
        if (s->input.Length() > SHUB_IocpServer::kInputLimit)
            ErrorPath(s, false); // it would sit with no read and no deadline
    } else {
        ErrorPath(s, false);
    }
}

void SHUB_IoLoop::Dispatch(SHUB_Session* s)
{
    if (s->status == 0) {
        // Set before the push and cleared when the task's record comes back, so one task at a time
        // works on a session.
        s->busy = 1;
        ctx_->taskQueue.Push(SHUB_MakeEngineTask(SHUB_TASK_HANDLE, s));
        return;
    }
    // At most 15 bytes are copied, so the zeroed last byte ends the text; the size in the log is
    // what remains after them.
    char head[16] = {};
    int n = s->input.Remove(head, 15);
    (void)n;
    SHUB_Log(4, "session(%d.%d) status is %d, ignore [%s...] (%dB)", SID(s), s->status, head,
             static_cast<int>(s->input.Length()));
    s->input.Clear();
}

void SHUB_IoLoop::ReadReady(SHUB_Session* s)
{
    ctx_->timers.Remove(&s->io->read);
    s->readPosted = 0;
    int32_t n = s->channel->Receive(s);
    if (n > 0) {
        s->bytesRead += n;
        if (!s->busy)
            Decode(s);
        if (s->closed)
            return;
        if (!PostRead(s)) {
            if (!s->busy)
                ErrorPath(s, false);
            else
                SHUB_Log(4, "session(%d.%d) busy, process session error later", SID(s));
        }
    } else if (n == 0) {
        // The close is not lost: readPosted is 0 by now, so the read that ProcessRecord posts for
        // an open session meets it again.
        if (s->busy) {
            SHUB_Log(4, "session(%d.%d) busy, process session close later", SID(s));
        } else if (s->output.Count() > 0) {
            // The peer only stopped sending: what it is owed still goes out.
            s->status = 2;
            if (!PostWrite(s) && !s->busy && !s->closed)
                ErrorPath(s, false);
        } else {
            ClosePath(s);
        }
    } else {
        uint32_t err = cport::LastError();
        // Being woken without data is no error as long as the read can be posted again.
        if (err == cport::kWsaWouldBlock && PostRead(s))
            return;
        if (s->busy) {
            SHUB_Log(4, "session(%d.%d) busy, process session error later", SID(s));
        } else {
            SHUB_Log(4, "session(%d.%d) read error, errno %d, status %d", SID(s), static_cast<int>(err), s->status);
            ErrorPath(s, false);
        }
    }
}

// Does the real sending, now that the socket has room. With nothing left to send, it closes a
// session in status 2; otherwise it gives the next request its chance.
void SHUB_IoLoop::WriteReady(SHUB_Session* s)
{
    s->writePosted = 0;
    if (s->output.Count() > 0) {
        int32_t n = s->channel->Transmit(s);
        if (n > 0) {
            s->bytesWritten += n;
            if (s->output.Count() > 0 && !PostWrite(s) && !s->busy && !s->closed) {
                ErrorPath(s, false);
                return;
            }
            // PostWrite may have decoded and so closed the session; nothing more may be done with
            // it then.
            if (s->closed)
                return;
        } else {
            uint32_t err = cport::LastError();
            // A full socket or a shortage of buffers only waits for the next write; other errors
            // end the session, or wait for its task.
            bool posted = (err == cport::kWsaNoBufs || err == cport::kWsaWouldBlock) && PostWrite(s);
            if (s->closed)
                return;
            if (!posted) {
                if (s->busy) {
                    SHUB_Log(4, "session(%d.%d) busy, process session error later, errno [%d]", SID(s), errno);
                } else {
                    SHUB_Log(4, "session(%d.%d) write error, errno %d, status %d, count %d", SID(s),
                             static_cast<int>(err), s->status, s->output.Count());
                    ErrorPath(s, false);
                }
                return;
            }
        }
    }
    // Also reached when there was no output at all, which is how a close asked for on a quiet
    // connection takes effect.
    if (s->output.Count() == 0 && s->status == 2) {
        if (!s->busy)
            ClosePath(s);
        else
            SHUB_Log(4, "session(%d.%d) busy, terminate session later", SID(s));
        return;
    }
    if (!s->busy)
        Decode(s);
}

void SHUB_IoLoop::Finished(SHUB_OutMessage* m)
{
    if (m->DestinationCount() == 0)
        ctx_->doneQueue.Push(m);
}

// A message may sit in the lists of several sessions; the one that settles its last destination
// passes it to the done queue.
void SHUB_IoLoop::FailOutput(SHUB_Session* s)
{
    while (SHUB_OutMessage* m = static_cast<SHUB_OutMessage*>(s->output.Take(-1))) {
        m->MarkFailed(s->id);
        Finished(m);
    }
    s->foreignBytes = 0;
    s->replyBytes = 0;
}

// Must run before the final task is pushed. closed turns later ClosePath and ErrorPath calls into
// no-ops, and removing both timers keeps RunTimers away from operations that will be freed with
// the io. The snapshot gives the close task its counters, as it runs on another thread.
void SHUB_IoLoop::Leave(SHUB_Session* s)
{
    s->closed = true;
    s->busy = 1;
    ctx_->table.GiveBack(s->id);
    ctx_->timers.Remove(&s->io->read);
    ctx_->timers.Remove(&s->io->write);
    SHUB_Session::Snapshot& k = s->snap;
    k.bytesRead = s->bytesRead;
    k.readPosted = s->readPosted;
    k.bytesWritten = s->bytesWritten;
    k.writePosted = s->writePosted;
    k.input = static_cast<int>(s->input.Length());
    k.output = s->output.Count();
    k.count = ctx_->table.Count();
    k.freeEntries = ctx_->table.FreeEntries();
    k.timers = ctx_->timers.Count();
}

// Does nothing on a closed session, so just one final task is pushed and the socket is closed
// once.
void SHUB_IoLoop::ClosePath(SHUB_Session* s)
{
    if (s->closed)
        return;
    // A peer that went away mid-output: its messages count as failed.
    FailOutput(s);
    Leave(s);
    ctx_->taskQueue.Push(SHUB_MakeEngineTask(SHUB_TASK_CLOSE, s));
}

void SHUB_IoLoop::ErrorPath(SHUB_Session* s, bool timeout)
{
    if (s->closed)
        return;
    // Logged before FailOutput empties the list, so the o value shows the messages that were still
    // waiting.
    SHUB_Log(4, timeout ? "session(%d.%d) timeout, r %d(%d), w %d(%d), i %d, o %d, s %d(%d), t %d"
                        : "session(%d.%d) error, r %d(%d), w %d(%d), i %d, o %d, s %d(%d), t %d",
             SID(s), s->bytesRead, s->readPosted, s->bytesWritten, s->writePosted, static_cast<int>(s->input.Length()),
             s->output.Count(), ctx_->table.Count(), ctx_->table.FreeEntries(), ctx_->timers.Count());
    s->busy = 1;
    FailOutput(s);
    Leave(s);
    ctx_->taskQueue.Push(SHUB_MakeEngineTask(timeout ? SHUB_TASK_TIMEOUT : SHUB_TASK_ERROR, s));
}

// Puts the same message, not a copy, on the output list of each destination that can take it and
// marks it failed for the others. Transmit or FailOutput settles the rest later.
void SHUB_IoLoop::DeliverMessage(SHUB_OutputRecord* rec, SHUB_Session* from, SHUB_OutMessage* msg)
{
    int64_t len = msg->Length();
    if (rec->foreign)
        msg->foreign = true;
    // Nothing would be sent for an empty message, so it fails for its destinations right here and
    // still reaches the done queue.
    if (len <= 0) {
        while (msg->DestinationCount() > 0)
            msg->MarkFailed(SHUB_ItemId(msg->Destinations()->Get(-1)));
        Finished(msg);
        return;
    }
    // Runs backwards, since MarkFailed takes an entry out of the list and must not shift those
    // still to be visited.
    for (int32_t i = msg->DestinationCount() - 1; i >= 0; --i) {
        uint32_t id = SHUB_ItemId(msg->Destinations()->Get(i));
        SHUB_Session* d = ctx_->table.Find(id);
        // A closing sender still gets its own reply, as ProcessRecord sets status 2 before the
        // delivery; messages from others no longer reach it.
        if (d && (d == from || d->status != 2)) {
            // Tested before len is added, so a message may carry the total past the limit but is
            // not cut.
            if (rec->foreign && d->foreignBytes > SHUB_IocpServer::kForeignOutputLimit) {
                // A peer that does not read: whole messages fail, as for a
                // closing connection.
                if (!d->foreignRefusing)
                    SHUB_Log(4, "session(%d.%d) would exit, invalid TO", IDF(id));
                // Remembered so that the log gets one line per stretch of refusals; the next
                // accepted message clears it.
                d->foreignRefusing = true;
                msg->MarkFailed(id);
                continue;
            }
            d->foreignRefusing = false;
            // The sender's next request is decoded after the loop, once its
            // reply is counted.
            if (PostWrite(d, d != from) && !d->closed) {
                d->output.Append(msg);
                if (msg->foreign)
                    d->foreignBytes += len;
                else
                    d->replyBytes += len;
            } else {
                msg->MarkFailed(id);
                if (!d->busy && !d->closed)
                    ErrorPath(d, false);
            }
        } else if (d) {
            msg->MarkFailed(id);
            SHUB_Log(4, "session(%d.%d) would exit, invalid TO", IDF(id));
        } else {
            msg->MarkFailed(id);
            SHUB_Log(4, "session(%d.%d) invalid, unknown TO", IDF(id));
        }
    }
    Finished(msg);
}

// The order matters: first the sender's state, then the messages, then its next request, and the
// close list last, so that messages of the same record are queued before a close takes hold.
void SHUB_IoLoop::ProcessRecord(SHUB_OutputRecord* rec)
{
    SHUB_Session* from = ctx_->table.Find(rec->FromId());
    if (from) {
        if (rec->fromTask) {
            from->busy = 0;
            // Becomes 2 just below, so the replies in this record still go out before the
            // connection closes.
            if (rec->closeFrom && from->status == 0)
                from->status = 1;
        }
        if (from->status == 1) {
            from->status = 2;
        } else if (from->status == 0) {
            bool ok = PostRead(from);
            if (!ok && !from->busy)
                ErrorPath(from, false);
        }
        if (from->closed)
            from = nullptr;
    } else {
        SHUB_Log(4, "session(%d.%d) invalid, unknown FROM", IDF(rec->FromId()));
    }
    SHUB_ArrayList* msgs = rec->Messages();
    while (msgs->Count() > 0) {
        SHUB_OutMessage* m = static_cast<SHUB_OutMessage*>(msgs->Take(0));
        DeliverMessage(rec, from, m);
        // The delivery may have closed the sender; the remaining messages then go on without one.
        if (from && from->closed)
            from = nullptr;
    }
    // The next request after the reply: it waits while the reply is unsent
    // (a closing connection's input is dropped here).
    if (from && !from->busy && !from->closed)
        Decode(from);
    if (from && from->output.Count() == 0 && from->status == 2) {
        if (!from->busy)
            ClosePath(from);
        else
            SHUB_Log(4, "session(%d.%d) busy, terminate session later", SID(from));
    }
    if (SHUB_ArrayList* cl = rec->CloseList()) {
        for (int32_t i = 0; i < cl->Count(); ++i) {
            uint32_t id = SHUB_ItemId(cl->Get(i));
            SHUB_Session* d = ctx_->table.Find(id);
            if (d) {
                d->status = 2;
                // Posted even with no output waiting: WriteReady then finds an empty list with
                // status 2 and closes.
                if (!PostWrite(d) && !d->busy && !d->closed)
                    ErrorPath(d, false);
            } else {
                SHUB_Log(4, "session(%d.%d) invalid, unknown CLOSE", IDF(id));
            }
        }
    }
    delete rec;
}

void SHUB_IoLoop::RunTimers()
{
    int64_t sec, usec;
    SHUB_TimeOfDay(&sec, &usec);
    while (SHUB_TimerItem* top = ctx_->timers.Top()) {
        // Stops at the first deadline still ahead: at 12 s 300000 us one of 12 s 299999 us is due
        // and one of 12 s 300001 us is not.
        if (sec < top->sec || (sec == top->sec && usec < top->usec))
            break;
        ctx_->timers.Pop();
        SHUB_IoOperation* op = static_cast<SHUB_IoOperation*>(top);
        SHUB_Session* s = op->io->session;
        // ErrorPath drops the session's other deadline too, through Leave, so one session does not
        // time out twice.
        if (!s->busy && !s->closed)
            ErrorPath(s, true);
    }
}

// Takes what is left in the port without waiting and frees what it carries; nothing is delivered
// or decoded any more. A failed result without an operation means the port is empty, while one
// with an operation is skipped.
void SHUB_IoLoop::DrainForWindDown()
{
    cport::Completion c;
    for (;;) {
        bool ok = ctx_->port->GetQueued(&c, 0);
        if (!ok && !c.overlapped)
            break;
        if (!ok)
            continue;
        if (c.key == SHUB_KEY_ACCEPT) {
            close(acceptor_->pendingSocket);
            acceptor_->pendingSocket = -1;
        } else if (c.key == SHUB_KEY_OUTPUT) {
            while (SHUB_OutputRecord* rec = ctx_->outputQueue->Take())
                delete rec;
        } else if (c.key == SHUB_KEY_DISCONNECT) {
            SHUB_IoContext* io = static_cast<SHUB_IoOperation*>(c.overlapped)->io;
            delete io->session;
            delete io;
        }
    }
}

void SHUB_IoLoop::FreeOpenSessions()
{
    std::vector<SHUB_Session*> open;
    // Copied out first, since GiveBack changes the table and must not do so during ForEach.
    ctx_->table.ForEach([&](SHUB_Session* s) { open.push_back(s); });
    for (SHUB_Session* s : open) {
        while (SHUB_OutMessage* m = static_cast<SHUB_OutMessage*>(s->output.Take(-1))) {
            m->MarkFailed(s->id);
            // With two sessions as destinations, the first leaves one and the second none; only
            // then is the message deleted, so it goes once.
            if (m->DestinationCount() == 0)
                delete m;
        }
    }
    for (SHUB_Session* s : open) {
        ctx_->table.GiveBack(s->id);
        // Done while io still exists, since it holds both the socket number and the operations
        // posted on it.
        ctx_->port->CloseSocket(s->io->socket);
        delete s->io;
        delete s;
    }
}
