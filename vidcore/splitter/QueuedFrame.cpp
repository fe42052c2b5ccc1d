#include "splitter/QueuedFrame.h"

#include <cstring>

#include "decoder/DataNodeList.h"

PARA_TAIL ReadParaTail(const DATA_NODE* node)
{
    PARA_TAIL tail{};
    if (node && node->pParam && node->nParamLen >= sizeof(PARA_TAIL))
        std::memcpy(&tail, node->pParam + node->nParamLen - sizeof(PARA_TAIL), sizeof(tail));
    return tail;
}

DATA_NODE* NextQueuedFrame(CDataNodeList* queue, const SPLIT_FLAG_BITS& skip, QUEUED_FRAME* out)
{
    *out = QUEUED_FRAME{false, 0, 0};
    DATA_NODE* node = queue ? queue->GetReadNode() : nullptr;
    if (!node)
        return nullptr;
    const PARA_TAIL tail = ReadParaTail(node);
    uint32_t bit = 0;
    switch (node->nType) {
    case FRAME_NORMAL_VIDEO: out->nPin = 0; bit = skip.video; break;
    case FRAME_AUDIO: out->nPin = 1; bit = skip.audio; break;
    case FRAME_PRIVATE: out->nPin = 2; bit = skip.priv; break;
    default: return node;
    }
    out->nCodec = tail.nCodec;
    out->bSend = !(tail.nSkipFlags & bit) && tail.nThird;
    return node;
}
