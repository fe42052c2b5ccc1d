/*
 * Reads H.264 sequence and picture parameter sets from a bit reader, refuses those outside the
 * decoder's limits and stores the rest in the context's tables. One syntax reader serves both the
 * storing path and the probe, which only reports what it read. A picture set is resolved against a
 * sequence set that is already stored, so the sequence set has to arrive first. Each set is built
 * in a local and copied to its slot after the last check, so a refused one leaves the tables as
 * they were.
 */
#include "h264/H264ParamSets.h"

#include <cstring>

#include "h264/H264Dec.h"
#include "h264/H264DecContext.h"
#include "h264/H264Tables.h"

namespace {

// Why a sequence set was refused; the probe reports the kinds differently.
enum class SpsStatus {
    Ok,
    Reserved,     // constraint_set4/5 or reserved bits
    HighProfile,  // not 4:2:0 8-bit, or transform bypass
    PocType,      // pic_order_cnt_type above 2, or too long an offset cycle
    Profile,      // profile_idc outside the list
    RefFrames,    // max_num_ref_frames above 16
    Geometry,     // left crop, crop leaving nothing, field-and-frame macroblocks, or too large a picture
};

// For these profiles the sequence set carries chroma format, bit depths and scaling lists; for the
// others those fields are absent from the stream and must not be read.
bool IsHighProfile(int profile)
{
    return profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44;
}

bool IsKnownProfile(int profile)
{
    return profile == 66 || profile == 77 || profile == 88 || IsHighProfile(profile);
}

// The k-th zig-zag entry lands at column-order position scan[k]. A size other than 16 is taken as
// 64, and the two buffers must not overlap.
void ZigzagToColumns(uint8_t* out, const uint8_t* zigzag, int size)
{
    const uint8_t* scan = size == 16 ? kH264ZigzagCol4x4 : kH264ZigzagCol8x8;
    for (int k = 0; k < size; ++k)
        out[scan[k]] = zigzag[k];
}

// Array parameters are pointers here, so the byte counts are spelled out; sizeof would give a
// pointer's size.
void SetFlat(uint8_t lists4x4[6][16], uint8_t lists8x8[2][64])
{
    std::memset(lists4x4, 16, 6 * 16);
    std::memset(lists8x8, 16, 2 * 64);
}

// The syntax of a sequence set up to frame cropping (the VUI is left unread).
// Sizes are checked in 64 bits so that no coded value can wrap into a valid one.
SpsStatus ReadSpsSyntax(H264DEC_BITSTREAM* bs, H264DEC_SPS* sps, int64_t* widthMbs, int64_t* heightMapUnits)
{
    // Fields whose syntax is conditional, such as the field-and-frame flag and the scaling flag,
    // rely on this zero when their branch is skipped.
    std::memset(sps, 0, sizeof(*sps));
    sps->profile_idc = uint8_t(H264DEC_ReadBits(bs, 8));
    if (!IsKnownProfile(sps->profile_idc))
        return SpsStatus::Profile;
    H264DEC_ReadBits(bs, 4);  // constraint_set0..3_flag
    if (H264DEC_ReadBits(bs, 4) != 0)
        return SpsStatus::Reserved;
    sps->level_idc = uint8_t(H264DEC_ReadBits(bs, 8));
    sps->seq_parameter_set_id = H264DEC_ReadUe(bs);

    // Set before the profile branch, so that profiles without scaling syntax still end up with
    // usable lists.
    SetFlat(sps->scaling4x4, sps->scaling8x8);
    if (IsHighProfile(sps->profile_idc)) {
        int32_t chroma = H264DEC_ReadUe(bs);
        if (chroma != 1)
            return SpsStatus::HighProfile;
        sps->chroma_format_idc = 1;
        // Luma, then chroma bit depth minus 8. The || evaluates left to right, which keeps the
        // reads in stream order.
        if (H264DEC_ReadUe(bs) != 0 || H264DEC_ReadUe(bs) != 0)
            return SpsStatus::HighProfile;
        if (H264DEC_ReadBits(bs, 1) != 0)
            return SpsStatus::HighProfile;
        H264DEC_ParseScalingMatrix(sps, nullptr, bs, 1, sps->scaling4x4, sps->scaling8x8);
    }

    int64_t log2MaxFrameNum = int64_t(H264DEC_ReadUe(bs)) + 4;
    // The sum is taken in 64 bits and capped at 32767 before narrowing; a coded 0 gives 4.
    sps->log2_max_frame_num = int32_t(log2MaxFrameNum > 0x7FFF ? 0x7FFF : log2MaxFrameNum);
    int32_t pocType = H264DEC_ReadUe(bs);
    if (pocType > 2)
        return SpsStatus::PocType;
    sps->pic_order_cnt_type = uint8_t(pocType);
    if (pocType == 0) {
        int64_t lsb = int64_t(H264DEC_ReadUe(bs)) + 4;
        sps->log2_max_pic_order_cnt_lsb = int32_t(lsb > 0x7FFF ? 0x7FFF : lsb);
    } else if (pocType == 1) {
        sps->delta_pic_order_always_zero_flag = uint8_t(H264DEC_ReadBits(bs, 1));
        sps->offset_for_non_ref_pic = H264DEC_ReadSe(bs);
        sps->offset_for_top_to_bottom_field = H264DEC_ReadSe(bs);
        int32_t cycle = H264DEC_ReadUe(bs);
        // Must come before the loop: offset_for_ref_frame has 255 entries, and the count is kept
        // in a uint8_t.
        if (cycle > kH264MaxPocCycle)
            return SpsStatus::PocType;
        sps->num_ref_frames_in_pic_order_cnt_cycle = uint8_t(cycle);
        for (int i = 0; i < cycle; ++i)
            sps->offset_for_ref_frame[i] = H264DEC_ReadSe(bs);
    }

    int32_t refs = H264DEC_ReadUe(bs);
    if (refs > kH264MaxRefFrames)
        return SpsStatus::RefFrames;
    sps->max_num_ref_frames = uint8_t(refs);
    sps->gaps_in_frame_num_value_allowed_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    *widthMbs = int64_t(H264DEC_ReadUe(bs)) + 1;
    *heightMapUnits = int64_t(H264DEC_ReadUe(bs)) + 1;
    sps->frame_mbs_only_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    if (!sps->frame_mbs_only_flag)
        sps->mb_adaptive_frame_field_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    sps->direct_8x8_inference_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    sps->frame_cropping_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    // Left, right, top, bottom, as coded. They are 64-bit so that the sums and products below
    // cannot overflow.
    int64_t crop[4] = {0, 0, 0, 0};
    if (sps->frame_cropping_flag)
        for (int64_t& c : crop)
            c = H264DEC_ReadUe(bs);
    if (crop[0] != 0)
        return SpsStatus::Geometry;
    // Frames with field-and-frame macroblock pairs are not decoded; refusing
    // them is better than decoding them as plain frames into garbage.
    if (sps->mb_adaptive_frame_field_flag)
        return SpsStatus::Geometry;

    int64_t width = *widthMbs * 16;
    // Without frame_mbs_only_flag a map unit spans two macroblock rows of the frame: 34 units give
    // 34 * 16 * 2 = 1088 rows, the same as 68 units with the flag set.
    int64_t height = *heightMapUnits * 16 * (sps->frame_mbs_only_flag ? 1 : 2);
    // Crop offsets count chroma samples, so one unit is 2 luma rows in 4:2:0, and 4 when fields
    // are possible. For a 1088-row frame-only picture, a bottom offset of 4 removes 8 rows and
    // leaves 1080.
    int64_t unitY = sps->frame_mbs_only_flag ? 2 : 4;
    // Equality is refused too, as it would leave no samples: at width 1920, offsets adding up to
    // 960 remove all 1920 columns.
    if (2 * (crop[0] + crop[1]) >= width || unitY * (crop[2] + crop[3]) >= height)
        return SpsStatus::Geometry;
    H264DEC_SIZING sizing{uint64_t(width), uint64_t(height), refs, kH264MemoryLimit, 0};
    if (!H264DEC_SizeMemory(&sizing))
        return SpsStatus::Geometry;

    sps->pic_width_in_mbs = int32_t(*widthMbs);
    sps->pic_height_in_map_units = int32_t(*heightMapUnits);
    sps->frame_crop_left_offset = uint16_t(crop[0]);
    sps->frame_crop_right_offset = uint16_t(crop[1]);
    sps->frame_crop_top_offset = uint16_t(crop[2]);
    sps->frame_crop_bottom_offset = uint16_t(crop[3]);
    return SpsStatus::Ok;
}

// Reads the VUI up to the timing information and keeps video_full_range_flag.
int ReadFullRange(H264DEC_BITSTREAM* bs)
{
    // The reader must stand exactly where ReadSpsSyntax stops on success, just past the cropping
    // fields.
    if (!H264DEC_ReadBits(bs, 1))  // vui_parameters_present_flag
        return 0;
    if (H264DEC_ReadBits(bs, 1)) {  // aspect_ratio_info_present_flag
        // Only the value 255 is followed by an explicit width and height; the other values are
        // complete in these 8 bits.
        if (H264DEC_ReadBits(bs, 8) == 255) {
            H264DEC_ReadBits(bs, 16);  // sar_width
            H264DEC_ReadBits(bs, 16);  // sar_height
        }
    }
    if (H264DEC_ReadBits(bs, 1))  // overscan_info_present_flag
        H264DEC_ReadBits(bs, 1);
    // Stays 0 when the signal type is absent.
    int fullRange = 0;
    if (H264DEC_ReadBits(bs, 1)) {  // video_signal_type_present_flag
        H264DEC_ReadBits(bs, 3);    // video_format
        fullRange = int(H264DEC_ReadBits(bs, 1));
        if (H264DEC_ReadBits(bs, 1))  // colour_description_present_flag
            H264DEC_ReadBits(bs, 24);
    }
    if (H264DEC_ReadBits(bs, 1)) {  // chroma_loc_info_present_flag
        H264DEC_ReadUe(bs);
        H264DEC_ReadUe(bs);
    }
    // Two 32-bit fields, each taken as two 16-bit reads. The result is already settled by now.
    if (H264DEC_ReadBits(bs, 1)) {  // timing_info_present_flag
        H264DEC_ReadBits(bs, 16);
        H264DEC_ReadBits(bs, 16);
        H264DEC_ReadBits(bs, 16);
        H264DEC_ReadBits(bs, 16);
    }
    return fullRange;
}

}  // namespace

