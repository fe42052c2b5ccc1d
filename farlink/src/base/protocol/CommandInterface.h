// The link interface every device command link kind implements. Results are 0 or
// -1 with the thread's last error set; -2 where a kind does not offer the operation.
#pragma once

#include <cstdint>

#include "base/protocol/LinkRecords.h"

class ICommandInterface {
public:
    // Bit 0 of flags: the object goes back to its kind's pool (see the kind's destroy).
    virtual ~ICommandInterface() {}
    virtual int OpenConnection(LINK_PARAM* param) = 0;
    virtual int SendCommandWithRecv(uint32_t command, SEND_BUF* send, RECV_BUF* recv) = 0;
    virtual int SetLinkParam(LINK_PARAM* param) = 0;
    virtual int SendHeaderWithoutRecv(uint32_t command, SEND_BUF* send) = 0;
    virtual int SendContentWithRecv(SEND_BUF* send, RECV_BUF* recv) = 0;
    virtual int SendContentWithoutRecv(SEND_BUF* send, int32_t timeoutMs) = 0;
    // Content in pieces of at most piece bytes, each given pieceMs. A kind whose
    // socket keeps no piece boundaries may send it in one go, each piece still
    // within its time; the bytes that travel are the same.
    virtual int SendContentInPieces(SEND_BUF* send, uint32_t piece, int32_t pieceMs)
    {
        if (send == nullptr) {
            return SendContentWithoutRecv(send, pieceMs);
        }
        const uint32_t step = piece == 0 ? send->len : piece;
        uint32_t offset = 0;
        while (offset < send->len) {
            const uint32_t n = send->len - offset < step ? send->len - offset : step;
            SEND_BUF one{static_cast<uint8_t*>(send->pBuf) + offset, n, 0};
            const int r = SendContentWithoutRecv(&one, pieceMs);
            if (r != 0) {
                send->dwSent = offset + one.dwSent;
                return r;
            }
            offset += n;
        }
        send->dwSent = offset;
        return 0;
    }
    virtual int SetRecvDataCallBack(LINK_RECV_CALLBACK callback, void* user) = 0;
    virtual int StopLinkInConnection() = 0;
    virtual int CloseConnection() = 0;
    virtual int ResizeSocketBuffer(uint32_t sendFactor, uint32_t recvFactor) = 0;
    virtual int ShrinkSocketBuffer(uint32_t sendDivisor, uint32_t recvDivisor) = 0;
    virtual int SetRecvTimeout(uint32_t ms) = 0;
    virtual int SetCommandTimeout(uint32_t ms) = 0;
    virtual int AbandonDataInSocketBuffer() = 0;
    virtual int SuspendRecv(uint32_t resume) = 0;
    virtual int EnableCallBack(uint32_t on) = 0;
    virtual int AttachSocketAndRecv(LINK_PARAM* param, int32_t sock, LINK_RECV_CALLBACK callback, void* user) = 0;
    virtual int SetDevVersion(uint32_t) { return -1; }
    virtual int FreeRecvBuffer() { return -1; }
};
