// The process-wide registry of device command links: an index 0..131071 (bucket in
// bits 12..16, entry in bits 0..11) stands for one open link. Every index function
// holds its link for the length of its call, so a close from another thread never
// frees a link under a running call; the object goes when the last call returns.
#pragma once

#include <cstdint>

#include "base/protocol/LinkRecords.h"

const uint32_t kLinkBuckets = 32;
const uint32_t kLinkBucketEntries = 4096;

int OpenCommandConnection(LINK_PARAM* param, LINK_RECV_CALLBACK callback, void* user, int32_t* index);
int StopLinkInConnection(int32_t index);
int CloseCommandConnection(int32_t index);

int SendCommandWithRecv(int32_t index, uint32_t command, SEND_BUF* send, RECV_BUF* recv);
int SetLinkParamInConnection(int32_t index, LINK_PARAM* param);
int SendHeaderWithoutRecvInConnection(int32_t index, uint32_t command, SEND_BUF* send);
int SendContentWithRecvInConnection(int32_t index, SEND_BUF* send, RECV_BUF* recv);
int SendContentWithoutRecvInConnection(int32_t index, SEND_BUF* send, int32_t timeoutMs);
int SendContentInPiecesInConnection(int32_t index, SEND_BUF* send, uint32_t piece, int32_t pieceMs);
int ResizeSocketBufferInConnection(int32_t index, uint32_t sendFactor, uint32_t recvFactor);
int ShrinkSocketBufferInConnection(int32_t index, uint32_t sendDivisor, uint32_t recvDivisor);
int SetRecvTimeoutInConnection(int32_t index, uint32_t ms);
int AbandonDataInConnection(int32_t index);
int SuspendRecvInConnection(int32_t index, uint32_t resume);
int EnableCallBackInConnection(int32_t index, uint32_t on);
int SetDevVersionInConnection(int32_t index, uint32_t version);
int FreeRecvBufferInConnection(int32_t index);

// Registered links (for checks on what is left open).
uint32_t RegisteredLinkCount();
