#include "decoder/DataNodeList.h"

#include <new>

#include "decoder/DataNodeRing.h"
#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"

namespace {
// Makes sure a node buffer holds at least `need` bytes; a new block is taken
// before the old one goes, so a failure leaves the node as it was.
bool GrowBuffer(uint8_t** buf, uint32_t* cap, uint32_t need)
{
    if (*buf && *cap >= need)
        return true;
    uint8_t* block = static_cast<uint8_t*>(OS_AlignedMalloc(need ? need : 1, 64));
    if (!block)
        return false;
    OS_AlignedFree(*buf);
    *buf = block;
    *cap = need;
    return true;
}

void ClearLengths(DATA_NODE* n)
{
    n->nDataLen = 0;
    n->nParamLen = 0;
    n->nExtraLen = 0;
}
} // namespace

int SwapDataNode(DATA_NODE* a, DATA_NODE* b)
{
    if (!a || !b || !a->pData || !b->pData)
        return 0;
    DATA_NODE t = *a;
    *a = *b;
    *b = t;
    return 1;
}

CDataNodeList::CDataNodeList(int nodeCount, uint32_t nodeSize, int mode)
    : m_nNodeCount(nodeCount), m_nNodeSize(nodeSize), m_nMode(mode)
{
    OS_InitLock(&m_cs);
}

CDataNodeList::~CDataNodeList()
{
    delete m_pRing;
    OS_DeleteLock(&m_cs);
}

bool CDataNodeList::Ready() const { return m_pRing && m_pRing->HasNodes(); }

bool CDataNodeList::Readable(bool ignoreMark) const
{
    const CDataNodeRing& r = *m_pRing;
    if (r.m_nRead == r.m_nWrite)
        return false;
    if (r.Node(r.m_nRead)->nDataLen == 0)
        return false;
    return ignoreMark || r.m_nRead != r.m_nMark;
}

int CDataNodeList::FilledCount() const
{
    const CDataNodeRing& r = *m_pRing;
    int n = r.m_nWrite - r.m_nRead;
    if (r.m_nWrite < r.m_nRead)
        n += r.m_nSlots;
    return n;
}

uint32_t CDataNodeList::Create()
{
    CAutoLock lock(&m_cs, 0);
    delete m_pRing;
    m_pRing = new (std::nothrow) CDataNodeRing(m_nMode);
    if (!m_pRing)
        return QD_ERR_NO_MEMORY;
    return m_pRing->Init(m_nNodeCount, m_nNodeSize, PRIVATE_BUFFER_SIZE);
}

uint32_t CDataNodeList::Destroy()
{
    CAutoLock lock(&m_cs, 0);
    if (!m_pRing)
        return QD_ERR_NO_OBJECT;
    m_pRing->Free();
    return QD_OK;
}

uint32_t CDataNodeList::InputData(const uint8_t* data, uint32_t length, const uint8_t* priv,
                                  uint32_t privLength, int32_t nodeType, const void* para)
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready()) {
        m_nNodeSize = length;
        if (Create() != QD_OK)
            return QD_ERR_NO_MEMORY;
    }
    if (length == 0)
        return QD_ERR_PARAM;
    DATA_NODE* node = GetWriteNode();
    if (!node)
        return QD_ERR_QUEUE_FULL;

    if (!GrowBuffer(&node->pData, &node->nDataCap, length))
        return QD_ERR_NO_MEMORY;

    if (nodeType != FRAME_AUDIO && para) {
        const VIDEO_PARA* vp = static_cast<const VIDEO_PARA*>(para);
        if (vp->nWatermarkFlag == 1) {
            if (!GrowBuffer(&node->pExtra, &node->nExtraCap, vp->nWatermarkLen))
                return QD_ERR_NO_MEMORY;
            if (vp->pWatermark)
                OS_MemCopy(node->pExtra, vp->pWatermark, vp->nWatermarkLen);
            node->nExtraLen = vp->nWatermarkLen;
        }
    }

    if (data)
        OS_MemCopy(node->pData, data, length);
    node->nType = nodeType;
    node->nDataLen = length;
    if (para) {
        if (nodeType == FRAME_AUDIO)
            OS_MemCopy(&node->stPara.stAudio, para, sizeof(AUDIO_PARA));
        else
            OS_MemCopy(&node->stPara.stVideo, para, sizeof(VIDEO_PARA));
    }

    if (priv) {
        if (!GrowBuffer(&node->pParam, &node->nParamCap, privLength))
            return QD_ERR_NO_MEMORY;
        OS_MemCopy(node->pParam, priv, privLength);
    }
    node->nParamLen = privLength;

    CommitWriteLocked();
    return QD_OK;
}

