// The video display as a whole: its frame queues and the operations that fill
// and empty them.
#include "render/VideoDisplay.h"

#include <chrono>
#include <initializer_list>
#include <new>
#include <thread>

#include "decoder/PrivateDataInfo.h"
#include "graph/ErrorCodes.h"
#include "os/AutoLock.h"
#include "os/OsMemory.h"
#include "render/TextOverlay.h"
#include "render/picture/PictureConvert.h"

namespace {
constexpr uint32_t kReverseBig = 1843200;    // 25 nodes from here up
constexpr uint32_t kReverseMedium = 152064;  // 100 nodes above this, else 400
constexpr uint32_t kPrivateBlockSize = 70880;
constexpr uint32_t kTextPresent = 0x800;

bool Grow(uint8_t** buf, uint32_t* cap, uint32_t need)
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

void FreeNode(DATA_NODE* n)
{
    OS_AlignedFree(n->pData);
    OS_AlignedFree(n->pParam);
    OS_AlignedFree(n->pExtra);
    *n = DATA_NODE{};
}

CDataNodeList* NewQueue(int count, uint32_t nodeSize, int mode)
{
    CDataNodeList* q = new (std::nothrow) CDataNodeList(count, nodeSize, mode);
    if (q && q->Create() != QD_OK) {
        delete q;
        q = nullptr;
    }
    return q;
}

int ReverseQueueLength(uint32_t length)
{
    if (length >= kReverseBig)
        return 25;
    return length > kReverseMedium ? 100 : 400;
}

// Releases the entries of a queue from the oldest up to and including `last`.
void ReleaseThrough(CDataNodeList* q, const DATA_NODE* last)
{
    for (;;) {
        DATA_NODE* head = q->GetReadNode();
        if (!head)
            return;
        q->CommitRead();
        if (head == last)
            return;
    }
}
} // namespace

CVideoDisplay::CVideoDisplay(CRenderer* owner, int32_t port) : m_pOwner(owner), m_nPort(port)
{
    OS_InitLock(&m_cs);
}