// Matches the coded id, not the slot index. The pointer leads into the table itself, so storing
// another set may change what it shows.
H264DEC_SPS* H264DEC_FindSps(H264DEC_SPS* table, int count, int32_t id)
{
    for (int i = 0; i < count; ++i)
        if (table[i].seq_parameter_set_id == id)
            return &table[i];
    return nullptr;
}

// At most one entry can match, because H264DEC_ParsePps overwrites a set whose id is already
// present instead of adding a second.
H264DEC_PPS* H264DEC_FindPps(H264DEC_PPS* table, int count, int32_t id)
{
    for (int i = 0; i < count; ++i)
        if (table[i].pic_parameter_set_id == id)
            return &table[i];
    return nullptr;
}

void H264DEC_ParseScalingList(H264DEC_BITSTREAM* bs, uint8_t* out, int size, const uint8_t* defaults,
                              const uint8_t* fallback)
{
    // A clear flag means no list is coded, and the fallback, already in column order, is copied as
    // it is.
    if (!H264DEC_ReadBits(bs, 1)) {
        std::memcpy(out, fallback, size_t(size));
        return;
    }
    const uint8_t* scan = size == 16 ? kH264ZigzagCol4x4 : kH264ZigzagCol8x8;
    // Each weight is coded as a difference from the one before, starting from 8: deltas -2 and 7
    // give 6 and then 13.
    int64_t last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        if (next != 0) {
            int64_t delta = H264DEC_ReadSe(bs);
            // C++ % keeps the sign of the dividend, so 256 is added before the second %: 8 - 10 =
            // -2 becomes 254.
            next = ((last + delta) % 256 + 256) % 256;
            // Zero on the first entry, for example from a delta of -8, selects the default list. A
            // zero later on ends the coded deltas, and the last weight repeats to the end without
            // further reads.
            if (j == 0 && next == 0) {  // useDefaultScalingMatrixFlag
                ZigzagToColumns(out, defaults, size);
                return;
            }
        }
        int64_t value = next != 0 ? next : last;
        out[scan[j]] = uint8_t(value);
        last = value;
    }
}

