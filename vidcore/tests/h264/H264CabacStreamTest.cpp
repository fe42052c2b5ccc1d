// x264 streams of one macroblock per picture, walked with the CABAC readers:
// with no neighbouring macroblocks every context increment is known inside
// the macroblock, so a wrong initialisation value, binarization or context
// choice desynchronises the arithmetic decoder and the slice no longer ends
// on its stop bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "h264/H264Bitstream.h"
#include "h264/H264Cabac.h"

namespace {

std::string FixtureDir()
{
    const char* env = std::getenv("SUITE_FIXTURE_DIR");
    return std::string(env ? env : SUITE_FIXTURE_DIR) + "/h264cabac/";
}

struct TraceUnit {
    std::string title;
    std::map<std::string, int64_t> values;
    int64_t headerEnd = 0;  // first bit after the slice header, from the NAL header byte
};

std::vector<TraceUnit> ReadTrace(const std::string& path)
{
    std::vector<TraceUnit> units;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty())
            continue;
        if (!std::isdigit(static_cast<unsigned char>(line[0]))) {
            units.push_back(TraceUnit{line, {}, 0});
            continue;
        }
        if (units.empty())
            continue;
        std::istringstream ss(line);
        int64_t pos;
        std::string name, bits, eq;
        int64_t value;
        ss >> pos >> name >> bits >> eq >> value;
        units.back().values[name] = value;
        if (name != "cabac_alignment_one_bit")
            units.back().headerEnd = std::max<int64_t>(units.back().headerEnd, pos + int64_t(bits.size()));
    }
    return units;
}

// Everything the macroblock walk needs from the parameter sets and the header.
struct SliceInfo {
    int type = 2;  // 0 P, 1 B, 2 I
    int qp = 26;
    int idc = 0;
    int refs[2] = {1, 1};
    bool transform8x8 = false;
    bool direct8x8Inference = true;
};

class MacroblockWalker {
public:
    MacroblockWalker(H264DEC_CABAC* c, H264DEC_BITSTREAM* bs, const SliceInfo& s) : c_(c), bs_(bs), s_(s) {}

