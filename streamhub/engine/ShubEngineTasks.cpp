/*
 * Runs the handler's side of a connection as executor tasks. Start and handle tasks fill a record
 * and put it on the output queue, where the I/O thread delivers it and decides what comes next.
 * Close and failure tasks come after the I/O thread has let go of the session: they end the
 * handler, close the socket and post the disconnect key that gets the session freed.
 */
#include "ShubEngineTasks.h"

#include "ShubHandler.h"
#include "ShubIOChannel.h"
#include "ShubIocpContext.h"
#include "ShubLog.h"
#include "ShubSession.h"
#include "ShubSessionTable.h"

#include <sys/socket.h>

#include <cerrno>

namespace {

#define SID(s) static_cast<int>(SHUB_SessionTable::Index((s)->id)), static_cast<int>(SHUB_SessionTable::Generation((s)->id))

void Put(SHUB_Session* s, SHUB_OutputRecord* rec) { s->io->context->outputQueue->Put(rec); }

void DisconnectAndFinish(SHUB_Session* s)
{
    SHUB_IoContext* io = s->io;
    if (shutdown(io->socket, SHUT_RDWR) != 0 && errno != ENOTCONN)
        SHUB_Log(3, "DisconnectEx(%d) fail, errno %d", static_cast<int>(SHUB_SessionTable::Index(s->id)), errno);
    if (io->context->port->CloseSocket(io->socket) != 0)
        SHUB_Log(3, "close(%d) fail, errno %d", io->socket, errno);
    // Cleared before the Post: after it the I/O thread may free the session and io at once, so
    // neither may be touched.
    io->socket = -1;
    // Comes out after every completion of the socket; the I/O thread frees
    // the session there.
    io->context->port->Post(0, SHUB_KEY_DISCONNECT, &io->disconnect);
}

void StartTask(SHUB_Session* s)
{
    int32_t r0 = s->channel->Init(s->io->socket);
    SHUB_OutputRecord* rec = new SHUB_OutputRecord(s->id);
    int32_t r = s->handler->CreateDecoder(&s->conn, rec);
    if (r0 != 0) {
        // What the handler put in the record is dropped when the channel failed; an empty record
        // carries the close.
        delete rec;
        rec = new SHUB_OutputRecord(s->id);
    }
    rec->fromTask = true;
    rec->closeFrom = r0 != 0 || r != 0;
    // Last use of the session here: with the record in hand the I/O thread may go on to close it.
    Put(s, rec);
}

void HandleTask(SHUB_Session* s)
{
    SHUB_OutputRecord* rec = new SHUB_OutputRecord(s->id);
    int32_t r = s->handler->HandleMessage(&s->conn, rec);
    rec->fromTask = true;
    rec->closeFrom = r != 0;
    Put(s, rec);
}

void CloseTask(SHUB_Session* s)
{
    s->handler->OnClose();
    // Counters the I/O thread copied when the session left, so this thread does not read its table
    // or timers.
    const SHUB_Session::Snapshot& k = s->snap;
    SHUB_Log(5, "session(%d.%d) close, r %d(%d), w %d(%d), i %d, o %d, s %d(%d), t %d", SID(s), k.bytesRead,
             k.readPosted, k.bytesWritten, k.writePosted, k.input, k.output, k.count, k.freeEntries, k.timers);
    DisconnectAndFinish(s);
}

void FailTask(SHUB_Session* s, bool timeout)
{
    SHUB_OutputRecord* rec = new SHUB_OutputRecord(s->id);
    if (timeout)
        s->handler->OnTimeout(rec);
    else
        s->handler->OnError(rec);
    // The session outlives this Put, since its disconnect is posted only below.
    Put(s, rec);
    s->handler->OnClose();
    DisconnectAndFinish(s);
}

struct EngineTask : SHUB_Task {
    EngineTask(SHUB_EngineTaskKind k, SHUB_Session* s) : kind(k), session(s) {}
    void Run() override
    {
        switch (kind) {
        case SHUB_TASK_START: StartTask(session); break;
        case SHUB_TASK_HANDLE: HandleTask(session); break;
        case SHUB_TASK_CLOSE: CloseTask(session); break;
        case SHUB_TASK_ERROR: FailTask(session, false); break;
        case SHUB_TASK_TIMEOUT: FailTask(session, true); break;
        }
        delete this;
    }
    SHUB_EngineTaskKind kind;
    SHUB_Session* session;
};

} // namespace

SHUB_Task* SHUB_MakeEngineTask(SHUB_EngineTaskKind kind, SHUB_Session* s) { return new EngineTask(kind, s); }
