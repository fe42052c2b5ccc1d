// Slice headers and reference marking of x264 streams against FFmpeg: every
// slice header field as trace_headers reads it, and the short-term list after
// every reference picture as FFmpeg's marking debug output shows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "H264TestUtil.h"
#include "h264/H264Bitstream.h"
#include "h264/H264SliceData.h"
#include "h264/H264SliceHeader.h"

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
    int64_t pos = 0;
    std::string name;
    int bits = 0;
    int64_t value = 0;
};

struct Unit {
    std::string title;
    std::vector<Element> els;

    bool Has(const std::string& n) const
    {
        for (const Element& e : els)
            if (e.name == n)
                return true;
        return false;
    }
    int64_t Get(const std::string& n, int64_t absent = -999) const
    {
        for (const Element& e : els)
            if (e.name == n)
                return e.value;
        return absent;
    }
    // First bit after the slice header, counted from the NAL header byte.
    int64_t HeaderEnd() const
    {
        int64_t end = 0;
        for (const Element& e : els)
            if (e.name != "cabac_alignment_one_bit")
                end = std::max(end, e.pos + e.bits);
        return end;
    }
};

std::vector<Unit> ReadTraceUnits(const std::string& path)
{
    std::vector<Unit> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream ss(line);
        std::string first;
        ss >> first;
        size_t eq = line.rfind(" = ");
        if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0])) && eq != std::string::npos &&
            !out.empty()) {
            Element e;
            e.pos = std::stoll(first);
            ss >> e.name;
            std::string bits;
            ss >> bits;
            e.bits = int(bits.size());
            e.value = std::stoll(line.substr(eq + 3));
            out.back().els.push_back(e);
        } else {
            out.push_back(Unit{line, {}});
        }
    }
    return out;
}

struct RefEntry {
    int frameNum;
    int64_t poc;
};
using Snapshot = std::vector<RefEntry>;

// The short-term list FFmpeg prints right after each marking.
std::vector<Snapshot> ReadMarkings(const std::string& path)
{
    std::vector<Snapshot> out;
    std::ifstream f(path);
    std::string line;
    bool armed = false, inList = false;
    while (std::getline(f, line)) {
        if (line.rfind("no mmco here", 0) == 0 || line.rfind("mmco:", 0) == 0) {
            armed = true;
            continue;
        }
        if (line == "short term list:") {
            inList = armed;
            if (armed)
                out.emplace_back();
            armed = false;
            continue;
        }
        size_t fn = line.find(" fn:"), poc = line.find(" poc:");
        if (inList && fn != std::string::npos && poc != std::string::npos) {
            out.back().push_back({std::stoi(line.substr(fn + 4)), std::stoll(line.substr(poc + 5))});
            continue;
        }
        inList = false;
    }
    return out;
}

void ReleaseUnreferenced(H264DEC_CONTEXT* c)
{
    for (int i = 0; i < c->refCount + 2; ++i)
        if (c->pictures[i].structure != 0 && c->pictures[i].nalRefIdc == 0)
            H264DEC_ReleasePicture(c, &c->pictures[i], 0, 0);
}

class SliceStreams : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SliceStreams, HeadersAndMarkingMatchFfmpeg)
{
    const std::string base = FixtureDir() + GetParam();
    Bytes stream = ReadFile(base + ".264");
    ASSERT_FALSE(stream.empty()) << base;
    std::vector<Unit> units = ReadTraceUnits(base + ".trace");
    std::vector<const Unit*> slices;
    const Unit* sps = nullptr;
    const Unit* pps = nullptr;
    for (const Unit& u : units) {
        if (u.title == "Slice Header")
            slices.push_back(&u);
        if (u.title == "Sequence Parameter Set" && !sps)
            sps = &u;
        if (u.title == "Picture Parameter Set" && !pps)
            pps = &u;
    }
    ASSERT_TRUE(sps && pps);
    ASSERT_FALSE(slices.empty());
    std::vector<Snapshot> markings = ReadMarkings(base + ".mmco");

    TestDecoder d;
    int w = int(sps->Get("pic_width_in_mbs_minus1") + 1) * 16;
    int h = int(sps->Get("pic_height_in_map_units_minus1") + 1) * 16 * (sps->Get("frame_mbs_only_flag") ? 1 : 2);
    ASSERT_TRUE(d.Make(w, h, int(sps->Get("max_num_ref_frames"))));
    H264DEC_CONTEXT* c = d.ctx;
    const int initQp = int(pps->Get("pic_init_qp_minus26") + 26);

