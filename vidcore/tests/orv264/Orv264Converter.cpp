/*
 * Rewrites an H.264 Annex B stream as ORV264 test frames without re-encoding it. The NAL loop
 * keeps the latest SPS and PPS, uses them to parse each slice header, writes a new fixed-layout
 * header and copies the slice data behind it bit for bit. A second pass groups the resulting
 * pictures into frames, each an anchor with up to two B pictures, and puts a 20-byte picture
 * header before each picture. Parameter sets must come before the slices that use them, because
 * field widths and optional fields depend on them. Stream features that the checks refuse end the
 * conversion with an error text.
 */
#include "Orv264Converter.h"

#include <cstring>

#include "../h264/H264BitWriter.h"
#include "h264/H264Bitstream.h"

namespace {

// Holds what slice parsing needs from the sequence parameter set. The two log2 values are the bit
// widths of frame_num and the picture order count field in each slice header.
struct Sps {
    int log2MaxFrameNum = 4, pocType = 0, log2MaxPocLsb = 4, frameMbsOnly = 1;
    int width = 0, height = 0;
};
// Most of these flags decide whether an optional slice header field is present, so a wrong value
// shifts every later read.
struct Pps {
    int bottomFieldPicOrder = 0, weightedPred = 0, weightedBipred = 0, picInitQp = 26;
    int deblockControl = 0, redundantPicCnt = 0, cabac = 0, chromaQpOffset = 0;
};

// Expects the reader just past the NAL header byte. Unused fields must still be read, since
// variable-length codes leave no other way to reach the next one. On refusal it sets err and
// returns false.
bool ParseSps(H264DEC_BITSTREAM* bs, Sps* s, std::string* err)
{
    const int profile = int(H264DEC_ReadBits(bs, 8));
    H264DEC_ReadBits(bs, 16);  // constraint flags, level
    H264DEC_ReadUe(bs);        // sps id
    // High profile and its relatives insert chroma format, bit depths, a bypass flag and a scaling
    // matrix flag here; lower profiles go straight on to frame_num.
    if (profile >= 100) {
        if (H264DEC_ReadUe(bs) != 1) {
            *err = "not 4:2:0";
            return false;
        }
        H264DEC_ReadUe(bs);
        H264DEC_ReadUe(bs);
        H264DEC_ReadBits(bs, 1);
        if (H264DEC_ReadBits(bs, 1)) {
            *err = "scaling matrices";
            return false;
        }
    }
    s->log2MaxFrameNum = H264DEC_ReadUe(bs) + 4;
    s->pocType = H264DEC_ReadUe(bs);
    if (s->pocType != 0) {
        *err = "picture order count type is not 0";
        return false;
    }
    s->log2MaxPocLsb = H264DEC_ReadUe(bs) + 4;
    H264DEC_ReadUe(bs);        // max_num_ref_frames
    H264DEC_ReadBits(bs, 1);   // gaps
    // The size is counted in whole macroblocks and cropping is not applied: a coded 21 gives (21 +
    // 1) * 16 = 352.
    s->width = (H264DEC_ReadUe(bs) + 1) * 16;
    s->height = (H264DEC_ReadUe(bs) + 1) * 16;
    s->frameMbsOnly = int(H264DEC_ReadBits(bs, 1));
    if (!s->frameMbsOnly) {
        *err = "interlaced source";
        return false;
    }
    return true;
}

bool ParsePps(H264DEC_BITSTREAM* bs, Pps* p, std::string* err)
{
    H264DEC_ReadUe(bs);
    H264DEC_ReadUe(bs);
    p->cabac = int(H264DEC_ReadBits(bs, 1));
    p->bottomFieldPicOrder = int(H264DEC_ReadBits(bs, 1));
    if (H264DEC_ReadUe(bs) != 0) {
        *err = "slice groups";
        return false;
    }
    H264DEC_ReadUe(bs);
    H264DEC_ReadUe(bs);
    p->weightedPred = int(H264DEC_ReadBits(bs, 1));
    p->weightedBipred = int(H264DEC_ReadBits(bs, 2));
    p->picInitQp = 26 + H264DEC_ReadSe(bs);
    H264DEC_ReadSe(bs);
    p->chromaQpOffset = H264DEC_ReadSe(bs);
    p->deblockControl = int(H264DEC_ReadBits(bs, 1));
    H264DEC_ReadBits(bs, 1);  // constrained intra
    p->redundantPicCnt = int(H264DEC_ReadBits(bs, 1));
    // CABAC slice data must start byte-aligned, so it could not be moved behind a header of
    // another length; CAVLC data can start at any bit.
    if (p->cabac || p->chromaQpOffset != 0) {
        *err = "CABAC or a chroma QP offset";
        return false;
    }
    return true;
}

struct Picture {
    int sliceType;  // 0 P, 1 B, 2 I
    int qp;
    std::vector<uint8_t> data;
};

}  // namespace