    // One macroblock with no neighbours; false when the syntax is refused.
    bool Walk(std::string* what)
    {
        const int type = s_.type;
        if (type != 2 && H264DEC_SkipFlagCabac(c_, type, 0)) {
            *what = "skip";
            return true;
        }
        int intra = -1;  // Table 7-11 type, or -1 for inter
        int inter = -1;
        if (type == 2) {
            intra = H264DEC_IntraMbTypeCabac(c_, 0);
        } else if (type == 0) {
            const int t = H264DEC_PMbTypeCabac(c_);
            if (t >= 5)
                intra = t - 5;
            else
                inter = t;
        } else {
            const int t = H264DEC_BMbTypeCabac(c_, 0);
            if (t >= 23)
                intra = t - 23;
            else
                inter = t;
        }
        *what = intra >= 0 ? "intra " + std::to_string(intra) : "inter " + std::to_string(inter);
        if (intra == 25) {
            H264DEC_AlignToByte(bs_);
            for (int i = 0; i < 384; ++i)
                H264DEC_ReadBits(bs_, 8);
            return H264DEC_InitCabacEngine(c_, bs_) == 1;
        }
        bool t8x8 = false;
        if (intra == 0) {
            if (s_.transform8x8)
                t8x8 = H264DEC_Transform8x8FlagCabac(c_, 0) != 0;
            for (int b = 0; b < (t8x8 ? 4 : 16); ++b)
                if (H264DEC_IntraPredModeCabac(c_, 2) > 8)
                    return false;
        }
        if (intra >= 0) {
            H264DEC_ChromaPredModeCabac(c_, 0);
        } else if (!Motion(inter)) {
            return false;
        }
        const bool i16 = intra >= 1 && intra <= 24;
        int cbp;
        if (i16) {
            const int t = intra - 1;
            cbp = ((t / 4) % 3) << 4 | (t >= 12 ? 15 : 0);
        } else {
            cbp = H264DEC_CbpLumaCabac(c_, 15, 15);
            cbp |= H264DEC_CbpChromaCabac(c_, 0, 0) << 4;
        }
        if (intra < 0 && (cbp & 15) && s_.transform8x8 && inter != 22 && !(type == 0 && inter == 3 && !quartersOf8x8_) &&
            (inter != 0 || type != 1 || s_.direct8x8Inference))
            t8x8 = H264DEC_Transform8x8FlagCabac(c_, 0) != 0;
        if (cbp || i16)
            H264DEC_QpDeltaCabac(c_, 0);
        Residual(intra >= 0, i16, t8x8, cbp);
        return true;
    }

private:
    // Motion of the 16x16 partitions; x264 is run without smaller ones.
    bool Motion(int inter)
    {
        int uses[2] = {0, 0};
        if (s_.type == 0 && inter == 3)
            return PQuarters();
        if (s_.type == 0 && (inter == 1 || inter == 2)) {
            // Two partitions: the second one's neighbour inside the
            // macroblock is the first (above for 16x8, left for 8x16).
            int ref[2] = {0, 0};
            for (int p = 0; p < 2 && s_.refs[0] > 1; ++p) {
                const int cond = p == 1 && ref[0] > 0 ? 1 : 0;
                ref[p] = H264DEC_RefIdxCabac(c_, inter == 1 ? 2 * cond : cond);
                if (ref[p] < 0 || ref[p] >= s_.refs[0])
                    return false;
            }
            int first[2] = {0, 0};
            for (int p = 0; p < 2; ++p)
                for (int comp = 0; comp < 2; ++comp) {
                    int32_t mvd;
                    if (!H264DEC_MvdCabac(c_, comp ? 47 : 40, p ? first[comp] : 0, &mvd))
                        return false;
                    if (p == 0)
                        first[comp] = mvd < 0 ? -mvd : mvd;
                }
            return true;
        }
        if (s_.type == 0) {
            if (inter != 0)
                return false;
            uses[0] = 1;
        } else {
            if (inter == 0)
                return true;  // B_Direct_16x16
            if (inter > 3)
                return false;
            uses[0] = inter != 2;
            uses[1] = inter != 1;
        }
        for (int l = 0; l < 2; ++l)
            if (uses[l] && s_.refs[l] > 1) {
                const int r = H264DEC_RefIdxCabac(c_, 0);
                if (r < 0 || r >= s_.refs[l])
                    return false;
            }
        for (int l = 0; l < 2; ++l)
            if (uses[l]) {
                int32_t mvd;
                if (!H264DEC_MvdCabac(c_, 40, 0, &mvd) || !H264DEC_MvdCabac(c_, 47, 0, &mvd))
                    return false;
            }
        return true;
    }

    // P_8x8: sub_mb_type, ref_idx and mvd with the increments from the
    // quarters and sub-partitions already read (no neighbouring macroblocks).
    bool PQuarters()
    {
        int sub[4];
        for (int& t : sub)
            t = H264DEC_PSubMbTypeCabac(c_);
        int ref[4] = {0, 0, 0, 0};
        if (s_.refs[0] > 1)
            for (int q = 0; q < 4; ++q) {
                const int left = (q & 1) ? ref[q - 1] > 0 : 0;
                const int up = (q & 2) ? ref[q - 2] > 0 : 0;
                ref[q] = H264DEC_RefIdxCabac(c_, left + 2 * up);
                if (ref[q] < 0 || ref[q] >= s_.refs[0])
                    return false;
            }
        int absMvd[4][4][2] = {};  // per 4x4 block (y, x)
        for (int q = 0; q < 4; ++q) {
            const int parts = sub[q] == 0 ? 1 : sub[q] == 3 ? 4 : 2;
            for (int p = 0; p < parts; ++p) {
                int x = (q % 2) * 2, y = (q / 2) * 2;
                if (sub[q] == 1)
                    y += p;
                else if (sub[q] == 2)
                    x += p;
                else if (sub[q] == 3)
                    x += p % 2, y += p / 2;
                int v[2];
                for (int comp = 0; comp < 2; ++comp) {
                    const int sum = (x > 0 ? absMvd[y][x - 1][comp] : 0) + (y > 0 ? absMvd[y - 1][x][comp] : 0);
                    int32_t mvd;
                    if (!H264DEC_MvdCabac(c_, comp ? 47 : 40, sum, &mvd))
                        return false;
                    v[comp] = mvd < 0 ? -mvd : mvd;
                }
                const int w = sub[q] == 0 || sub[q] == 1 ? 2 : 1, h = sub[q] == 0 || sub[q] == 2 ? 2 : 1;
                for (int yy = y; yy < y + h; ++yy)
                    for (int xx = x; xx < x + w; ++xx)
                        for (int comp = 0; comp < 2; ++comp)
                            absMvd[yy][xx][comp] = v[comp];
            }
        }
        quartersOf8x8_ = sub[0] == 0 && sub[1] == 0 && sub[2] == 0 && sub[3] == 0;
        return true;
    }