CVideoDisplay::~CVideoDisplay()
{
    // A step still drawing on another thread owns the displays until it ends.
    for (;;) {
        OS_Lock(&m_cs);
        const bool busy = m_bRendering;
        if (!busy)
            break;
        OS_Unlock(&m_cs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (Region& r : m_Region) {
        delete r.pDisplay;
        delete r.pRetired;
        r = Region{};
    }
    delete m_pDisplayQueue;
    delete m_pReverseQueue;
    delete m_pMotionQueue;
    m_pDisplayQueue = m_pReverseQueue = m_pMotionQueue = nullptr;
    OS_Unlock(&m_cs);
    delete m_pPrivateQueue;
    delete m_pConvert;
    m_Fec.Disable();
    m_Vie.SetModuConfig(0xFF, 0);
    delete m_pFecConvert;
    if (m_hPosOverlay)
        TextOverlay_Destroy(m_hPosOverlay);
    FreeDeinterlacer();
    OS_AlignedFree(m_pColourBuf);
    OS_AlignedFree(m_pCropBuf);
    FreeNode(&m_stShowing);
    FreeNode(&m_stHold);
    OS_DeleteLock(&m_cs);
}

void CVideoDisplay::SetDeinterlacer(const VDEC_DEINTERLACER* deinterlacer)
{
    CAutoLock lock(&m_cs);
    FreeDeinterlacer();
    m_pDeinterlacer = deinterlacer;
}

void CVideoDisplay::FreeDeinterlacer()
{
    OS_AlignedFree(m_stDeint.pWork);
    m_stDeint = VDEC_DEINTERLACE_PARAM{};
    m_hDeint = nullptr;
}

uint32_t CVideoDisplay::EnsureQueues(uint32_t length)
{
    if (!m_pDisplayQueue) {
        m_pDisplayQueue = NewQueue(static_cast<int>(m_nDisplayQueueLen), length, CDataNodeList::MODE_PLAIN);
        if (!m_pDisplayQueue)
            return QD_ERR_NO_MEMORY;
    }
    if (m_nReverse == 1 && !m_pReverseQueue) {
        m_pReverseQueue = NewQueue(ReverseQueueLength(length), length, CDataNodeList::MODE_BACKWARD);
        if (!m_pReverseQueue)
            return QD_ERR_NO_MEMORY;
        m_pReverseQueue->Reset();  // marks where the first group starts
    }
    if ((m_nMotionFlow == 1 || m_nMotionFlow == 2) && !m_pMotionQueue) {
        m_pMotionQueue = NewQueue(MOTION_QUEUE_LEN, length, CDataNodeList::MODE_PLAIN);
        if (!m_pMotionQueue)
            return QD_ERR_NO_MEMORY;
    }
    return QD_OK;
}

void CVideoDisplay::DeleteMotionQueue()
{
    if (m_pPlayerLock)
        OS_Lock(m_pPlayerLock);
    delete m_pMotionQueue;
    m_pMotionQueue = nullptr;
    if (m_pPlayerLock)
        OS_Unlock(m_pPlayerLock);
}

// Hands reversed pictures to the display queue while it has room; a reverse
// queue that is full without a reversed picture is thinned instead.
void CVideoDisplay::MoveReversed()
{
    for (;;) {
        DATA_NODE* to = m_pDisplayQueue->GetWriteNode();
        if (!to)
            return;
        DATA_NODE* from = m_pReverseQueue->GetReadNode();
        if (!from) {
            if (m_pReverseQueue->GetFreeCount() == 0) {
                m_pReverseQueue->Thin();
                ++m_nThin;
            }
            return;
        }
        if (!SwapDataNode(to, from))
            return;
        m_pDisplayQueue->CommitWrite();
        from->nDataLen = from->nParamLen = from->nExtraLen = 0;
        m_pReverseQueue->CommitRead();
    }
}

uint32_t CVideoDisplay::GetInputNode(const VIDEO_PARA* para, CDataNodeList* target, DATA_NODE** node)
{
    *node = nullptr;
    if (m_nReverse != 1) {
        *node = target->GetWriteNode();
        return *node ? QD_OK : QD_ERR_QUEUE_FULL;
    }
    if (!m_pReverseQueue)
        return QD_ERR_NO_OBJECT;
    if (para->nKeyFrame == 1) {
        m_pReverseQueue->Reverse();
        m_nThin = 0;
    }
    if (para->nWidth != m_nReverseWidth || para->nHeight != m_nReverseHeight) {
        if (m_nReverseWidth == 0 || m_nReverseHeight == 0) {
            m_nReverseWidth = para->nWidth;
            m_nReverseHeight = para->nHeight;
        } else if (m_pReverseQueue->GetDataCount() > 0) {
            MoveReversed();
            return QD_ERR_QUEUE_FULL;
        } else {
            m_pReverseQueue->Reset();
            m_pReverseQueue->ResetHoldNode();
            delete m_pReverseQueue;
            m_pReverseQueue = nullptr;
            m_nReverseWidth = para->nWidth;
            m_nReverseHeight = para->nHeight;
            return QD_ERR_QUEUE_FULL;
        }
    }
    MoveReversed();
    *node = m_pReverseQueue->GetWriteNode();
    return *node ? QD_OK : QD_ERR_QUEUE_FULL;
}

// Copies a picture into a node, deinterlaced on the way when it is interlaced
// and a deinterlacer is there.
void CVideoDisplay::CopyPicture(DATA_NODE* node, const uint8_t* data, uint32_t length, const VIDEO_PARA* para)
{
    OS_MemCopy(node->pData, data, length);
    if (!(para->nFlags & VIDEO_FLAG_INTERLACED) || !m_pDeinterlacer)
        return;
    const uint16_t w16 = static_cast<uint16_t>(para->nWidth), h16 = static_cast<uint16_t>(para->nHeight);
    const size_t w = w16, h = h16;
    if (w == 0 || h == 0 || w * h * 3 / 2 > length)
        return;
    if (!m_hDeint || m_stDeint.nWidth != static_cast<int32_t>(w) || m_stDeint.nHeight != static_cast<int32_t>(h)) {
        FreeDeinterlacer();
        VDEC_DEINTERLACE_PARAM p{static_cast<int32_t>(w), static_cast<int32_t>(h), nullptr, 0};
        if (m_pDeinterlacer->GetMemSize(&p) != 1)
            return;
        p.pWork = OS_AlignedMalloc(p.nWorkSize, 64);
        if (!p.pWork)
            return;
        void* inst = nullptr;
        if (m_pDeinterlacer->Create(&p, &inst) != 1 || !inst) {
            OS_AlignedFree(p.pWork);
            return;
        }
        m_stDeint = p;
        m_hDeint = inst;
    }
    // The picture was copied first: a conversion that fails leaves it as it came.
    const uint8_t* s = data;
    uint8_t* d = node->pData;
    VDEC_DEINTERLACE_FRAME f{};
    if (para->nCodecInterlace != 0) {
        // Fields interleaved line by line.
        f.pField1[0] = s;
        f.pField1[1] = s + w * h * 5 / 4;
        f.pField1[2] = s + w * h;
        f.pField2[0] = s + w;
        f.pField2[1] = s + w * h * 5 / 4 + w / 2;
        f.pField2[2] = s + w * h + w / 2;
        f.nSrcLumaStride = static_cast<int32_t>(2 * w);
        f.nSrcChromaStride = static_cast<int32_t>(w);
    } else {
        // Each field a plane of half height.
        f.pField1[0] = s;
        f.pField1[1] = s + w * h;
        f.pField1[2] = s + w * h * 5 / 4;
        f.pField2[0] = s + w * h / 2;
        f.pField2[1] = s + w * h + w * h / 8;
        f.pField2[2] = s + w * h * 5 / 4 + w * h / 8;
        f.nSrcLumaStride = static_cast<int32_t>(w);
        f.nSrcChromaStride = static_cast<int32_t>(w / 2);
    }
    const bool interleaved = para->nCodecInterlace != 0;
    f.pOutput[0] = d;
    f.pOutput[1] = interleaved ? d + w * h * 5 / 4 : d + w * h;
    f.pOutput[2] = interleaved ? d + w * h : d + w * h * 5 / 4;
    f.nDstLumaStride = static_cast<int32_t>(w);
    f.nDstChromaStride = static_cast<int32_t>(w / 2);
    f.nMode = 0;
    f.nLevel = 3;
    m_pDeinterlacer->Process(m_hDeint, &f);
}

// The private-data entry nearest the picture's time goes with it; that entry
// and every older one are released.
uint32_t CVideoDisplay::AttachPrivate(DATA_NODE* node)
{
    node->nParamLen = 0;
    if (!m_pPrivateQueue)
        return QD_OK;
    DATA_NODE* match = nullptr;
    if (m_pPrivateQueue->FindNodeByTime(node->stPara.stVideo.nTimeStamp, &match) != QD_OK || !match)
        return QD_OK;
    if (!Grow(&node->pParam, &node->nParamCap, match->nDataLen))
        return QD_ERR_NO_MEMORY;
    OS_MemCopy(node->pParam, match->pData, match->nDataLen);
    node->nParamLen = match->nDataLen;
    ReleaseThrough(m_pPrivateQueue, match);
    return QD_OK;
}

uint32_t CVideoDisplay::InputData(const uint8_t* data, uint32_t length, void* paraPtr)
{
    CAutoLock lock(&m_cs);
    const VIDEO_PARA* para = static_cast<const VIDEO_PARA*>(paraPtr);
    if (!para)
        return QD_ERR_PARAM;
    uint32_t r = EnsureQueues(length);
    if (r != QD_OK)
        return r;

    CDataNodeList* target = m_pDisplayQueue;
    bool drain = false;
    if (m_nReverse == 0) {
        if (m_nMotionFlow == 1 || m_nMotionFlow == 2) {
            target = m_pMotionQueue;
        } else if (m_pMotionQueue) {
            if (m_pMotionQueue->GetDataCount() > 0)
                drain = true;
            else
                DeleteMotionQueue();
        }
    }
    if (!target)
        return QD_ERR_NO_OBJECT;

    DATA_NODE* node = nullptr;
    r = GetInputNode(para, target, &node);
    if (!node) {
        if (r == QD_ERR_QUEUE_FULL && m_nDisplayQueueLen == 1 && m_nStreamMode == 0)
            return QD_OK;  // real time: the newest picture is dropped
        return r == QD_ERR_NO_OBJECT ? r : QD_ERR_QUEUE_FULL;
    }
    if (m_nThin > 0) {
        const uint32_t mask = m_nThin >= 32 ? 0xFFFFFFFFu : (1u << m_nThin) - 1;
        if (para->nFrameNum & mask)
            return QD_OK;
    }
    // The overlay is sized for the pictures it drew on.
    if (m_hPosOverlay && length != m_nLastInputLen) {
        TextOverlay_Destroy(m_hPosOverlay);
        m_hPosOverlay = nullptr;
    }
    m_nLastInputLen = length;

    if (!Grow(&node->pData, &node->nDataCap, length))
        return QD_ERR_NO_MEMORY;
    node->nExtraLen = 0;
    if (para->nWatermarkFlag == 1) {
        if (!Grow(&node->pExtra, &node->nExtraCap, para->nWatermarkLen))
            return QD_ERR_NO_MEMORY;
        if (para->pWatermark)
            OS_MemCopy(node->pExtra, para->pWatermark, para->nWatermarkLen);
        node->nExtraLen = para->nWatermarkLen;
    }
    if (data)
        CopyPicture(node, data, length, para);
    node->nType = data ? FRAME_NORMAL_VIDEO : FRAME_NO_PICTURE;
    node->nDataLen = length;
    node->stPara.stVideo = *para;
    r = AttachPrivate(node);
    if (r != QD_OK)
        return r;

    if (drain && m_pMotionQueue) {
        if (m_pMotionQueue->GetReadNode())
            m_pMotionQueue->CommitRead();
        return QD_ERR_QUEUE_FULL;
    }
    (m_nReverse == 1 ? m_pReverseQueue : target)->CommitWrite();
    return QD_OK;
}

uint32_t CVideoDisplay::InputDataEx(const uint8_t* data, uint32_t length, const uint8_t* priv, int32_t privLength,
                                    void* para)
{
    CAutoLock lock(&m_cs);
    if (!data || length == 0 || !para)
        return QD_ERR_PARAM;
    if (!m_pDisplayQueue)
        return QD_OK;
    const bool none = privLength == -1;
    return m_pDisplayQueue->InputData(data, length, none ? nullptr : priv, none ? 0 : static_cast<uint32_t>(privLength),
                                      FRAME_NORMAL_VIDEO, para);
}

uint32_t CVideoDisplay::InputPrivateData(const uint8_t* data, uint32_t length, void* infoPtr)
{
    CAutoLock lock(&m_cs);
    const PRIVATE_DATA_INFO* info = static_cast<const PRIVATE_DATA_INFO*>(infoPtr);
    if (!data || length == 0 || !info)
        return QD_ERR_PARAM;
    if (info->nKind == PRIVATE_OUT_RAW) {
        DATA_NODE* n = nullptr;
        if (!m_pDisplayQueue || m_pDisplayQueue->FindNodeByTime(info->nTimeStamp, &n) != QD_OK || !n)
            return QD_OK;
        if (!Grow(&n->pExtra, &n->nExtraCap, length))
            return QD_ERR_NO_MEMORY;
        OS_MemCopy(n->pExtra, data, length);
        n->nExtraLen = length;
        n->stPara.stVideo.nWatermarkFlag = 1;
        return QD_OK;
    }
    if (info->nKind == PRIVATE_OUT_TEXT) {
        // A whole block whose text area is filled: the area is its last part.
        uint32_t present = 0;
        if (length >= kPrivateBlockSize) {
            OS_MemCopy(&present, data, sizeof present);
            if (present & kTextPresent)
                OS_MemCopy(&m_stPosText, data + kPrivateBlockSize - sizeof m_stPosText, sizeof m_stPosText);
        }
        return QD_OK;
    }

    if (!m_pPrivateQueue) {
        m_pPrivateQueue = NewQueue(PRIVATE_QUEUE_LEN, length, CDataNodeList::MODE_PLAIN);
        if (!m_pPrivateQueue)
            return QD_ERR_NO_MEMORY;
    }
    DATA_NODE* pic = nullptr;
    if (!m_pDisplayQueue || m_pDisplayQueue->FindNodeByTime(info->nTimeStamp, &pic) != QD_OK)
        pic = nullptr;
    if (!pic && m_pReverseQueue && m_pReverseQueue->FindNodeByTime(info->nTimeStamp, &pic) != QD_OK)
        pic = nullptr;
    if (pic) {
        if (!Grow(&pic->pParam, &pic->nParamCap, length))
            return QD_ERR_NO_MEMORY;
        OS_MemCopy(pic->pParam, data, length);
        pic->nParamLen = length;
    }
    DATA_NODE* n = m_pPrivateQueue->GetWriteNode();
    if (!n) {
        m_pPrivateQueue->CommitRead();
        n = m_pPrivateQueue->GetWriteNode();
        if (!n)
            return QD_ERR_QUEUE_FULL;
    }
    if (!Grow(&n->pData, &n->nDataCap, length))
        return QD_ERR_NO_MEMORY;
    OS_MemCopy(n->pData, data, length);
    n->nDataLen = length;
    n->nType = FRAME_PRIVATE;
    n->stPara.stVideo.nTimeStamp = info->nTimeStamp;
    m_pPrivateQueue->CommitWrite();
    return QD_OK;
}

uint32_t CVideoDisplay::SetBufferValue(uint32_t kind, uint32_t value)
{
    if (kind != 2)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    m_nDisplayQueueLen = value == 1 ? 1u : static_cast<uint32_t>(DISPLAY_QUEUE_LEN);
    return QD_OK;
}

uint32_t CVideoDisplay::GetBufferValue(uint32_t kind, uint32_t* value)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue)
        return QD_ERR_STATE;
    if (!value)
        return QD_ERR_PARAM;
    int figure;
    if (kind == 2) {
        figure = m_pDisplayQueue->GetNodeCount();
    } else if (kind == 3) {
        figure = m_pDisplayQueue->GetDataCount();
        if (figure != -1 && m_pReverseQueue) {
            const int rev = m_pReverseQueue->GetDataCount();
            figure = rev == -1 ? -1 : figure + rev;
        }
    } else {
        return QD_ERR_PARAM;
    }
    if (figure == -1)
        return QD_ERR_STATE;
    *value = static_cast<uint32_t>(figure);
    return QD_OK;
}