// All fields are little-endian: type at 0, version at 2, second field at 4, flags at 8, QP at 12,
// deblocking mode at 13 and payload length at 16. Bytes 14 and 15 stay zero. A length of 300 is
// stored as 2C 01 00 00.
std::vector<uint8_t> Orv264PictureHeader(uint16_t type, uint16_t version, int32_t secondField, uint32_t flags,
                                         int8_t qp, int8_t deblockMode, int32_t length)
{
    std::vector<uint8_t> h(20, 0);
    auto put16 = [&](int at, uint32_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(0, type);
    put16(2, version);
    put32(4, uint32_t(secondField));
    put32(8, flags);
    h[12] = uint8_t(qp);
    h[13] = uint8_t(deblockMode);
    put32(16, uint32_t(length));
    return h;
}

// r.ok becomes true only at the very end. After a failure, width, height and even some frames may
// already be filled in, so callers must test ok first.
Orv264ConvertResult ConvertX264ToOrv264(const std::vector<uint8_t>& annexB, int deblockMode)
{
    Orv264ConvertResult r;
    Sps sps;
    Pps pps;
    std::vector<Picture> pictures;
    int prevPocMsb = 0, prevPocLsb = 0;
    uint32_t offset = 0;
    const uint32_t total = uint32_t(annexB.size());
    while (offset < total) {
        uint32_t start = 0;
        int type = 0;
        const uint32_t len = H264DEC_FindNalUnit(annexB.data() + offset, total - offset, &start, &type);
        if (!len)
            break;
        std::vector<uint8_t> nal(annexB.begin() + offset + start, annexB.begin() + offset + start + len);
        offset += start + len;
        // Payload after the header byte, emulation prevention removed.
        size_t hdr = 0;
        // The unit still carries its start code. For 00 00 00 01 67 the scan stops at index 3, the
        // increment moves to 0x67, and that byte gives refIdc 3 and type 7.
        while (hdr < nal.size() && nal[hdr] == 0)
            ++hdr;
        ++hdr;  // the 0x01 of the start code
        if (hdr >= nal.size())
            continue;
        const int refIdc = (nal[hdr] >> 5) & 3;
        const int nalType = nal[hdr] & 31;
        std::vector<uint8_t> rbsp(nal.begin() + long(hdr) + 1, nal.end());
        // The removal works in place and returns the number of bytes dropped. It must precede the
        // bit reader, whose positions refer to the shortened payload.
        rbsp.resize(rbsp.size() - H264DEC_RemoveEmulationPrevention(rbsp.data(), uint32_t(rbsp.size())));
        H264DEC_BITSTREAM bs;
        H264DEC_InitBitReaderAt(&bs, rbsp.data(), uint32_t(rbsp.size()));
        if (nalType == 7) {
            if (!ParseSps(&bs, &sps, &r.error))
                return r;
            r.width = sps.width;
            r.height = sps.height;
            continue;
        }
        if (nalType == 8) {
            if (!ParsePps(&bs, &pps, &r.error))
                return r;
            continue;
        }
        if (nalType != 1 && nalType != 5)
            continue;
        const bool idr = nalType == 5;
        if (H264DEC_ReadUe(&bs) != 0) {
            r.error = "more than one slice per picture";
            return r;
        }
        const int sliceTypeRaw = H264DEC_ReadUe(&bs);
        const int st = sliceTypeRaw % 5;
        if (st > 2) {
            r.error = "SP/SI slice";
            return r;
        }
        const int orvType = st == 0 ? 0 : st == 1 ? 1 : 2;
        H264DEC_ReadUe(&bs);  // pps id
        uint32_t frameNum = H264DEC_ReadBits(&bs, sps.log2MaxFrameNum);
        if (idr)
            H264DEC_ReadUe(&bs);
        const int lsb = int(H264DEC_ReadBits(&bs, sps.log2MaxPocLsb));
        if (pps.bottomFieldPicOrder)
            H264DEC_ReadSe(&bs);
        if (pps.redundantPicCnt)
            H264DEC_ReadUe(&bs);
        // Full picture order count (clause 8.2.1.1).
        const int maxLsb = 1 << sps.log2MaxPocLsb;
        if (idr)
            prevPocMsb = prevPocLsb = 0;
        int msb = prevPocMsb;
        // The low bits wrap, so a jump of half the range means a carry. With maxLsb 16, previous
        // lsb 14 and new lsb 2, the difference 12 is at least 8, msb grows by 16 and the count is
        // 18 instead of 2.
        if (lsb < prevPocLsb && prevPocLsb - lsb >= maxLsb / 2)
            msb += maxLsb;
        else if (lsb > prevPocLsb && lsb - prevPocLsb > maxLsb / 2)
            msb -= maxLsb;
        const int poc = msb + lsb;
        // Only reference pictures move the base for the next prediction; a non-reference picture
        // must leave it alone.
        if (refIdc) {
            prevPocMsb = msb;
            prevPocLsb = lsb;
        }
        if (orvType == 1)
            H264DEC_ReadBits(&bs, 1);  // direct_spatial_mv_pred_flag
        if (orvType != 2) {
            if (H264DEC_ReadBits(&bs, 1)) {
                if (H264DEC_ReadUe(&bs) != 0 || (orvType == 1 && H264DEC_ReadUe(&bs) != 0)) {
                    r.error = "more than one reference";
                    return r;
                }
            }
            if (H264DEC_ReadBits(&bs, 1) || (orvType == 1 && H264DEC_ReadBits(&bs, 1))) {
                r.error = "reference list reordering";
                return r;
            }
        }
        // An explicit weight table would follow at this point in the header, and nothing here
        // parses one.
        if ((pps.weightedPred && orvType == 0) || (pps.weightedBipred == 1 && orvType == 1)) {
            r.error = "weighted prediction";
            return r;
        }
        if (refIdc) {
            if (idr) {
                H264DEC_ReadBits(&bs, 2);
            } else if (H264DEC_ReadBits(&bs, 1)) {
                r.error = "memory management commands";
                return r;
            }
        }
        const int qp = pps.picInitQp + H264DEC_ReadSe(&bs);
        if (pps.deblockControl) {
            const int idc = H264DEC_ReadUe(&bs);
            // Offsets are present unless idc is 1, so they are read before idc itself is judged.
            // Only idc 0 with zero offsets gets through.
            if (idc != 1) {
                if (H264DEC_ReadSe(&bs) != 0 || H264DEC_ReadSe(&bs) != 0) {
                    r.error = "deblocking offsets";
                    return r;
                }
            }
            if (idc != 0) {
                r.error = "deblocking off";
                return r;
            }
        }
        // The level-90 slice header.
        H264BitWriter w;
        w.u(1, 1);  // first_mb_in_slice 0
        w.ue(uint64_t(sliceTypeRaw));
        w.u(1, 1);  // pic_parameter_set_id 0
        // An I slice with frame_num 0 is an IDR picture to the decoder.
        uint32_t fn = idr ? 0 : frameNum % 2048;
        if (orvType == 2 && !idr && fn == 0)
            fn = 1;
        w.u(11, fn);
        if (orvType == 2 && fn == 0)
            w.ue(0);  // idr_pic_id
        // Keeps the low 14 bits of the full count; a negative count wraps, so -2 is written as
        // 16382.
        w.u(14, uint64_t(poc) & 16383);
        if (orvType == 1)
            w.u(1, 0);
        if (orvType != 2)
            w.u(2, 0);
        if (orvType == 1)
            w.u(1, 0);
        else
            w.u(orvType == 2 && fn == 0 ? 2 : 1, 0);
        // The QP is coded relative to a fixed 26 instead of the source's initial QP: 23 with a
        // delta of 2 gives 25, written as -1.
        w.se(qp - 26);
        // Slice data as it stands, bit for bit.
        const uint32_t totalBits = uint32_t(rbsp.size()) * 8;
        // bs.pos must still stand directly after the source slice header, so no read may be added
        // before this loop. The copy includes the trailing stop bit.
        for (uint32_t p = bs.pos; p < totalBits; ++p)
            w.u(1, (rbsp[p / 8] >> (7 - p % 8)) & 1);
        while (w.size() % 8)
            w.u(1, 0);
        pictures.push_back(Picture{orvType, qp, w.bytes()});
    }
    if (pictures.empty()) {
        r.error = "no pictures";
        return r;
    }
    // Frames: an anchor and the B pictures after it.
    for (size_t i = 0; i < pictures.size();) {
        if (pictures[i].sliceType == 1) {
            r.error = "B picture without anchor";
            return r;
        }
        Orv264TestFrame f;
        size_t n = 1;
        // n counts the anchor too, so the limit of 3 below means two B pictures.
        while (i + n < pictures.size() && pictures[i + n].sliceType == 1)
            ++n;
        if (n > 3) {
            r.error = "more than two B pictures";
            return r;
        }
        for (size_t k = 0; k < n; ++k) {
            const Picture& p = pictures[i + k];
            const uint16_t type = p.sliceType == 2 ? 0x1003 : p.sliceType == 0 ? 0x1004 : 0x1005;
            const uint32_t flags = 0x01 | 0x04 | (p.sliceType == 2 ? 0x10 : 0);
            const auto h = Orv264PictureHeader(type, 0, 0, flags, int8_t(p.qp),
                                               int8_t(p.sliceType == 2 ? 2 : deblockMode), int32_t(p.data.size()));
            f.data.insert(f.data.end(), h.begin(), h.end());
            f.data.insert(f.data.end(), p.data.begin(), p.data.end());
            f.sliceTypes.push_back(p.sliceType);
        }
        f.frameType = n == 1 ? (pictures[i].sliceType == 2 ? 0x1001u : 0x1003u) : n == 2 ? 0x1004u : 0x1005u;
        r.frames.push_back(std::move(f));
        i += n;
    }
    r.ok = true;
    return r;
}
