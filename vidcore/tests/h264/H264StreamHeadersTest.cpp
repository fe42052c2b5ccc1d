// Parameter sets of x264 streams against FFmpeg's own reading of them
// (trace_headers and ffprobe) and x264's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "H264TestUtil.h"
#include "h264/H264Bitstream.h"
#include "h264/H264ParamSets.h"
#include "h264/H264Tables.h"

namespace {

std::string FixtureDir()
{
    const char* env = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(env ? env : SUITE_FIXTURE_DIR) + "/h264/";
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Element {
    int64_t pos;
    int64_t value;
};
using Section = std::map<std::string, Element>;

// Sections of trace_headers output by title; the first of each title is kept.
std::map<std::string, Section> ReadTrace(const std::string& path)
{
    std::map<std::string, Section> out;
    std::ifstream f(path);
    std::string line, title;
    Section cur;
    auto flush = [&] {
        if (!title.empty() && !out.count(title))
            out[title] = cur;
        cur.clear();
    };
    while (std::getline(f, line)) {
        std::istringstream ss(line);
        std::string first;
        ss >> first;
        size_t eq = line.rfind(" = ");
        if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0])) && eq != std::string::npos) {
            std::string name;
            ss >> name;
            cur.emplace(name, Element{std::stoll(first), std::stoll(line.substr(eq + 3))});
        } else {
            flush();
            title = line;
        }
    }
    flush();
    return out;
}