    size_t k = 0, marked = 0;
    bool pocBaseSet = false;
    int64_t pocBase = 0;
    uint32_t off = 0;
    for (;;) {
        uint32_t start = 0;
        int type = 0;
        uint32_t len = H264DEC_FindNalUnit(stream.data() + off, uint32_t(stream.size() - off), &start, &type);
        if (!len)
            break;
        uint8_t* nal = stream.data() + off + start;
        off += start + len;
        if (type == 7 || type == 8) {
            ASSERT_EQ(d.Decode(Bytes(nal, nal + len)), H264DEC_NO_OUTPUT);
            continue;
        }
        if (type != 1 && type != 5)
            continue;
        ASSERT_LT(k, slices.size());
        const Unit& t = *slices[k++];
        const bool last = k == slices.size() || slices[k]->Get("first_mb_in_slice") == 0;
        uint32_t removed = H264DEC_RemoveEmulationPrevention(nal, len);
        c->nalRefIdc = uint8_t(H264DEC_InitBitReader(&c->bs, nal, len - removed));
        c->idr = type == 5;
        const int startBits = nal[2] == 1 ? 24 : 32;
        if (H264DEC_PeekBits(&c->bs, 1) == 1 && !c->secondFieldPending) {
            c->curPic = H264DEC_GetFreePicture(c);
            ASSERT_NE(c->curPic, nullptr) << "slice " << k;
            c->curPic->nalRefIdc = c->nalRefIdc;
        }
        ASSERT_EQ(H264DEC_ParseSliceHeader(c), 1) << "slice " << k;

        SCOPED_TRACE("slice " + std::to_string(k));
        EXPECT_EQ(int64_t(c->bs.pos) - startBits, t.HeaderEnd());
        EXPECT_EQ(c->firstMb, t.Get("first_mb_in_slice"));
        const int sliceType = int(t.Get("slice_type") % 5);
        EXPECT_EQ(c->sliceType, sliceType == 0 ? 0 : sliceType == 1 ? 1 : 2);
        EXPECT_EQ(c->frameNum, t.Get("frame_num"));
        if (t.Has("pic_order_cnt_lsb")) {
            EXPECT_EQ(c->pocLsb, t.Get("pic_order_cnt_lsb"));
        }
        if (sliceType != 2) {
            int64_t l0 = t.Get("num_ref_idx_l0_active_minus1", pps->Get("num_ref_idx_l0_default_active_minus1")) + 1;
            EXPECT_EQ(c->numRefIdxActive[0], l0);
        }
        if (sliceType == 1) {
            int64_t l1 = t.Get("num_ref_idx_l1_active_minus1", pps->Get("num_ref_idx_l1_default_active_minus1")) + 1;
            EXPECT_EQ(c->numRefIdxActive[1], l1);
            EXPECT_EQ(c->directSpatial, t.Get("direct_spatial_mv_pred_flag"));
        }
        EXPECT_EQ(c->qp, initQp + t.Get("slice_qp_delta"));
        EXPECT_EQ(c->deblockIdc, t.Get("disable_deblocking_filter_idc", 0));
        EXPECT_EQ(c->filterOffsetA, 2 * t.Get("slice_alpha_c0_offset_div2", 0));
        EXPECT_EQ(c->filterOffsetB, 2 * t.Get("slice_beta_offset_div2", 0));
        if (t.Has("luma_log2_weight_denom")) {
            EXPECT_EQ(c->lumaLog2Denom, t.Get("luma_log2_weight_denom"));
            EXPECT_EQ(c->chromaLog2Denom, t.Get("chroma_log2_weight_denom"));
            for (int i = 0; i < c->numRefIdxActive[0]; ++i) {
                std::string n = "[" + std::to_string(i) + "]";
                EXPECT_EQ(c->weight[0][i][0], t.Get("luma_weight_l0" + n, 1 << c->lumaLog2Denom));
                EXPECT_EQ(c->offset[0][i][0], t.Get("luma_offset_l0" + n, 0));
                for (int j = 0; j < 2; ++j) {
                    std::string m = n + "[" + std::to_string(j) + "]";
                    EXPECT_EQ(c->weight[0][i][1 + j], t.Get("chroma_weight_l0" + m, 1 << c->chromaLog2Denom));
                    EXPECT_EQ(c->offset[0][i][1 + j], t.Get("chroma_offset_l0" + m, 0));
                }
            }
        }
        if (t.Get("adaptive_ref_pic_marking_mode_flag", 0) == 1) {
            int ops = 0;
            for (const Element& e : t.els)
                ops += e.name == "memory_management_control_operation" && e.value != 0;
            EXPECT_EQ(c->mmcoCount, ops);
        }
        // Every active entry names a real reference before completion.
        for (int l = 0; l < c->numLists; ++l)
            for (int i = 0; i < c->numRefIdxActive[l]; ++i)
                EXPECT_NE(c->refList[l][i].luma, nullptr) << "list " << l << " entry " << i;
        if (sliceType == 1 && c->refList[0][0].poc < c->curPoc && c->refList[1][0].poc > c->curPoc) {
            // Plain B lists: nearest earlier picture first in list 0, nearest later in list 1.
            EXPECT_EQ(c->refList[1][0].poc, c->initList[1][0].poc);
        }
        H264DEC_StartSliceData(c);

        if (c->sliceType != 1)
            c->bRun = 0;
        else if (c->firstMb == 0)
            c->bRun += 2;
        if (!last)
            continue;
        ASSERT_EQ(H264DEC_MarkReferences(c), 1);
        if (c->nalRefIdc) {
            ASSERT_LT(marked, markings.size());
            const Snapshot& ff = markings[marked++];
            ASSERT_EQ(size_t(c->shortCount), ff.size());
            for (size_t i = 0; i < ff.size(); ++i) {
                EXPECT_EQ(c->shortTerm[i]->frameNum, ff[i].frameNum) << "entry " << i;
                if (!pocBaseSet) {
                    pocBase = ff[i].poc - c->shortTerm[i]->poc;
                    pocBaseSet = true;
                }
                EXPECT_EQ(c->shortTerm[i]->poc + pocBase, ff[i].poc) << "entry " << i;
            }
            EXPECT_EQ(c->longCount, 0);
        }
        if (c->bRun != 0 || c->curPic->nalRefIdc == 0)
            ReleaseUnreferenced(c);
        c->curPic = nullptr;
    }
    EXPECT_EQ(k, slices.size());
    EXPECT_EQ(marked, markings.size());
}

INSTANTIATE_TEST_SUITE_P(X264, SliceStreams,
                         ::testing::Values("baseline", "main", "high", "high-jvt8", "cropped", "fields", "slices4",
                                           "slices8", "weightb"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });
