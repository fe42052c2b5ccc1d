// Sequence and picture parameter sets of the H.264 decoder.
#pragma once
#include <cstdint>

#include "h264/H264Bitstream.h"

struct H264DEC_CONTEXT;
struct H264DEC_SEQ_INFO;

constexpr int kH264MaxParamSets = 16;
constexpr int kH264MaxPocCycle = 255;

struct H264DEC_SPS {
    int32_t seq_parameter_set_id;
    int32_t log2_max_frame_num;
    int32_t log2_max_pic_order_cnt_lsb;
    uint8_t profile_idc;
    uint8_t level_idc;
    uint8_t chroma_format_idc;
    uint8_t scaling_matrix_present;
    uint8_t pic_order_cnt_type;
    uint8_t delta_pic_order_always_zero_flag;
    uint8_t num_ref_frames_in_pic_order_cnt_cycle;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    int32_t offset_for_ref_frame[kH264MaxPocCycle];
    uint8_t max_num_ref_frames;
    uint8_t gaps_in_frame_num_value_allowed_flag;
    int32_t pic_width_in_mbs;
    int32_t pic_height_in_map_units;
    uint8_t frame_mbs_only_flag;
    uint8_t mb_adaptive_frame_field_flag;
    uint8_t direct_8x8_inference_flag;
    uint8_t frame_cropping_flag;
    uint16_t frame_crop_left_offset;
    uint16_t frame_crop_right_offset;
    uint16_t frame_crop_top_offset;
    uint16_t frame_crop_bottom_offset;
    uint8_t scaling4x4[6][16];  // column by column; Table 7-2 order
    uint8_t scaling8x8[2][64];
};

struct H264DEC_PPS {
    int32_t pic_parameter_set_id;
    int32_t seq_parameter_set_id;
    uint8_t entropy_coding_mode_flag;
    uint8_t bottom_field_pic_order_in_frame_present_flag;
    uint8_t num_slice_groups;
    uint8_t num_ref_idx_l0_default_active;
    uint8_t num_ref_idx_l1_default_active;
    uint8_t weighted_pred_flag;
    uint8_t weighted_bipred_idc;
    uint8_t deblocking_filter_control_present_flag;
    int16_t pic_init_qp;
    int16_t pic_init_qs_minus26;
    int16_t chroma_qp_index_offset;
    int16_t second_chroma_qp_index_offset;
    uint8_t scaling4x4[6][16];
    uint8_t scaling8x8[2][64];
    int32_t levelScale4x4[6][6][16];  // [list][QP % 6][position]
    int32_t levelScale8x8[2][6][64];
    uint8_t redundant_pic_cnt_present_flag;
    uint8_t constrained_intra_pred_flag;
    uint8_t transform_8x8_mode_flag;
    uint8_t scaling_matrix_present;
};

// Parse from the instance's reader and store; 1 stored, 0 refused.
int H264DEC_ParseSps(H264DEC_CONTEXT* ctx);
int H264DEC_ParsePps(H264DEC_CONTEXT* ctx);

H264DEC_SPS* H264DEC_FindSps(H264DEC_SPS* table, int count, int32_t id);
H264DEC_PPS* H264DEC_FindPps(H264DEC_PPS* table, int count, int32_t id);

// Reads the scaling matrix of a sequence set (pps null) or of a picture set
// whose sequence set is `sps`.
void H264DEC_ParseScalingMatrix(H264DEC_SPS* sps, H264DEC_PPS* pps, H264DEC_BITSTREAM* bs, int isSequence,
                                uint8_t lists4x4[6][16], uint8_t lists8x8[2][64]);
// One scaling list (size 16 or 64) in column order; `defaults` in zig-zag order,
// `fallback` in column order.
void H264DEC_ParseScalingList(H264DEC_BITSTREAM* bs, uint8_t* out, int size, const uint8_t* defaults,
                              const uint8_t* fallback);
void H264DEC_BuildLevelScale(H264DEC_PPS* pps);

// The lighter read behind H264DEC_ParseSequenceHeader; 1, 0, 0x80000005 or 0x80000006.
uint32_t H264DEC_ProbeSps(H264DEC_BITSTREAM* bs, H264DEC_SEQ_INFO* info);