// `sps` must not be null when isSequence is set, since its flag is written. For a picture set,
// transform_8x8_mode_flag must already be read, because it decides whether 8x8 lists follow.
void H264DEC_ParseScalingMatrix(H264DEC_SPS* sps, H264DEC_PPS* pps, H264DEC_BITSTREAM* bs, int isSequence,
                                uint8_t lists4x4[6][16], uint8_t lists8x8[2][64])
{
    // Rule A: the standard's defaults; rule B: the sequence set's own lists.
    bool ruleB = !isSequence && sps && sps->scaling_matrix_present;
    // Only lists 0 (intra) and 3 (inter) need an outside fallback among the 4x4 lists; the others
    // fall back to the list before them.
    uint8_t fb4[2][16], fb8[2][64];
    if (ruleB) {
        std::memcpy(fb4[0], sps->scaling4x4[0], 16);
        std::memcpy(fb4[1], sps->scaling4x4[3], 16);
        std::memcpy(fb8[0], sps->scaling8x8[0], 64);
        std::memcpy(fb8[1], sps->scaling8x8[1], 64);
    } else {
        ZigzagToColumns(fb4[0], kH264Default4x4Intra, 16);
        ZigzagToColumns(fb4[1], kH264Default4x4Inter, 16);
        ZigzagToColumns(fb8[0], kH264Default8x8Intra, 64);
        ZigzagToColumns(fb8[1], kH264Default8x8Inter, 64);
    }

    // With no matrix coded, the set's own scaling_matrix_present stays 0 even if lists are
    // inherited here, which is why H264DEC_ParsePps tests the sequence set's flag as well.
    if (!H264DEC_ReadBits(bs, 1)) {
        if (ruleB) {
            std::memcpy(lists4x4, sps->scaling4x4, 6 * 16);
            std::memcpy(lists8x8, sps->scaling8x8, 2 * 64);
        } else {
            SetFlat(lists4x4, lists8x8);
        }
        return;
    }
    if (isSequence)
        sps->scaling_matrix_present = 1;
    else if (pps)
        pps->scaling_matrix_present = 1;

    for (int i = 0; i < 6; ++i) {
        const uint8_t* defaults = i < 3 ? kH264Default4x4Intra : kH264Default4x4Inter;
        // Lists 1, 2, 4 and 5 take the finished list before them, so the loop must run upwards: if
        // list 1 is coded and list 2 is not, list 2 becomes a copy of list 1.
        const uint8_t* fallback = i == 0 ? fb4[0] : i == 3 ? fb4[1] : lists4x4[i - 1];
        H264DEC_ParseScalingList(bs, lists4x4[i], 16, defaults, fallback);
    }
    if (isSequence || (pps && pps->transform_8x8_mode_flag)) {
        H264DEC_ParseScalingList(bs, lists8x8[0], 64, kH264Default8x8Intra, fb8[0]);
        H264DEC_ParseScalingList(bs, lists8x8[1], 64, kH264Default8x8Inter, fb8[1]);
    } else {
        // No bits are read here; the lists are still filled so that the set is complete.
        std::memcpy(lists8x8[0], fb8[0], 64);
        std::memcpy(lists8x8[1], fb8[1], 64);
    }
}