uint32_t CVideoDisplay::ResetBuffer(uint32_t kind)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue)
        return QD_ERR_STATE;
    if (kind != 2)
        return QD_ERR_PARAM;
    m_pDisplayQueue->Reset();
    if (m_pPrivateQueue)
        m_pPrivateQueue->Reset();
    if (m_pReverseQueue)
        m_pReverseQueue->Reset();
    if (m_pMotionQueue)
        m_pMotionQueue->Reset();
    m_nLastInterval = 0;
    return QD_OK;
}

void CVideoDisplay::ForgetHold()
{
    m_stHold.nDataLen = m_stHold.nParamLen = m_stHold.nExtraLen = 0;
}

uint32_t CVideoDisplay::ResetHoldFrame()
{
    CAutoLock lock(&m_cs);
    ForgetHold();
    if (m_pDisplayQueue)
        return m_pDisplayQueue->ResetHoldNode();
    if (m_pPrivateQueue)
        return m_pPrivateQueue->ResetHoldNode();
    if (m_pReverseQueue)
        return m_pReverseQueue->ResetHoldNode();
    return QD_OK;
}

uint32_t CVideoDisplay::Reset()
{
    CAutoLock lock(&m_cs);
    for (CDataNodeList* q : {m_pDisplayQueue, m_pPrivateQueue, m_pReverseQueue}) {
        if (q) {
            q->Reset();
            q->ResetHoldNode();
        }
    }
    ForgetHold();
    for (Region& r : m_Region) {
        r.hWnd = 0;
        r.pfnDisplay = nullptr;
        r.pDisplayUser = nullptr;
        r.pfnDraw = nullptr;
        r.pDrawUser = nullptr;
        r.pfnIvsDraw = nullptr;
        r.pIvsUser = nullptr;
    }
    m_pfnWatermark = nullptr;
    m_pWatermarkUser = nullptr;
    m_pfnInterval = nullptr;
    m_pIntervalUser = nullptr;
    m_pfnDimension = nullptr;
    m_pDimensionUser = nullptr;
    m_nLastInterval = 0;
    m_nLastTime = 0;
    m_nLastFrameNum = 0;
    m_nTimeBase = 0;
    m_nResync = 1;
    m_nShownWidth = m_nShownHeight = 0;
    m_nReverse = 0;
    m_nKeyFrameTime = 0xFFFFFFFFu;
    return QD_OK;
}

