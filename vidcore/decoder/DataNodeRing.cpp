#include "decoder/DataNodeRing.h"

#include "graph/ErrorCodes.h"
#include "os/OsMemory.h"

CDataNodeRing::CDataNodeRing(int mode) : m_nMark(mode == 1 ? 0 : -1), m_nMode(mode) {}

CDataNodeRing::~CDataNodeRing() { Free(); }

int CDataNodeRing::Wrap(int i) const
{
    if (i < 0)
        return m_nSlots - 1;
    if (i > m_nSlots - 1)
        return 0;
    return i;
}

void CDataNodeRing::Free()
{
    if (m_pNodes) {
        for (int i = 0; i <= m_nSlots; ++i) {
            DATA_NODE* n = &m_pNodes[i];
            OS_AlignedFree(n->pData);
            OS_AlignedFree(n->pParam);
            OS_AlignedFree(n->pExtra);
            OS_MemZero(n, sizeof(*n));
        }
        OS_AlignedFree(m_pNodes);
        m_pNodes = nullptr;
    }
    m_nSlots = 10;
    m_nWrite = m_nRead = m_nCursor = 0;
    m_nMark = -1;
}

uint32_t CDataNodeRing::Init(int count, uint32_t nodeSize, uint32_t privSize)
{
    Free();
    if (nodeSize == 0)
        return QD_ERR_PARAM;
    int slots = (count >= 1 && count <= 400) ? count + 1 : 10;
    size_t bytes = sizeof(DATA_NODE) * (size_t)(slots + 1);
    DATA_NODE* nodes = static_cast<DATA_NODE*>(OS_AlignedMalloc(bytes, 64));
    if (!nodes)
        return QD_ERR_NO_MEMORY;
    OS_MemZero(nodes, bytes);
    m_pNodes = nodes;
    m_nSlots = slots;
    m_nHoldPending = 1;
    for (int i = 0; i <= slots; ++i) {
        DATA_NODE* n = &nodes[i];
        n->pData = static_cast<uint8_t*>(OS_AlignedMalloc(nodeSize, 64));
        if (!n->pData) {
            Free();
            return QD_ERR_NO_MEMORY;
        }
        OS_MemZero(n->pData, nodeSize);
        n->nDataCap = nodeSize;
        if (privSize) {
            n->pParam = static_cast<uint8_t*>(OS_AlignedMalloc(privSize, 64));
            if (!n->pParam) {
                Free();
                return QD_ERR_NO_MEMORY;
            }
            n->nParamCap = privSize;
        }
    }
    return QD_OK;
}

uint32_t CDataNodeRing::SwapNodeBuffers(DATA_NODE* a, DATA_NODE* b)
{
    if (!a || !b)
        return QD_ERR_PARAM;
    DATA_NODE t = *a;
    a->nType = b->nType;
    a->nDataLen = b->nDataLen;
    a->nDataCap = b->nDataCap;
    a->nParamCap = b->nParamCap;
    a->nParamLen = b->nParamLen;
    a->nExtraCap = b->nExtraCap;
    a->nExtraLen = b->nExtraLen;
    a->pData = b->pData;
    a->pParam = b->pParam;
    a->pExtra = b->pExtra;
    a->stPara = b->stPara;
    b->nType = t.nType;
    b->nDataLen = t.nDataLen;
    b->nDataCap = t.nDataCap;
    b->nParamCap = t.nParamCap;
    b->nParamLen = t.nParamLen;
    b->nExtraCap = t.nExtraCap;
    b->nExtraLen = t.nExtraLen;
    b->pData = t.pData;
    b->pParam = t.pParam;
    b->pExtra = t.pExtra;
    return QD_OK;
}