DATA_NODE* CDataNodeList::GetWriteNode()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return nullptr;
    CDataNodeRing& r = *m_pRing;
    if ((r.m_nWrite + 1) % r.m_nSlots == r.m_nRead)
        return nullptr;
    return r.Node(r.m_nWrite);
}

int CDataNodeList::CommitWriteLocked()
{
    if (!Ready())
        return 0;
    CDataNodeRing& r = *m_pRing;
    if ((r.m_nWrite + 1) % r.m_nSlots == r.m_nRead)
        return 0;
    DATA_NODE* n = r.Node(r.m_nWrite);
    if (!n->pData || n->nDataLen == 0)
        return 0;
    r.m_nWrite = r.Wrap(r.m_nWrite + 1);
    return 1;
}

int CDataNodeList::CommitWrite()
{
    CAutoLock lock(&m_cs, 0);
    return CommitWriteLocked();
}

DATA_NODE* CDataNodeList::GetReadNode()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready() || !Readable(false))
        return nullptr;
    return m_pRing->Node(m_pRing->m_nRead);
}

int CDataNodeList::CommitRead()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return 0;
    CDataNodeRing& r = *m_pRing;
    // Nothing filled: advancing would pass the writer.
    if (r.m_nRead == r.m_nWrite)
        return 0;
    if (r.Node(r.m_nRead)->nType == FRAME_NO_PICTURE)
        HoldNodeLocked();
    else
        r.m_nHoldPending = 1;
    ClearLengths(r.Node(r.Wrap(r.m_nRead - 1)));
    r.m_nRead = r.Wrap(r.m_nRead + 1);
    return 1;
}

DATA_NODE* CDataNodeList::HoldNodeLocked()
{
    CDataNodeRing& r = *m_pRing;
    DATA_NODE* hold = r.HoldNode();
    if (r.m_nHoldPending == 1) {
        DATA_NODE* last = r.Node(r.Wrap(r.m_nRead - 1));
        if (last->nDataLen != 0 && last->nType != FRAME_NO_PICTURE && SwapDataNode(last, hold))
            r.m_nHoldPending = 0;
    }
    return hold->nDataLen != 0 ? hold : nullptr;
}

DATA_NODE* CDataNodeList::GetHoldNode()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return nullptr;
    return HoldNodeLocked();
}

uint32_t CDataNodeList::ResetHoldNode()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return QD_OK;
    DATA_NODE* hold = m_pRing->HoldNode();
    ClearLengths(hold);
    OS_MemZero(&hold->stPara, sizeof(hold->stPara));
    return QD_OK;
}

uint32_t CDataNodeList::Reset()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return QD_OK;
    HoldNodeLocked();
    CDataNodeRing& r = *m_pRing;
    r.m_nWrite = r.m_nRead;
    r.m_nMark = r.m_nMode == MODE_BACKWARD ? r.m_nRead : -1;
    for (int i = 0; i < r.m_nSlots; ++i)
        ClearLengths(r.Node(i));
    return QD_OK;
}

int CDataNodeList::Reverse()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return 0;
    CDataNodeRing& r = *m_pRing;
    if (r.m_nMode != MODE_BACKWARD || r.m_nMark < 0)
        return 0;
    int n = r.m_nWrite - r.m_nMark;
    if (r.m_nWrite < r.m_nMark)
        n += r.m_nSlots;
    if (n < 1)
        return 0;
    for (int i = 0; i < n / 2; ++i) {
        DATA_NODE* a = r.Node((r.m_nMark + i) % r.m_nSlots);
        DATA_NODE* b = r.Node((r.m_nSlots + r.m_nWrite - i - 1) % r.m_nSlots);
        DATA_NODE t = *a;
        *a = *b;
        *b = t;
    }
    r.m_nMark = r.m_nWrite;
    return 1;
}

