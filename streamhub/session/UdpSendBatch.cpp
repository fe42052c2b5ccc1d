/*
 * Collects datagrams and sends them in batches of up to 256, through an io_uring ring or, without
 * one, by one Socket::Send each. Add queues the caller's own bytes, while Copy and AddCopy queue
 * bytes held in the arena. Flush opens the ring on first use, sends the queue, then empties both
 * queue and arena. RingSend submits the batch, Reap collects the results, and whatever found its
 * socket full is sent again singly. Items hold plain socket pointers, so a socket must outlive the
 * flush that sends its data, including the one in the destructor.
 */
#include "UdpSendBatch.h"

#include "Socket.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// A batch and the ring's submission queue: a packet's players go in chunks
// of this many.
constexpr unsigned kBatch = 256;
// Cannot collide with a send's tag, which is an index into items_ and so below 256.
constexpr uint64_t kCancelTag = ~0ull;

int Enter(int fd, unsigned submit, unsigned complete, unsigned flags, const void* arg, size_t argSize)
{
    return static_cast<int>(syscall(__NR_io_uring_enter, fd, submit, complete, flags, arg, argSize));
}

} // namespace

UdpSendBatch::~UdpSendBatch()
{
    Flush();
    CloseRing();
}

// The latest time-out applies to the whole batch. Flushing at kBatch keeps a batch within the
// submission queue, which RingSend relies on.
void UdpSendBatch::Push(const Item& item, int32_t timeoutUs)
{
    timeoutUs_ = timeoutUs;
    items_.push_back(item);
    if (items_.size() >= kBatch)
        Flush();
}

void UdpSendBatch::Add(Socket* s, const uint8_t* data, int32_t len, int32_t timeoutUs)
{
    Push(Item{s, data, 0, len}, timeoutUs);
}

// Growing the arena may move it, so the returned pointer holds only until the next Copy; queued
// items therefore store an offset instead. Nothing else may be pushed between Copy and AddCopy,
// because a push that fills the batch flushes it and empties the arena.
uint8_t* UdpSendBatch::Copy(const uint8_t* packet, int32_t len, int32_t room)
{
    lastCopy_ = arena_.size();
    arena_.resize(lastCopy_ + static_cast<size_t>(len) + static_cast<size_t>(room));
    memcpy(arena_.data() + lastCopy_, packet, static_cast<size_t>(len));
    return arena_.data() + lastCopy_;
}

// len may exceed the length given to Copy by up to its room, for bytes the caller appended there.
void UdpSendBatch::AddCopy(Socket* s, int32_t len, int32_t timeoutUs)
{
    Push(Item{s, nullptr, lastCopy_, len}, timeoutUs);
}

void UdpSendBatch::DropCopy() { arena_.resize(lastCopy_); }

void UdpSendBatch::Flush()
{
    if (items_.empty()) {
        arena_.clear();
        return;
    }
    if (!triedRing_) {
        // Set before the attempt, so that a kernel that refuses the ring is asked only once.
        triedRing_ = true;
        OpenRing();
    }
    if (ring_.fd >= 0) {
        RingSend();
    } else {
        for (const Item& it : items_)
            it.socket->Send(Bytes(it), it.len, timeoutUs_);
    }
    items_.clear();
    arena_.clear();
}

