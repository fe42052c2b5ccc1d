/*
 * Moves bytes between a connection's socket and its session. Receive reads once into the input
 * buffer. Transmit gathers the queued messages, each one's buffer first and then its blocks, and
 * writes until the list is empty or a write takes nothing. writeOffset carries the sent part of
 * the head message from one call to the next, and a message with no destination left goes to the
 * done queue.
 */
#include "ShubIOChannel.h"

#include "CompletionPort.h"
#include "ShubIocpContext.h"
#include "ShubSession.h"

#include <event2/buffer.h>

#include <cerrno>

int32_t SHUB_DefaultIOChannel::Receive(SHUB_Session* s)
{
    uint64_t seq = cport::SocketReadySeq(socket_, true);
    int n = s->input.SocketRead(socket_);
    if (n < 0) {
        // Saved at once, since the calls below may change errno.
        int e = errno;
        if (e == EAGAIN || e == EWOULDBLOCK)
            cport::SocketWouldBlock(socket_, true, seq);
        cport::SetLastError(cport::ErrorFromErrno(e));
    }
    return n;
}

int32_t SHUB_DefaultIOChannel::WriteVector(const struct iovec* v, int count)
{
    ssize_t n = cport::SendGather(socket_, v, count);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

namespace {

struct Gather {
    iovec v[SHUB_IOChannel::kMaxGather];
    int n = 0;
    int64_t skip = 0;
    bool Full() const { return n >= SHUB_IOChannel::kMaxGather; }
    void Add(const void* p, int64_t len)
    {
        if (len <= 0 || Full())
            return;
        // Skipped bytes were sent earlier: with skip 120 a piece of 100 is dropped, and the next
        // one of 50 starts at its byte 20.
        if (skip >= len) {
            skip -= len;
            return;
        }
        v[n].iov_base = const_cast<char*>(static_cast<const char*>(p) + skip);
        v[n].iov_len = static_cast<size_t>(len - skip);
        ++n;
        skip = 0;
    }
};

} // namespace

int32_t SHUB_IOChannel::Transmit(SHUB_Session* s)
{
    int32_t sent = 0;
    while (s->output.Count() > 0) {
        Gather g;
        g.skip = s->writeOffset;
        for (int32_t i = 0; i < s->output.Count() && !g.Full(); ++i) {
            SHUB_OutMessage* m = static_cast<SHUB_OutMessage*>(s->output.Get(i));
            bool cut = false;
            if (SHUB_ByteBuffer* b = m->BufferIfAny()) {
                int64_t blen = static_cast<int64_t>(b->Length());
                if (g.skip >= blen) {
                    g.skip -= blen;
                } else {
                    evbuffer_ptr at;
                    evbuffer_ptr_set(b->Raw(), &at, static_cast<size_t>(g.skip), EVBUFFER_PTR_SET);
                    // The peek already starts past the skipped bytes, so Add must not skip them
                    // again.
                    g.skip = 0;
                    int room = kMaxGather - g.n;
                    evbuffer_iovec ev[kMaxGather];
                    int k = evbuffer_peek(b->Raw(), -1, &at, ev, room);
                    for (int j = 0; j < k && j < room; ++j)
                        g.Add(ev[j].iov_base, static_cast<int64_t>(ev[j].iov_len));
                    cut = k > room; // the rest of this buffer goes next time
                }
            }
            // Stopping here keeps the byte order: blocks and later messages must not overtake the
            // rest of this buffer.
            if (cut)
                break;
            if (SHUB_ArrayList* blocks = m->Blocks()) {
                for (int32_t j = 0; j < blocks->Count() && !g.Full(); ++j) {
                    SHUB_MsgBlock* blk = static_cast<SHUB_MsgBlock*>(blocks->Get(j));
                    g.Add(blk->Data(), blk->Length());
                }
            }
        }
        if (g.n == 0)
            break;
        int32_t n = WriteVector(g.v, g.n);
        // When earlier rounds went through, their bytes are returned in place of the failure, so
        // the caller can count them.
        if (n < 1)
            return sent > 0 ? sent : n;
        sent += n;
        // Counted from the start of the head message: offset 100 plus 500 sent is 600, so a
        // message of 300 leaves and a following one of 400 stays with offset 300.
        int64_t total = static_cast<int64_t>(n) + s->writeOffset;
        while (s->output.Count() > 0) {
            SHUB_OutMessage* m = static_cast<SHUB_OutMessage*>(s->output.Get(0));
            int64_t len = m->Length();
            if (len > total)
                break;
            s->output.Take(0);
            total -= len;
            if (m->foreign)
                s->foreignBytes -= len;
            else
                s->replyBytes -= len;
            m->MarkDelivered(s->id);
            if (m->DestinationCount() == 0)
                s->io->context->doneQueue.Push(m);
        }
        s->writeOffset = static_cast<int32_t>(total);
    }
    return sent;
}