int CDataNodeList::Thin()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return 0;
    CDataNodeRing& r = *m_pRing;
    if (r.m_nMode != MODE_BACKWARD || r.m_nMark < 0)
        return 0;
    int n = r.m_nWrite - r.m_nMark;
    if (r.m_nWrite < r.m_nMark)
        n += r.m_nSlots;
    if (n < 2)
        return 0;
    int i = 1;
    for (; i < n / 2; ++i) {
        DATA_NODE* to = r.Node((r.m_nMark + i) % r.m_nSlots);
        DATA_NODE* from = r.Node((r.m_nMark + 2 * i) % r.m_nSlots);
        if (CDataNodeRing::SwapNodeBuffers(to, from) != QD_OK)
            return 0;
        ClearLengths(from);
    }
    r.m_nWrite = r.Wrap(((i + r.m_nMark - 1) % r.m_nSlots) + 1);
    return 1;
}

int CDataNodeList::GetNodeCount()
{
    CAutoLock lock(&m_cs, 0);
    return Ready() ? m_pRing->m_nSlots - 1 : -1;
}

int CDataNodeList::GetFreeCount()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return -1;
    const CDataNodeRing& r = *m_pRing;
    int n = r.m_nRead - r.m_nWrite - 1;
    if (r.m_nWrite >= r.m_nRead)
        n += r.m_nSlots;
    return n;
}

int CDataNodeList::GetDataCount()
{
    CAutoLock lock(&m_cs, 0);
    return Ready() ? FilledCount() : -1;
}

uint32_t CDataNodeList::ReportCounts(CDataNodeList* queue, int32_t* filled, int32_t* free)
{
    if (!queue)
        return QD_OK;
    if (filled)
        *filled = queue->GetDataCount();
    if (free)
        *free = queue->GetFreeCount();
    return QD_OK;
}

DATA_NODE* CDataNodeList::FirstNodeLocked()
{
    if (!Ready() || !Readable(true))
        return nullptr;
    m_pRing->m_nCursor = m_pRing->m_nRead;
    return m_pRing->Node(m_pRing->m_nRead);
}

DATA_NODE* CDataNodeList::NextNodeLocked()
{
    if (!Ready())
        return nullptr;
    CDataNodeRing& r = *m_pRing;
    int next = r.Wrap(r.m_nCursor + 1);
    if (next == r.m_nWrite)
        return nullptr;
    DATA_NODE* n = r.Node(next);
    if (n->nDataLen == 0)
        return nullptr;
    r.m_nCursor = next;
    return n;
}

DATA_NODE* CDataNodeList::GetFirstNode()
{
    CAutoLock lock(&m_cs, 0);
    return FirstNodeLocked();
}

DATA_NODE* CDataNodeList::GetNextNode()
{
    CAutoLock lock(&m_cs, 0);
    return NextNodeLocked();
}

DATA_NODE* CDataNodeList::PeekWriteNode()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready() || !Readable(false))
        return nullptr;
    return m_pRing->Node(m_pRing->m_nWrite);
}

DATA_NODE* CDataNodeList::PeekNextWriteNode()
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return nullptr;
    CDataNodeRing& r = *m_pRing;
    // A full ring has no write node, so nothing lies behind it either.
    if ((r.m_nWrite + 1) % r.m_nSlots == r.m_nRead || (r.m_nWrite + 2) % r.m_nSlots == r.m_nRead)
        return nullptr;
    return r.Node(r.Wrap(r.m_nWrite + 1));
}

uint32_t CDataNodeList::FindNodeByTime(uint32_t time, DATA_NODE** out)
{
    CAutoLock lock(&m_cs, 0);
    if (!Ready())
        return QD_ERR_NO_NEAR_FRAME;
    int filled = FilledCount();
    DATA_NODE* cur = filled > 0 ? FirstNodeLocked() : nullptr;
    if (!cur)
        return QD_ERR_NO_NEAR_FRAME;
    uint32_t prev = 0xFFFFFFFFu;
    bool hadPrev = false;
    for (int k = 0; k < filled && cur; ++k) {
        uint32_t d = TimeDiff(time, cur->stPara.stVideo.nTimeStamp);
        if (d == 0) {
            if (out)
                *out = cur;
            return QD_OK;
        }
        DATA_NODE* next = NextNodeLocked();
        if (!next) {
            if (d > 100)
                return QD_ERR_NO_NEAR_FRAME;
            if (out)
                *out = cur;
            return QD_OK;
        }
        uint32_t dn = TimeDiff(time, next->stPara.stVideo.nTimeStamp);
        if (hadPrev && d < prev && d <= dn) {
            if (out)
                *out = cur;
            return QD_OK;
        }
        prev = d;
        hadPrev = true;
        cur = next;
    }
    return QD_ERR_NO_NEAR_FRAME;
}