// Returns false with ring_ reset on every failure, which makes Flush fall back to single sends.
bool UdpSendBatch::OpenRing()
{
    io_uring_params p{};
    p.flags = IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN;
    int fd = static_cast<int>(syscall(__NR_io_uring_setup, kBatch, &p));
    if (fd < 0)
        return false; // no io_uring here (old kernel, disabled, filtered): one send each
    Ring& r = ring_;
    r.fd = fd;
    // EXT_ARG lets the wait in RingSend carry a time-out, and a whole batch must fit the queue at
    // once.
    if (!(p.features & IORING_FEAT_EXT_ARG) || p.sq_entries < kBatch) {
        CloseRing();
        return false;
    }
    r.sqMapLen = p.sq_off.array + p.sq_entries * sizeof(unsigned);
    r.cqMapLen = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
    bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
    // One mapping then covers both rings, so it needs the larger of the two lengths.
    if (single)
        r.sqMapLen = r.cqMapLen = std::max(r.sqMapLen, r.cqMapLen);
    r.sqMap = mmap(nullptr, r.sqMapLen, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQ_RING);
    if (r.sqMap == MAP_FAILED) {
        // Cleared because CloseRing unmaps any pointer that is not null, and MAP_FAILED is not
        // null.
        r.sqMap = nullptr;
        CloseRing();
        return false;
    }
    if (single) {
        r.cqMap = r.sqMap;
    } else {
        r.cqMap = mmap(nullptr, r.cqMapLen, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_CQ_RING);
        if (r.cqMap == MAP_FAILED) {
            r.cqMap = nullptr;
            CloseRing();
            return false;
        }
    }
    r.sqesLen = p.sq_entries * sizeof(io_uring_sqe);
    r.sqes = mmap(nullptr, r.sqesLen, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
    if (r.sqes == MAP_FAILED) {
        r.sqes = nullptr;
        CloseRing();
        return false;
    }
    auto* sq = static_cast<uint8_t*>(r.sqMap);
    auto* cq = static_cast<uint8_t*>(r.cqMap);
    r.sqHead = reinterpret_cast<unsigned*>(sq + p.sq_off.head);
    r.sqTail = reinterpret_cast<unsigned*>(sq + p.sq_off.tail);
    r.sqMask = reinterpret_cast<unsigned*>(sq + p.sq_off.ring_mask);
    r.sqArray = reinterpret_cast<unsigned*>(sq + p.sq_off.array);
    r.cqHead = reinterpret_cast<unsigned*>(cq + p.cq_off.head);
    r.cqTail = reinterpret_cast<unsigned*>(cq + p.cq_off.tail);
    r.cqMask = reinterpret_cast<unsigned*>(cq + p.cq_off.ring_mask);
    r.cqes = cq + p.cq_off.cqes;
    return true;
}

// Also undoes a half-opened ring. The two ring pointers may name one mapping, which must be
// unmapped once only. The reset puts fd back to -1, so later flushes use single sends.
void UdpSendBatch::CloseRing()
{
    Ring& r = ring_;
    if (r.sqes)
        munmap(r.sqes, r.sqesLen);
    if (r.cqMap && r.cqMap != r.sqMap)
        munmap(r.cqMap, r.cqMapLen);
    if (r.sqMap)
        munmap(r.sqMap, r.sqMapLen);
    if (r.fd >= 0)
        close(r.fd);
    r = Ring{};
}

// Returns how many sends have completed and adds the full sockets' items to retry. The acquire
// load of the tail makes the kernel's entries visible before they are read.
unsigned UdpSendBatch::Reap(std::vector<size_t>* retry)
{
    Ring& r = ring_;
    unsigned head = *r.cqHead;
    unsigned tail = __atomic_load_n(r.cqTail, __ATOMIC_ACQUIRE);
    unsigned done = 0;
    auto* cqes = static_cast<io_uring_cqe*>(r.cqes);
    for (; head != tail; ++head) {
        // The counters run on without being reset; with a mask of 511, head 513 reads slot 1.
        const io_uring_cqe& c = cqes[head & *r.cqMask];
        if (c.user_data == kCancelTag)
            continue;
        ++done;
        // A full socket waits as Socket::Send would; other errors (a peer
        // that is gone) count as sent, as a single send's result does.
        if (c.res == -EAGAIN)
            retry->push_back(static_cast<size_t>(c.user_data));
    }
    // Hands the slots back to the kernel, so it must come after the last read of an entry.
    __atomic_store_n(r.cqHead, head, __ATOMIC_RELEASE);
    return done;
}

void UdpSendBatch::RingSend()
{
    Ring& r = ring_;
    const unsigned n = static_cast<unsigned>(items_.size());
    unsigned tail = *r.sqTail;
    auto* sqes = static_cast<io_uring_sqe*>(r.sqes);
    for (unsigned i = 0; i < n; ++i) {
        const Item& it = items_[i];
        unsigned idx = (tail + i) & *r.sqMask;
        io_uring_sqe& e = sqes[idx];
        // Slots are reused, and a field left from an earlier request would change this one.
        memset(&e, 0, sizeof e);
        e.opcode = IORING_OP_SEND;
        e.fd = it.socket->Handle();
        e.addr = reinterpret_cast<uintptr_t>(Bytes(it));
        e.len = static_cast<uint32_t>(it.len);
        // MSG_DONTWAIT: a full socket completes with EAGAIN at once rather
        // than waiting in the ring.
        e.msg_flags = MSG_NOSIGNAL | MSG_DONTWAIT;
        e.user_data = i;
        r.sqArray[idx] = idx;
    }
    // The release store publishes the entries: the kernel must not see the new tail before their
    // contents.
    __atomic_store_n(r.sqTail, tail + n, __ATOMIC_RELEASE);
    unsigned submitted = 0;
    while (submitted < n) {
        // The kernel may take only part: if it takes 200 of 256, the next call offers the
        // remaining 56.
        int got = Enter(r.fd, n - submitted, 0, 0, nullptr, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        submitted += static_cast<unsigned>(got);
    }
    retry_.clear();
    if (submitted < n) {
        // Take back what the kernel did not consume; it goes one send each.
        __atomic_store_n(r.sqTail, __atomic_load_n(r.sqHead, __ATOMIC_ACQUIRE), __ATOMIC_RELEASE);
        for (unsigned i = submitted; i < n; ++i)
            retry_.push_back(i);
    }
    // Sends that do not block usually finish during submission, so this often collects everything
    // and no wait follows.
    unsigned done = Reap(&retry_);
    if (done < submitted) {
        // A time-out of 0 or less puts the deadline at now, which leads straight to the cancelling
        // below.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs_ > 0 ? timeoutUs_ : 0);
        while (done < submitted) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // Split into seconds and the rest: 1,500,000,000 ns become 1 s and 500,000,000 ns.
            __kernel_timespec ts{left.count() / 1000000000, left.count() % 1000000000};
            io_uring_getevents_arg arg{};
            arg.ts = reinterpret_cast<uintptr_t>(&ts);
            int got = Enter(r.fd, 0, submitted - done, IORING_ENTER_GETEVENTS | IORING_ENTER_EXT_ARG, &arg, sizeof arg);
            done += Reap(&retry_);
            // ETIME is the ordinary end of the wait; the loop then finds no time left and stops.
            if (got < 0 && errno != EINTR && errno != ETIME)
                break;
        }
        if (done < submitted) {
            // Past the wait: what is still pending is called off, and the
            // buffers are not let go before the kernel has answered for all.
            unsigned idx = *r.sqTail & *r.sqMask;
            io_uring_sqe& e = sqes[idx];
            memset(&e, 0, sizeof e);
            e.opcode = IORING_OP_ASYNC_CANCEL;
            e.fd = -1;
            e.cancel_flags = IORING_ASYNC_CANCEL_ANY;
            e.user_data = kCancelTag;
            r.sqArray[idx] = idx;
            __atomic_store_n(r.sqTail, *r.sqTail + 1, __ATOMIC_RELEASE);
            int sent = 0;
            while (sent == 0) {
                sent = Enter(r.fd, 1, 0, 0, nullptr, 0);
                if (sent < 0 && errno != EINTR)
                    break;
                if (sent < 0)
                    sent = 0;
            }
            // Cancelled sends complete too and count in done. Leaving earlier would let Flush
            // empty the arena while the kernel may still read from it.
            while (done < submitted) {
                int got = Enter(r.fd, 0, 1, IORING_ENTER_GETEVENTS, nullptr, 0);
                done += Reap(&retry_);
                if (got < 0 && errno != EINTR) {
                    // The ring cannot be trusted with the buffers any more.
                    CloseRing();
                    return;
                }
            }
            Reap(&retry_);
            retry_.clear(); // their wait is over
        }
    }
    // Each of these gets its own wait of up to timeoutUs_ in Socket::Send.
    for (size_t i : retry_) {
        const Item& it = items_[i];
        it.socket->Send(Bytes(it), it.len, timeoutUs_);
    }
}
