#pragma once
// Datagrams for many connected sockets, sent together: through one io_uring
// submission where the kernel offers it (a system call costs more than the
// loopback send behind it), else one send each. A socket that is full gets
// the same bounded wait as Socket::Send. Used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

class Socket;

class UdpSendBatch {
public:
    UdpSendBatch() = default;
    ~UdpSendBatch();
    UdpSendBatch(const UdpSendBatch&) = delete;
    UdpSendBatch& operator=(const UdpSendBatch&) = delete;

    // Queues len bytes at data for s; they must stay unchanged until Flush.
    void Add(Socket* s, const uint8_t* data, int32_t len, int32_t timeoutUs);
    // A copy of the packet with room bytes after it, kept until Flush; only
    // the last one may be queued with AddCopy or dropped with DropCopy.
    uint8_t* Copy(const uint8_t* packet, int32_t len, int32_t room);
    void AddCopy(Socket* s, int32_t len, int32_t timeoutUs);
    void DropCopy();
    // Sends everything queued; on return every datagram has been handed to
    // its socket or given up after the wait.
    void Flush();

private:
    struct Item {
        Socket* socket;
        const uint8_t* data; // null: at offset in arena_
        size_t offset;
        int32_t len;
    };
    struct Ring {
        int fd = -1;
        unsigned* sqHead = nullptr;
        unsigned* sqTail = nullptr;
        unsigned* sqMask = nullptr;
        unsigned* sqArray = nullptr;
        unsigned* cqHead = nullptr;
        unsigned* cqTail = nullptr;
        unsigned* cqMask = nullptr;
        void* sqes = nullptr;
        void* cqes = nullptr;
        void* sqMap = nullptr;
        void* cqMap = nullptr;
        size_t sqMapLen = 0, cqMapLen = 0, sqesLen = 0;
    };

    void Push(const Item& item, int32_t timeoutUs);
    bool OpenRing();
    void CloseRing();
    // Sends items_ through the ring; what the ring does not take goes one
    // send each.
    void RingSend();
    unsigned Reap(std::vector<size_t>* retry);
    const uint8_t* Bytes(const Item& item) const
    {
        return item.data ? item.data : arena_.data() + item.offset;
    }

    std::vector<Item> items_;
    std::vector<uint8_t> arena_;
    std::vector<size_t> retry_;
    size_t lastCopy_ = 0;
    int32_t timeoutUs_ = 0;
    bool triedRing_ = false;
    Ring ring_;
};