int CVideoDisplay::HasFrame()
{
    CAutoLock lock(&m_cs);
    return m_pDisplayQueue && m_pDisplayQueue->GetReadNode() ? 1 : 0;
}

uint32_t CVideoDisplay::DropFrame()
{
    CAutoLock lock(&m_cs);
    if (m_pDisplayQueue && m_pDisplayQueue->GetReadNode())
        m_pDisplayQueue->CommitRead();
    return QD_OK;
}

uint32_t CVideoDisplay::GetQueueCounts(int32_t* queued, int32_t* free)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue)
        return QD_ERR_NO_OBJECT;
    if (queued)
        *queued = m_pDisplayQueue->GetDataCount();
    if (free)
        *free = m_pDisplayQueue->GetFreeCount();
    return QD_OK;
}

uint32_t CVideoDisplay::GetNextFrameTime(uint32_t* time)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue)
        return QD_ERR_NO_OBJECT;
    if (!time)
        return QD_ERR_PARAM;
    if (DATA_NODE* n = m_pDisplayQueue->GetReadNode()) {
        *time = n->stPara.stVideo.nTimeStamp;
        return QD_OK;
    }
    if (m_stHold.nDataLen)
        *time = m_stHold.stPara.stVideo.nTimeStamp;
    return QD_ERR_QUEUE_FULL;
}

