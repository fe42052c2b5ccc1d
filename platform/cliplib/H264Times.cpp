/*
 * Fills in missing picture times by parsing each packet for its picture order count. Fill carries
 * state from call to call, so it needs every picture, in decode order, after a successful Open.
 */
#include "H264Times.h"

CH264Times::~CH264Times()
{
    if (m_pParser)
        av_parser_close(m_pParser);
    avcodec_free_context(&m_pCtx);
}

bool CH264Times::Open(const AVCodecParameters* par)
{
    m_pParser = av_parser_init(AV_CODEC_ID_H264);
    m_pCtx = avcodec_alloc_context3(nullptr);
    if (!m_pParser || !m_pCtx || avcodec_parameters_to_context(m_pCtx, par) < 0)
        return false;
    // Each packet is taken as one whole picture, so the parser's count belongs to the packet just
    // passed in.
    m_pParser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    return true;
}

void CH264Times::Fill(const AVPacket* pkt, int64_t stepUs, int64_t* pts, int64_t* dts)
{
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(m_pParser, m_pCtx, &out, &outSize, pkt->data, pkt->size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
    // Frame pictures count two a picture; an IDR picture starts the count again.
    const int poc = m_pParser->output_picture_number;
    const bool idr = m_pParser->key_frame == 1 && poc == 0;
    // An IDR picture shows after every picture before it.
    if (idr && *pts == AV_NOPTS_VALUE && m_nMaxPts != AV_NOPTS_VALUE)
        *pts = m_nMaxPts + stepUs;
    // With an anchor of 400000 µs at count 4 and a step of 40000, count 8 gives 400000 + 2 * 40000
    // = 480000.
    if (*pts != AV_NOPTS_VALUE) {
        m_nAnchorPts = *pts;
        m_nAnchorPoc = poc;
    } else if (m_nAnchorPts != AV_NOPTS_VALUE) {
        *pts = m_nAnchorPts + (int64_t)(poc - m_nAnchorPoc) / 2 * stepUs;
    }
    if (*pts != AV_NOPTS_VALUE && (m_nMaxPts == AV_NOPTS_VALUE || *pts > m_nMaxPts))
        m_nMaxPts = *pts;
    if (*dts == AV_NOPTS_VALUE && m_nLastDts != AV_NOPTS_VALUE)
        *dts = m_nLastDts + stepUs;
    if (*dts != AV_NOPTS_VALUE)
        m_nLastDts = *dts;
}
