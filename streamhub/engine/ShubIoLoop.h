#pragma once
// One engine run's I/O thread: the completion-port loop and everything it
// does to connections (reads, writes, decoding, output records, timers and
// the close, error and timeout paths).
#include "ShubIocpContext.h"

#include <cstdint>

struct SHUB_Acceptor;
struct SHUB_Session;
struct SHUB_IoOperation;
class SHUB_OutMessage;
class SHUB_OutputRecord;

class SHUB_IoLoop {
public:
    SHUB_IoLoop(SHUB_IocpContext* ctx, SHUB_Acceptor* acceptor) : ctx_(ctx), acceptor_(acceptor) {}

    // One wait on the port and what the completion asks for.
    void Pass();
    // Ends what the run still holds: accepted sockets, records, sessions.
    void DrainForWindDown();
    void FreeOpenSessions();

private:
    void Accept(int fd);
    void ReadReady(SHUB_Session* s);
    void WriteReady(SHUB_Session* s);
    bool PostRead(SHUB_Session* s);
    // Also decodes the next request unless told not to.
    bool PostWrite(SHUB_Session* s, bool decode = true);
    void ArmDeadline(SHUB_IoOperation* op);
    void Decode(SHUB_Session* s);
    void Dispatch(SHUB_Session* s);
    void ProcessRecord(SHUB_OutputRecord* rec);
    void DeliverMessage(SHUB_OutputRecord* rec, SHUB_Session* from, SHUB_OutMessage* msg);
    void RunTimers();
    int WaitMs();
    void ClosePath(SHUB_Session* s);
    void ErrorPath(SHUB_Session* s, bool timeout);
    void Leave(SHUB_Session* s);
    void FailOutput(SHUB_Session* s);
    void Finished(SHUB_OutMessage* m);

    SHUB_IocpContext* ctx_;
    SHUB_Acceptor* acceptor_;
};