uint32_t CVideoDisplay::GetNextFrameAbsTime(QD_SYSTEM_TIME* time)
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue)
        return QD_ERR_NO_OBJECT;
    DATA_NODE* n = m_pDisplayQueue->GetReadNode();
    if (!n)
        return QD_ERR_QUEUE_FULL;
    if (!time)
        return QD_ERR_PARAM;
    *time = n->stPara.stVideo.stAbsTime;
    return QD_OK;
}

uint32_t CVideoDisplay::SetReversePlay(int32_t flag)
{
    CAutoLock lock(&m_cs);
    m_nReverse = flag;
    return 1;
}

uint32_t CVideoDisplay::Flush()
{
    CAutoLock lock(&m_cs);
    if (!m_pDisplayQueue || !m_pReverseQueue || m_nReverse != 1)
        return QD_ERR_STATE;
    m_pReverseQueue->Reverse();
    m_nThin = 0;
    MoveReversed();
    return QD_OK;
}

uint32_t CVideoDisplay::SetMotionFlow(int32_t mode)
{
    CAutoLock lock(&m_cs);
    if (static_cast<uint32_t>(mode) >= 3)
        return QD_ERR_PARAM;
    m_nMotionFlow = mode;
    return QD_OK;
}

uint32_t CVideoDisplay::SetPlayerLock(OS_CRITICAL_SECTION* lock)
{
    CAutoLock guard(&m_cs);
    m_pPlayerLock = lock;
    return QD_OK;
}

uint32_t CVideoDisplay::GetMotionFlowQueue(CDataNodeList** queue)
{
    if (!queue)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    *queue = m_pMotionQueue;
    return QD_OK;
}

uint32_t CVideoDisplay::GetDisplayQueue(CDataNodeList** queue)
{
    if (!queue)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    *queue = m_pDisplayQueue;
    return QD_OK;
}

uint32_t CVideoDisplay::SetStreamMode(int32_t mode)
{
    if (mode > 1)
        return QD_ERR_PARAM;
    CAutoLock lock(&m_cs);
    m_nStreamMode = mode;
    return QD_OK;
}