// Multiplies each weight by the norm factor for its position, once per QP % 6, so a weight of 16
// with a factor of 10 is stored as 160. The scaling lists must be final by then.
void H264DEC_BuildLevelScale(H264DEC_PPS* pps)
{
    for (int i = 0; i < 6; ++i)
        for (int m = 0; m < 6; ++m)
            for (int p = 0; p < 16; ++p)
                pps->levelScale4x4[i][m][p] = pps->scaling4x4[i][p] * H264NormAdjust4x4(m, p);
    // The 8x8 tables then keep whatever they held, which is zero for a set coming from
    // H264DEC_ParsePps.
    if (!pps->transform_8x8_mode_flag)
        return;
    for (int i = 0; i < 2; ++i)
        for (int m = 0; m < 6; ++m)
            for (int p = 0; p < 64; ++p)
                pps->levelScale8x8[i][m][p] = pps->scaling8x8[i][p] * H264NormAdjust8x8(m, p);
}

int H264DEC_ParseSps(H264DEC_CONTEXT* ctx)
{
    H264DEC_SPS sps;
    int64_t widthMbs = 0, heightUnits = 0;
    if (ReadSpsSyntax(&ctx->bs, &sps, &widthMbs, &heightUnits) != SpsStatus::Ok)
        return 0;
    // The stream changes size only through a new instance.
    int64_t width = widthMbs * 16;
    // This is the coded size before cropping, so it is compared with the padded size and not with
    // the output size.
    int64_t height = heightUnits * 16 * (sps.frame_mbs_only_flag ? 1 : 2);
    if (width != ctx->padWidth || height != ctx->padHeight)
        return 0;

    // A repeated id replaces its set in place and does not advance the ring.
    H264DEC_SPS* slot = H264DEC_FindSps(ctx->sps, ctx->spsCount, sps.seq_parameter_set_id);
    if (!slot) {
        // New ids fill the slots in turn. After slot 15, spsNext wraps to 0, so a 17th distinct id
        // overwrites the oldest slot while the count stays at 16.
        slot = &ctx->sps[ctx->spsNext];
        if (ctx->spsCount < kH264MaxParamSets)
            ++ctx->spsCount;
        ctx->spsNext = (ctx->spsNext + 1) % kH264MaxParamSets;
    }
    *slot = sps;
    return 1;
}