std::map<std::string, std::string> ReadKeyValues(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

int ProfileIdc(const std::string& name)
{
    if (name == "Constrained Baseline" || name == "Baseline")
        return 66;
    if (name == "Main")
        return 77;
    if (name == "High")
        return 100;
    return -1;
}

// "x264 [info]: profile High, level 2.1, 4:2:0, 8-bit" -> 100, 21
void ReadX264Log(const std::string& path, int* profile, int* level)
{
    std::ifstream f(path);
    std::string line;
    *profile = *level = -1;
    while (std::getline(f, line)) {
        size_t p = line.find("profile ");
        size_t l = line.find(", level ");
        if (line.find("x264 [info]") == std::string::npos || p == std::string::npos || l == std::string::npos)
            continue;
        *profile = ProfileIdc(line.substr(p + 8, l - p - 8));
        *level = int(std::stod(line.substr(l + 8)) * 10 + 0.5);
        return;
    }
}

// Field value from a section, or `absent` when the stream does not code it.
int64_t Get(const Section& s, const std::string& name, int64_t absent = -999)
{
    auto it = s.find(name);
    return it == s.end() ? absent : it->second.value;
}

struct Units {
    Bytes sps, pps;  // with their start codes
};

Units FirstParameterSets(const Bytes& stream)
{
    Units u;
    uint32_t off = 0;
    for (;;) {
        uint32_t start = 0;
        int type = 0;
        uint32_t len = H264DEC_FindNalUnit(stream.data() + off, uint32_t(stream.size() - off), &start, &type);
        if (!len)
            break;
        const uint8_t* nal = stream.data() + off + start;
        if (type == 7 && u.sps.empty())
            u.sps.assign(nal, nal + len);
        if (type == 8 && u.pps.empty())
            u.pps.assign(nal, nal + len);
        off += start + len;
    }
    return u;
}

std::vector<uint8_t> CqmList(const std::string& cqm, const std::string& name, int n)
{
    size_t at = cqm.find(name + " =");
    std::vector<int> rows;
    std::istringstream ss(cqm.substr(at + name.size() + 2));
    for (int i = 0; i < n * n; ++i) {
        int v = 0;
        char comma;
        ss >> v;
        rows.push_back(v);
        if (i + 1 < n * n)
            ss >> comma;
    }
    return ColumnsFromRows(rows, n);
}

std::vector<uint8_t> DefaultColumns(const uint8_t* zigzag, int size)
{
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const uint8_t* scan = size == 16 ? kH264ZigzagCol4x4 : kH264ZigzagCol8x8;
    for (int k = 0; k < size; ++k)
        out[scan[k]] = zigzag[k];
    return out;
}

std::vector<uint8_t> List(const uint8_t* p, int size) { return std::vector<uint8_t>(p, p + size); }

int StartCodeBits(const Bytes& nal) { return nal[2] == 0 ? 32 : 24; }

class StreamHeaders : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(StreamHeaders, MatchFfmpegAndX264)
{
    const std::string name = GetParam();
    const std::string base = FixtureDir() + name;
    Bytes stream = ReadFile(base + ".264");
    ASSERT_FALSE(stream.empty()) << base;
    auto trace = ReadTrace(base + ".trace");
    ASSERT_TRUE(trace.count("Sequence Parameter Set") && trace.count("Picture Parameter Set"));
    const Section& ts = trace["Sequence Parameter Set"];
    const Section& tp = trace["Picture Parameter Set"];
    auto probe = ReadKeyValues(base + ".probe");
    Units u = FirstParameterSets(stream);
    ASSERT_FALSE(u.sps.empty());
    ASSERT_FALSE(u.pps.empty());

    // The probe before any instance exists.
    Bytes unit(u.sps.begin() + StartCodeBits(u.sps) / 8, u.sps.end());
    H264DEC_SEQ_DETAIL detail{};
    H264DEC_SEQ_INFO info{0, 0, &detail};
    uint32_t probed = H264DEC_ParseSequenceHeader(unit.data(), uint32_t(unit.size()), &info);
    int fieldFactor = Get(ts, "frame_mbs_only_flag") ? 1 : 2;
    int codedW = int(Get(ts, "pic_width_in_mbs_minus1") + 1) * 16;
    int codedH = int(Get(ts, "pic_height_in_map_units_minus1") + 1) * 16 * fieldFactor;

    if (Get(ts, "mb_adaptive_frame_field_flag", 0)) {
        // Refused by the probe, and by an instance without recreating it.
        EXPECT_EQ(probed, H264DEC_ERR_REFUSED);
        TestDecoder d;
        ASSERT_TRUE(d.Make(codedW, codedH, int(Get(ts, "max_num_ref_frames"))));
        EXPECT_EQ(d.Decode(Concat({u.sps, u.pps})), H264DEC_ERR_BROKEN);
        EXPECT_EQ(d.ctx->spsCount, 0);
        return;
    }
    ASSERT_EQ(probed, H264DEC_OK);
    EXPECT_EQ(info.width, codedW);
    EXPECT_EQ(info.height, codedH);
    EXPECT_EQ(info.width - detail.cropLeft - detail.cropRight, std::stoi(probe["width"]));
    EXPECT_EQ(info.height - detail.cropTop - detail.cropBottom, std::stoi(probe["height"]));
    EXPECT_EQ(detail.profileIdc, ProfileIdc(probe["profile"]));
    EXPECT_EQ(detail.levelIdc, std::stoi(probe["level"]));
    EXPECT_EQ(detail.interlaced, fieldFactor - 1);
    EXPECT_EQ(detail.videoFullRange, probe["color_range"] == "pc" ? 1 : 0);
    EXPECT_EQ(detail.log2MaxFrameNum, Get(ts, "log2_max_frame_num_minus4") + 4);
    EXPECT_EQ(detail.maxNumRefFrames, Get(ts, "max_num_ref_frames"));
    int x264Profile = 0, x264Level = 0;
    ReadX264Log(base + ".x264log", &x264Profile, &x264Level);
    EXPECT_EQ(detail.profileIdc, x264Profile);
    EXPECT_EQ(detail.levelIdc, x264Level);

    // The instance stores both sets as FFmpeg reads them.
    TestDecoder d;
    ASSERT_TRUE(d.Make(info.width, info.height, detail.maxNumRefFrames));
    ASSERT_EQ(d.Decode(Concat({u.sps, u.pps})), H264DEC_NO_OUTPUT);
    ASSERT_EQ(d.ctx->spsCount, 1);
    ASSERT_EQ(d.ctx->ppsCount, 1);
    const H264DEC_SPS& sps = d.ctx->sps[0];
    const H264DEC_PPS& pps = d.ctx->pps[0];
    EXPECT_EQ(sps.profile_idc, Get(ts, "profile_idc"));
    EXPECT_EQ(sps.level_idc, Get(ts, "level_idc"));
    EXPECT_EQ(sps.seq_parameter_set_id, Get(ts, "seq_parameter_set_id"));
    EXPECT_EQ(sps.chroma_format_idc, Get(ts, "chroma_format_idc", 0));
    EXPECT_EQ(sps.scaling_matrix_present, Get(ts, "seq_scaling_matrix_present_flag", 0));
    EXPECT_EQ(sps.log2_max_frame_num, Get(ts, "log2_max_frame_num_minus4") + 4);
    EXPECT_EQ(sps.pic_order_cnt_type, Get(ts, "pic_order_cnt_type"));
    if (sps.pic_order_cnt_type == 0) {
        EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb, Get(ts, "log2_max_pic_order_cnt_lsb_minus4") + 4);
    }
    EXPECT_EQ(sps.max_num_ref_frames, Get(ts, "max_num_ref_frames"));
    EXPECT_EQ(sps.gaps_in_frame_num_value_allowed_flag, Get(ts, "gaps_in_frame_num_allowed_flag"));
    EXPECT_EQ(sps.pic_width_in_mbs, Get(ts, "pic_width_in_mbs_minus1") + 1);
    EXPECT_EQ(sps.pic_height_in_map_units, Get(ts, "pic_height_in_map_units_minus1") + 1);
    EXPECT_EQ(sps.frame_mbs_only_flag, Get(ts, "frame_mbs_only_flag"));
    EXPECT_EQ(sps.mb_adaptive_frame_field_flag, Get(ts, "mb_adaptive_frame_field_flag", 0));
    EXPECT_EQ(sps.direct_8x8_inference_flag, Get(ts, "direct_8x8_inference_flag"));
    EXPECT_EQ(sps.frame_cropping_flag, Get(ts, "frame_cropping_flag"));
    EXPECT_EQ(sps.frame_crop_left_offset, Get(ts, "frame_crop_left_offset", 0));
    EXPECT_EQ(sps.frame_crop_right_offset, Get(ts, "frame_crop_right_offset", 0));
    EXPECT_EQ(sps.frame_crop_top_offset, Get(ts, "frame_crop_top_offset", 0));
    EXPECT_EQ(sps.frame_crop_bottom_offset, Get(ts, "frame_crop_bottom_offset", 0));

    EXPECT_EQ(pps.pic_parameter_set_id, Get(tp, "pic_parameter_set_id"));
    EXPECT_EQ(pps.seq_parameter_set_id, Get(tp, "seq_parameter_set_id"));
    EXPECT_EQ(pps.entropy_coding_mode_flag, Get(tp, "entropy_coding_mode_flag"));
    EXPECT_EQ(pps.bottom_field_pic_order_in_frame_present_flag,
              Get(tp, "bottom_field_pic_order_in_frame_present_flag"));
    EXPECT_EQ(pps.num_slice_groups, Get(tp, "num_slice_groups_minus1") + 1);
    EXPECT_EQ(pps.num_ref_idx_l0_default_active, Get(tp, "num_ref_idx_l0_default_active_minus1") + 1);
    EXPECT_EQ(pps.num_ref_idx_l1_default_active, Get(tp, "num_ref_idx_l1_default_active_minus1") + 1);
    EXPECT_EQ(pps.weighted_pred_flag, Get(tp, "weighted_pred_flag"));
    EXPECT_EQ(pps.weighted_bipred_idc, Get(tp, "weighted_bipred_idc"));
    EXPECT_EQ(pps.pic_init_qp, Get(tp, "pic_init_qp_minus26") + 26);
    EXPECT_EQ(pps.pic_init_qs_minus26, Get(tp, "pic_init_qs_minus26"));
    EXPECT_EQ(pps.chroma_qp_index_offset, Get(tp, "chroma_qp_index_offset"));
    EXPECT_EQ(pps.deblocking_filter_control_present_flag, Get(tp, "deblocking_filter_control_present_flag"));
    EXPECT_EQ(pps.constrained_intra_pred_flag, Get(tp, "constrained_intra_pred_flag"));
    EXPECT_EQ(pps.redundant_pic_cnt_present_flag, Get(tp, "redundant_pic_cnt_present_flag"));
    EXPECT_EQ(pps.transform_8x8_mode_flag, Get(tp, "transform_8x8_mode_flag", 0));
    EXPECT_EQ(pps.scaling_matrix_present, Get(tp, "pic_scaling_matrix_present_flag", 0));
    EXPECT_EQ(pps.second_chroma_qp_index_offset,
              Get(tp, "second_chroma_qp_index_offset", Get(tp, "chroma_qp_index_offset")));

    // The reader ends each set where FFmpeg's trace says the next element starts.
    Bytes spsCopy = u.sps, ppsCopy = u.pps;
    uint32_t spsLen = uint32_t(spsCopy.size()) - H264DEC_RemoveEmulationPrevention(spsCopy.data(), uint32_t(spsCopy.size()));
    H264DEC_InitBitReader(&d.ctx->bs, spsCopy.data(), spsLen);
    ASSERT_EQ(H264DEC_ParseSps(d.ctx), 1);
    EXPECT_EQ(int64_t(d.ctx->bs.pos), StartCodeBits(u.sps) + ts.at("vui_parameters_present_flag").pos);
    uint32_t ppsLen = uint32_t(ppsCopy.size()) - H264DEC_RemoveEmulationPrevention(ppsCopy.data(), uint32_t(ppsCopy.size()));
    H264DEC_InitBitReader(&d.ctx->bs, ppsCopy.data(), ppsLen);
    ASSERT_EQ(H264DEC_ParsePps(d.ctx), 1);
    EXPECT_EQ(int64_t(d.ctx->bs.pos), StartCodeBits(u.pps) + tp.at("rbsp_stop_one_bit").pos);
    EXPECT_EQ(d.ctx->bs.payloadBits, StartCodeBits(u.pps) + tp.at("rbsp_stop_one_bit").pos);

    // Scaling lists: x264's JVT matrix is the standard's defaults, reached by
    // fall-back rule A; a custom matrix comes back as its file gives it.
    if (name.rfind("high-jvt", 0) == 0) {
        ASSERT_EQ(pps.scaling_matrix_present, 1);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(List(pps.scaling4x4[i], 16),
                      DefaultColumns(i < 3 ? kH264Default4x4Intra : kH264Default4x4Inter, 16)) << i;
        if (pps.transform_8x8_mode_flag) {
            EXPECT_EQ(List(pps.scaling8x8[0], 64), DefaultColumns(kH264Default8x8Intra, 64));
            EXPECT_EQ(List(pps.scaling8x8[1], 64), DefaultColumns(kH264Default8x8Inter, 64));
        }
        EXPECT_EQ(pps.levelScale4x4[0][0][0], 6 * 10);
        EXPECT_EQ(pps.levelScale4x4[3][5][15], 34 * 29);
    }
    if (name == "high-cqm") {
        Bytes cqmBytes = ReadFile(FixtureDir() + "custom.cqm");
        std::string cqm(cqmBytes.begin(), cqmBytes.end());
        const char* names4[6] = {"INTRA4X4_LUMA", "INTRA4X4_CHROMAU", "INTRA4X4_CHROMAV",
                                 "INTER4X4_LUMA", "INTER4X4_CHROMAU", "INTER4X4_CHROMAV"};
        ASSERT_EQ(pps.scaling_matrix_present + sps.scaling_matrix_present, 1);
        const uint8_t(*l4)[16] = pps.scaling_matrix_present ? pps.scaling4x4 : sps.scaling4x4;
        const uint8_t(*l8)[64] = pps.scaling_matrix_present ? pps.scaling8x8 : sps.scaling8x8;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(List(l4[i], 16), CqmList(cqm, names4[i], 4)) << names4[i];
        EXPECT_EQ(List(l8[0], 64), CqmList(cqm, "INTRA8X8_LUMA", 8));
        EXPECT_EQ(List(l8[1], 64), CqmList(cqm, "INTER8X8_LUMA", 8));
        // Some lists were left to the fall-back, so the rule was exercised.
        EXPECT_EQ(Get(tp, "pic_scaling_list_present_flag[1]", Get(ts, "seq_scaling_list_present_flag[1]")), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(X264, StreamHeaders,
                         ::testing::Values("baseline", "main", "high", "high-jvt", "high-jvt8", "high-cqm", "cropped",
                                           "fields", "mbaff"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string s = p.param;
                             for (char& c : s)
                                 if (c == '-')
                                     c = '_';
                             return s;
                         });

// Damaged parameter sets: bit flips, truncations and stray bytes in the sets
// of real streams never make a read leave the buffers (the sanitizers watch)
// and always give one of the documented results.
TEST(StreamHeadersDamaged, BoundedMutations)
{
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const char* name : {"baseline", "high-cqm", "fields"}) {
        Units u = FirstParameterSets(ReadFile(FixtureDir() + name + ".264"));
        ASSERT_FALSE(u.sps.empty()) << name;
        Bytes unit0(u.sps.begin() + 4, u.sps.end());
        H264DEC_SEQ_DETAIL detail0{};
        H264DEC_SEQ_INFO info0{0, 0, &detail0};
        ASSERT_EQ(H264DEC_ParseSequenceHeader(unit0.data(), uint32_t(unit0.size()), &info0), H264DEC_OK);
        TestDecoder d;
        ASSERT_TRUE(d.Make(info0.width, info0.height, 16));
        int stored = 0;
        for (int round = 0; round < 400; ++round) {
            Bytes sps = u.sps, pps = u.pps;
            for (Bytes* b : {&sps, &pps}) {
                int flips = int(next() % 4);
                for (int i = 0; i < flips; ++i) {
                    size_t at = 5 + next() % (b->size() - 5);
                    (*b)[at] ^= uint8_t(1u << (next() % 8));
                }
                if (next() % 4 == 0)
                    b->resize(5 + next() % (b->size() - 4));
                if (next() % 8 == 0)
                    b->insert(b->begin() + long(5 + next() % (b->size() - 4)), {0, 0, 3});
            }
            uint32_t r = d.Decode(Concat({sps, pps}));
            EXPECT_TRUE(r == H264DEC_NO_OUTPUT || r == H264DEC_ERR_BROKEN) << name << " " << round << " " << r;
            stored += r == H264DEC_NO_OUTPUT;
            Bytes unit(sps.begin() + 4, sps.end());
            // A copy exactly as long as the unit, so ASan sees any read past it.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[unit.size()]);
            std::memcpy(exact.get(), unit.data(), unit.size());
            H264DEC_SEQ_DETAIL detail{};
            H264DEC_SEQ_INFO info{0, 0, &detail};
            r = H264DEC_ParseSequenceHeader(exact.get(), uint32_t(unit.size()), &info);
            EXPECT_TRUE(r == H264DEC_OK || r == 0 || r == H264DEC_ERR_BROKEN || r == H264DEC_ERR_REFUSED) << r;
            if (r == H264DEC_OK) {
                EXPECT_GT(info.width, 0);
                EXPECT_GT(info.height, 0);
                EXPECT_LE(detail.maxNumRefFrames, 16);
            }
        }
        EXPECT_LE(d.ctx->spsCount, 16);
        EXPECT_LE(d.ctx->ppsCount, 16);
        EXPECT_GT(stored, 20) << name;  // the damage is mild enough that many sets still pass
    }
}