    bool quartersOf8x8_ = true;

    // coded_block_flag condition of a block inside the macroblock or at its
    // unavailable edge.
    static int Cond(bool inside, int coded, bool intra) { return inside ? coded : (intra ? 1 : 0); }

    void Residual(bool intra, bool i16, bool t8x8, int cbp)
    {
        int16_t out[64];
        uint8_t scan[64];
        for (int i = 0; i < 64; ++i)
            scan[i] = uint8_t(i);
        int coded[4][4] = {};  // luma 4x4 blocks by (y, x)
        if (i16) {
            H264DEC_ResidualBlockCabac(c_, 0, 3, 0, 16, scan, out);
        }
        for (int b8 = 0; b8 < 4; ++b8) {
            if (!((cbp >> b8) & 1))
                continue;
            if (t8x8) {
                H264DEC_Residual8x8Cabac(c_, 0, scan, out);
                for (int k = 0; k < 4; ++k)
                    coded[(b8 / 2) * 2 + k / 2][(b8 % 2) * 2 + k % 2] = 1;
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                const int x = (b8 % 2) * 2 + k % 2, y = (b8 / 2) * 2 + k / 2;
                // A neighbour 8x8 block inside the macroblock without its
                // pattern bit holds no block: condition 0.
                auto at = [&](int yy, int xx) {
                    const int nb8 = (yy / 2) * 2 + xx / 2;
                    return ((cbp >> nb8) & 1) ? coded[yy][xx] : 0;
                };
                const int a = Cond(x > 0, x > 0 ? at(y, x - 1) : 0, intra);
                const int b = Cond(y > 0, y > 0 ? at(y - 1, x) : 0, intra);
                coded[y][x] = H264DEC_ResidualBlockCabac(c_, i16 ? 1 : 2, a + 2 * b, 0, i16 ? 15 : 16, scan, out) > 0;
            }
        }
        if (cbp >> 4) {
            int dcInc = intra ? 3 : 0;
            H264DEC_ResidualBlockCabac(c_, 3, dcInc, 0, 4, nullptr, out);
            H264DEC_ResidualBlockCabac(c_, 3, dcInc, 0, 4, nullptr, out);
        }
        if ((cbp >> 4) == 2) {
            for (int comp = 0; comp < 2; ++comp) {
                int cc[2][2] = {};
                for (int k = 0; k < 4; ++k) {
                    const int x = k % 2, y = k / 2;
                    const int a = Cond(x > 0, x > 0 ? cc[y][0] : 0, intra);
                    const int b = Cond(y > 0, y > 0 ? cc[0][x] : 0, intra);
                    cc[y][x] = H264DEC_ResidualBlockCabac(c_, 4, a + 2 * b, 0, 15, scan, out) > 0;
                }
            }
        }
    }

    H264DEC_CABAC* c_;
    H264DEC_BITSTREAM* bs_;
    SliceInfo s_;
};