int H264DEC_ParsePps(H264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    H264DEC_PPS pps;
    std::memset(&pps, 0, sizeof(pps));
    pps.pic_parameter_set_id = H264DEC_ReadUe(bs);
    pps.seq_parameter_set_id = H264DEC_ReadUe(bs);
    // Needed before the rest can be resolved: the scaling lists are taken from the sequence set as
    // it is stored at this moment.
    H264DEC_SPS* sps = H264DEC_FindSps(ctx->sps, ctx->spsCount, pps.seq_parameter_set_id);
    if (!sps)
        return 0;

    pps.entropy_coding_mode_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    pps.bottom_field_pic_order_in_frame_present_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    // More than one slice group would bring extra syntax next, which is not read. The fields below
    // are then meaningless, but the check further down refuses the set.
    int64_t sliceGroups = int64_t(H264DEC_ReadUe(bs)) + 1;
    int64_t l0 = int64_t(H264DEC_ReadUe(bs)) + 1;
    int64_t l1 = int64_t(H264DEC_ReadUe(bs)) + 1;
    pps.weighted_pred_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    pps.weighted_bipred_idc = uint8_t(H264DEC_ReadBits(bs, 2));
    // Coded relative to 26, so the accepted 0..51 corresponds to coded values -26..25.
    int64_t initQp = int64_t(H264DEC_ReadSe(bs)) + 26;
    int64_t initQs = H264DEC_ReadSe(bs);
    int64_t chromaOffset = H264DEC_ReadSe(bs);
    pps.deblocking_filter_control_present_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    pps.constrained_intra_pred_flag = uint8_t(H264DEC_ReadBits(bs, 1));
    pps.redundant_pic_cnt_present_flag = uint8_t(H264DEC_ReadBits(bs, 1));

    // Without the optional tail, the second chroma offset equals the first.
    int64_t secondOffset = chromaOffset;
    // Bits left in the payload mean that the tail with the 8x8 flag, scaling matrix and second
    // offset is present.
    if (int64_t(bs->pos) < int64_t(bs->payloadBits)) {
        pps.transform_8x8_mode_flag = uint8_t(H264DEC_ReadBits(bs, 1));
        H264DEC_ParseScalingMatrix(sps, &pps, bs, 0, pps.scaling4x4, pps.scaling8x8);
        secondOffset = H264DEC_ReadSe(bs);
    } else if (sps->scaling_matrix_present) {
        std::memcpy(pps.scaling4x4, sps->scaling4x4, sizeof(pps.scaling4x4));
        std::memcpy(pps.scaling8x8, sps->scaling8x8, sizeof(pps.scaling8x8));
    } else {
        SetFlat(pps.scaling4x4, pps.scaling8x8);
    }

    // Ranges are tested on the 64-bit values, before the narrowing stores below could wrap a bad
    // one into range.
    if (chromaOffset < -12 || chromaOffset > 12 || secondOffset < -12 || secondOffset > 12)
        return 0;
    if (initQp < 0 || initQp > 51)
        return 0;
    if (sliceGroups != 1)
        return 0;
    // The lists hold 32 entries; a larger default would index past them.
    if (l0 > 32 || l1 > 32)
        return 0;
    if (initQs < -32768)  // unused by the slice types decoded; only kept from wrapping
        initQs = -32768;
    if (initQs > 32767)
        initQs = 32767;
    pps.num_slice_groups = 1;
    pps.num_ref_idx_l0_default_active = uint8_t(l0);
    pps.num_ref_idx_l1_default_active = uint8_t(l1);
    pps.pic_init_qp = int16_t(initQp);
    pps.pic_init_qs_minus26 = int16_t(initQs);
    pps.chroma_qp_index_offset = int16_t(chromaOffset);
    pps.second_chroma_qp_index_offset = int16_t(secondOffset);

    // When neither set has a matrix, the levelScale tables stay zero from the memset, so a reader
    // of them has to look at both flags first.
    if (pps.scaling_matrix_present || sps->scaling_matrix_present)
        H264DEC_BuildLevelScale(&pps);

    // Same replacement scheme as for sequence sets, with separate counters.
    H264DEC_PPS* slot = H264DEC_FindPps(ctx->pps, ctx->ppsCount, pps.pic_parameter_set_id);
    if (!slot) {
        slot = &ctx->pps[ctx->ppsNext];
        if (ctx->ppsCount < kH264MaxParamSets)
            ++ctx->ppsCount;
        ctx->ppsNext = (ctx->ppsNext + 1) % kH264MaxParamSets;
    }
    *slot = pps;
    return 1;
}

