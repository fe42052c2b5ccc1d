/*
 * Fills a queue node with the frame bytes first, then the parameter record and its tail, reusing
 * buffers that are large enough. The node type selects the record size and the tail's codec.
 */
#include "splitter/FillupDataNode.h"

#include "graph/ErrorCodes.h"
#include "os/OsMemory.h"

uint32_t FillupDataNode(DATA_NODE* node, const void* para, const uint8_t* data, uint32_t length,
                        int32_t nodeType, const SPLITTER_TAIL_STATE& state)
{
    if (!node || !para || length == 0)
        return QD_ERR_PARAM;

    // Old contents are not kept, so the buffer is freed before a larger one is requested; on
    // failure the capacity becomes 0 and the next call allocates again.
    if (!node->pData || node->nDataCap < length) {
        OS_AlignedFree(node->pData);
        node->pData = static_cast<uint8_t*>(OS_AlignedMalloc(length, 64));
        node->nDataCap = node->pData ? length : 0;
        node->nDataLen = 0;
        if (!node->pData)
            return QD_ERR_NO_MEMORY;
    }
    if (data)
        OS_MemCopy(node->pData, data, length);
    node->nDataLen = length;

    uint32_t recordLen = 0;
    uint32_t codec = 0;
    switch (nodeType) {
    case FRAME_NORMAL_VIDEO:
        recordLen = sizeof(VIDEO_FRAME_INFO);
        codec = state.nVideoCodec;
        break;
    case FRAME_AUDIO:
        recordLen = sizeof(AUDIO_PARA);
        codec = state.nAudioCodec;
        break;
    case FRAME_PRIVATE:
        recordLen = sizeof(PRIVATE_PARA);
        codec = CODEC_PRIVATE_DATA;
        break;
    default:
        node->nType = nodeType;
        return QD_OK;
    }

    // For audio, 24 record bytes plus a 12-byte tail need 36, with the tail at offset 24.
    uint32_t need = recordLen + sizeof(PARA_TAIL);
    if (!node->pParam || node->nParamCap < need) {
        OS_AlignedFree(node->pParam);
        node->pParam = static_cast<uint8_t*>(OS_AlignedMalloc(need, 64));
        node->nParamCap = node->pParam ? need : 0;
        node->nParamLen = 0;
        if (!node->pParam)
            return QD_ERR_NO_MEMORY;
    }
    // The length follows from nodeType alone, so para must point to that type's record.
    OS_MemCopy(node->pParam, para, recordLen);
    PARA_TAIL tail{codec, state.nSkipFlags, state.nThird};
    OS_MemCopy(node->pParam + recordLen, &tail, sizeof(tail));
    node->nParamLen = need;
    node->nType = nodeType;
    return QD_OK;
}