void WalkStream(const std::string& name, int* slicesSeen)
{
    std::ifstream f(FixtureDir() + name + ".264", std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(stream.empty()) << name;
    std::vector<TraceUnit> trace = ReadTrace(FixtureDir() + name + ".trace");
    ASSERT_FALSE(trace.empty()) << name;

    int picInitQp = 26, refDefault[2] = {1, 1};
    bool t8x8 = false, inference = true;
    size_t unit = 0;
    uint32_t offset = 0;
    int slices = 0;
    for (;;) {
        uint32_t start = 0;
        int type = 0;
        uint32_t len = H264DEC_FindNalUnit(stream.data() + offset, uint32_t(stream.size() - offset), &start, &type);
        if (!len)
            break;
        std::vector<uint8_t> nal(stream.begin() + offset + start, stream.begin() + offset + start + len);
        offset += start + len;
        if (type != 1 && type != 5 && type != 7 && type != 8)
            continue;
        // The matching unit of the trace (it also lists the extradata copies
        // of the parameter sets first).
        const char* title = type == 7 ? "Sequence Parameter Set" : type == 8 ? "Picture Parameter Set" : "Slice Header";
        while (unit < trace.size() && trace[unit].title != title)
            ++unit;
        ASSERT_LT(unit, trace.size()) << name;
        const TraceUnit& u = trace[unit++];
        if (type == 7) {
            inference = u.values.at("direct_8x8_inference_flag") != 0;
            continue;
        }
        if (type == 8) {
            picInitQp = 26 + int(u.values.at("pic_init_qp_minus26"));
            refDefault[0] = 1 + int(u.values.at("num_ref_idx_l0_default_active_minus1"));
            refDefault[1] = 1 + int(u.values.at("num_ref_idx_l1_default_active_minus1"));
            t8x8 = u.values.count("transform_8x8_mode_flag") && u.values.at("transform_8x8_mode_flag");
            continue;
        }
        uint32_t removed = H264DEC_RemoveEmulationPrevention(nal.data(), uint32_t(nal.size()));
        nal.resize(nal.size() - removed);
        H264DEC_BITSTREAM bs{};
        H264DEC_InitBitReader(&bs, nal.data(), uint32_t(nal.size()));
        SliceInfo s;
        s.type = int(u.values.at("slice_type") % 5);
        s.qp = picInitQp + int(u.values.at("slice_qp_delta"));
        s.idc = u.values.count("cabac_init_idc") ? int(u.values.at("cabac_init_idc")) : 0;
        s.refs[0] = u.values.count("num_ref_idx_l0_active_minus1") ? 1 + int(u.values.at("num_ref_idx_l0_active_minus1"))
                                                                    : refDefault[0];
        s.refs[1] = u.values.count("num_ref_idx_l1_active_minus1") ? 1 + int(u.values.at("num_ref_idx_l1_active_minus1"))
                                                                    : refDefault[1];
        s.transform8x8 = t8x8;
        s.direct8x8Inference = inference;
        bs.pos = uint32_t(bs.pos - 8 + u.headerEnd);
        H264DEC_AlignToByte(&bs);

        std::vector<uint8_t> state(2 * kH264CabacContexts);
        H264DEC_InitCabacContexts(state.data(), s.type, s.qp, s.idc);
        H264DEC_CABAC c{};
        c.state = state.data();
        ASSERT_EQ(H264DEC_InitCabacEngine(&c, &bs), 1) << name << " slice " << slices;
        MacroblockWalker walker(&c, &bs, s);
        std::string what;
        ASSERT_TRUE(walker.Walk(&what)) << name << " slice " << slices << " " << what;
        ASSERT_EQ(H264DEC_DecodeTerminate(&c), 1) << name << " slice " << slices << " (" << what << ")";
        // The arithmetic code word ends in the byte of the stop bit: x264's
        // flush pads up to it with bits no decoder reads.
        const int64_t end = int64_t(bs.payloadBits) + 1;
        EXPECT_LE(int64_t(bs.pos), end) << name << " slice " << slices << " (" << what << ")";
        EXPECT_GT(int64_t(bs.pos), end - 8)
            << name << " slice " << slices << " type " << s.type << " qp " << s.qp << " (" << what << ")";
        ++slices;
    }
    *slicesSeen = slices;
}

}  // namespace

TEST(H264CabacStream, OneMacroblockPicturesOfX264EndOnTheirStopBits)
{
    const char* names[] = {"intra8x8_q12", "intra8x8_q30", "intra4x4_q20", "intra_q45",
                           "p_q18",        "p_q34",        "p8x8_q16",     "b_q22",        "b_q36"};
    for (const char* name : names) {
        int slices = 0;
        WalkStream(name, &slices);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(slices, 24) << name;
    }
}