// Works without a context, so nothing is stored and the size is not compared with an instance.
// `info` is written only when the syntax is accepted, and its `detail` must then point to a valid
// struct.
uint32_t H264DEC_ProbeSps(H264DEC_BITSTREAM* bs, H264DEC_SEQ_INFO* info)
{
    H264DEC_SPS sps;
    int64_t widthMbs = 0, heightUnits = 0;
    switch (ReadSpsSyntax(bs, &sps, &widthMbs, &heightUnits)) {
    case SpsStatus::Ok:
        break;
    // Reported as a plain 0, while the kinds below return error codes.
    case SpsStatus::Reserved:
    case SpsStatus::HighProfile:
        return 0;
    case SpsStatus::PocType:
        return H264DEC_ERR_BROKEN;
    case SpsStatus::Profile:
    case SpsStatus::RefFrames:
    case SpsStatus::Geometry:
        return H264DEC_ERR_REFUSED;
    }
    H264DEC_SEQ_DETAIL* d = info->detail;
    int fieldCoding = sps.frame_mbs_only_flag ? 0 : 1;
    // Coded size before cropping; the crop amounts are reported separately.
    info->width = sps.pic_width_in_mbs * 16;
    info->height = sps.pic_height_in_map_units * 16 * (fieldCoding + 1);
    d->interlaced = fieldCoding;
    d->profileIdc = sps.profile_idc;
    d->levelIdc = sps.level_idc;
    d->log2MaxFrameNum = sps.log2_max_frame_num;
    d->maxNumRefFrames = sps.max_num_ref_frames;
    // Converts crop offsets to luma samples: a bottom offset of 2 in a field-capable stream is 8
    // rows. The left crop comes out as 0, because a nonzero one was refused.
    int unitY = fieldCoding ? 4 : 2;
    d->cropLeft = 2 * sps.frame_crop_left_offset;
    d->cropRight = 2 * sps.frame_crop_right_offset;
    d->cropTop = unitY * sps.frame_crop_top_offset;
    d->cropBottom = unitY * sps.frame_crop_bottom_offset;
    d->videoFullRange = ReadFullRange(bs);
    return 1;
}
