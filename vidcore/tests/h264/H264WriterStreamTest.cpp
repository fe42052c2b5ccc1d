// Streams from the test's own syntax writer, for what x264 does not make:
// order-count type 1, long-term references with memory management
// operations 2 to 6, frame_num gaps and field pictures. FFmpeg must decode
// each without complaint; its reference lists after every marking are the
// oracle for ours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "H264SyntaxWriter.h"
#include "h264/H264Bitstream.h"
#include "h264/H264SliceData.h"
#include "h264/H264SliceHeader.h"

namespace {

struct RefEntry {
    int slot;
    int frameNum;
    int64_t poc;
};
struct Snapshot {
    std::vector<RefEntry> shortTerm, longTerm;
};

std::string TempPath(const std::string& name)
{
    return "/tmp/h264writer_" + std::to_string(getpid()) + "_" + name;
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// FFmpeg's decode of the stream: its complaints, its frame count and its
// reference lists after each marking.
struct FfmpegView {
    std::string errors;
    int frames = 0;
    std::vector<Snapshot> markings;
};

FfmpegView RunFfmpeg(const Bytes& stream, const std::string& name)
{
    FfmpegView v;
    std::string in = TempPath(name + ".264"), md5 = TempPath(name + ".md5"), err = TempPath(name + ".err"),
                dbg = TempPath(name + ".dbg");
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    }
    std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i " + in + " -f framemd5 -y " + md5 + " 2>" + err;
    if (std::system(cmd.c_str()) != 0)
        v.errors = "ffmpeg failed. ";
    v.errors += ReadText(err);
    std::istringstream md(ReadText(md5));
    std::string line;
    while (std::getline(md, line))
        if (!line.empty() && line[0] != '#')
            ++v.frames;
    cmd = "ffmpeg -nostdin -hide_banner -nostats -threads 1 -debug mmco -v debug -i " + in + " -f null - 2>&1 | sed -n "
          "'/^Stream mapping/,$p' | sed -n 's/^\\[h264 @ [^]]*\\] //p' >" + dbg;
    if (std::system(cmd.c_str()) != 0)
        v.errors += "ffmpeg debug run failed. ";
    std::istringstream d(ReadText(dbg));
    bool armed = false;
    int list = 0;  // 1 short, 2 long
    while (std::getline(d, line)) {
        if (line.rfind("no mmco here", 0) == 0 || line.rfind("mmco:", 0) == 0) {
            armed = true;
            list = 0;
            continue;
        }
        if (line == "short term list:") {
            list = armed ? 1 : 0;
            if (armed)
                v.markings.emplace_back();
            armed = false;
            continue;
        }
        if (line == "long term list:") {
            list = list ? 2 : 0;
            continue;
        }
        size_t fn = line.find(" fn:"), poc = line.find(" poc:");
        if (list && fn != std::string::npos && poc != std::string::npos) {
            RefEntry e{std::stoi(line), std::stoi(line.substr(fn + 4)), std::stoll(line.substr(poc + 5))};
            (list == 1 ? v.markings.back().shortTerm : v.markings.back().longTerm).push_back(e);
            continue;
        }
        list = 0;
    }
    for (const std::string& p : {in, md5, err, dbg})
        std::remove(p.c_str());
    return v;
}

struct Stream {
    SpsSpec sps;
    PpsSpec pps;
    std::vector<SliceSpec> slices;
    int pictures = 0;  // frames FFmpeg outputs (0: not checked)

    Bytes Build() const
    {
        Bytes out = Concat({SpsNal(sps), PpsNal(pps)});
        for (const SliceSpec& s : slices) {
            Bytes n = SliceNalFor(sps, pps, s);
            out.insert(out.end(), n.begin(), n.end());
        }
        return out;
    }
};

// Drives our slice header and marking over the stream and compares the
// lists after every reference picture with FFmpeg's.
void CheckAgainstFfmpeg(const Stream& st, const std::string& name)
{
    Bytes stream = st.Build();
    FfmpegView ff = RunFfmpeg(stream, name);
    EXPECT_EQ(ff.errors, "");
    if (st.pictures) {
        EXPECT_EQ(ff.frames, st.pictures);
    }

    TestDecoder d;
    int w = int(st.sps.widthMbsMinus1 + 1) * 16;
    int h = int(st.sps.heightMapUnitsMinus1 + 1) * 16 * (st.sps.frameMbsOnly ? 1 : 2);
    ASSERT_TRUE(d.Make(w, h, int(st.sps.maxRefs)));
    H264DEC_CONTEXT* c = d.ctx;
    ASSERT_EQ(d.Decode(Concat({SpsNal(st.sps), PpsNal(st.pps)})), H264DEC_NO_OUTPUT);
    size_t marked = 0;
    bool baseSet = false;
    int64_t base = 0;
    std::vector<const H264DEC_PICTURE*> rebased;
    auto checkPoc = [&](const H264DEC_PICTURE* p, int64_t theirs) {
        // A picture with operation 5 has its counts rebased to 0 as the
        // standard says; FFmpeg's list keeps the count it had.
        if (std::find(rebased.begin(), rebased.end(), p) != rebased.end())
            return;
        int64_t ours = p->poc;
        if (!baseSet) {
            base = theirs - ours;
            baseSet = true;
        }
        EXPECT_EQ(ours + base, theirs);
    };
    for (size_t k = 0; k < st.slices.size(); ++k) {
        SCOPED_TRACE(name + " slice " + std::to_string(k));
        const SliceSpec& s = st.slices[k];
        Bytes nal = SliceNalFor(st.sps, st.pps, s);
        uint32_t removed = H264DEC_RemoveEmulationPrevention(nal.data(), uint32_t(nal.size()));
        c->nalRefIdc = uint8_t(H264DEC_InitBitReader(&c->bs, nal.data(), uint32_t(nal.size()) - removed));
        c->idr = s.nalType == 5;
        if (k == 0 || s.firstMb == 0) {
            if (!c->secondFieldPending || k == 0) {
                c->curPic = H264DEC_GetFreePicture(c);
                ASSERT_NE(c->curPic, nullptr);
                c->curPic->nalRefIdc = c->nalRefIdc;
            }
        }
        int32_t prev = c->prevRefFrameNum;
        ASSERT_EQ(H264DEC_ParseSliceHeader(c), 1);
        int32_t maxFn = c->maxFrameNum;
        if (s.firstMb == 0 && c->frameNum != prev && c->frameNum != (prev + 1) % maxFn && !c->idr)
            marked += size_t((c->frameNum - prev - 1 + maxFn) % maxFn);  // FFmpeg marks each inferred frame
        for (int i = 0; i < c->numRefIdxActive[0] && c->sliceType == 0; ++i)
            EXPECT_NE(c->refList[0][i].luma, nullptr) << "entry " << i;
        H264DEC_StartSliceData(c);
        bool last = k + 1 == st.slices.size() || st.slices[k + 1].firstMb == 0;
        if (!last)
            continue;
        ASSERT_EQ(H264DEC_MarkReferences(c), 1);
        if (c->mmco5Last)
            rebased.push_back(c->curPic);
        if (c->nalRefIdc) {
            ASSERT_LT(marked, ff.markings.size());
            const Snapshot& snap = ff.markings[marked++];
            ASSERT_EQ(size_t(c->shortCount), snap.shortTerm.size());
            for (size_t i = 0; i < snap.shortTerm.size(); ++i) {
                EXPECT_EQ(c->shortTerm[i]->frameNum, snap.shortTerm[i].frameNum) << "short " << i;
                checkPoc(c->shortTerm[i], snap.shortTerm[i].poc);
            }
            ASSERT_EQ(size_t(c->longCount), snap.longTerm.size());
            for (const RefEntry& e : snap.longTerm) {
                ASSERT_NE(c->longTerm[e.slot], nullptr) << "long " << e.slot;
                EXPECT_EQ(c->longTerm[e.slot]->frameNum, e.frameNum) << "long " << e.slot;
                checkPoc(c->longTerm[e.slot], e.poc);
            }
        }
        if (!c->secondFieldPending) {
            if (c->curPic->nalRefIdc == 0)
                for (int i = 0; i < c->refCount + 2; ++i)
                    if (c->pictures[i].structure && !c->pictures[i].nalRefIdc)
                        H264DEC_ReleasePicture(c, &c->pictures[i], 0, 0);
            c->curPic = nullptr;
        }
    }
    EXPECT_EQ(marked, ff.markings.size());
}

SpsSpec SmallSps()
{
    SpsSpec s;
    s.widthMbsMinus1 = 3;  // 64 x 48
    s.heightMapUnitsMinus1 = 2;
    s.maxRefs = 4;
    return s;
}

SliceSpec Idr(uint64_t mbs)
{
    SliceSpec s;
    s.nalType = 5;
    s.refIdc = 3;
    s.sliceType = 2;
    s.mbCount = mbs;
    return s;
}

SliceSpec P(uint64_t frameNum, uint64_t mbs, int refIdc = 2)
{
    SliceSpec s;
    s.refIdc = refIdc;
    s.sliceType = 0;
    s.frameNum = frameNum;
    s.mbCount = mbs;
    s.mb = MbKind::Skip;
    return s;
}

}  // namespace

TEST(H264Writer, OrderCountType1WithNonReferencePictures)
{
    Stream st;
    st.sps = SmallSps();
    st.sps.pocType = 1;
    st.sps.offsetForNonRef = -3;
    st.sps.offsetTopToBottom = 1;
    st.sps.cycle = {4, 6, 2};
    st.pps.bottomFieldPoc = 1;
    st.slices.push_back(Idr(12));
    for (uint64_t fn = 1; fn <= 6; ++fn) {
        // Every second picture is followed by a non-reference one of the next number.
        st.slices.push_back(P(fn, 12));
        st.slices.back().deltaPoc[0] = int64_t(fn % 3) - 1;
        st.slices.back().deltaPoc[1] = 1;
        if (fn % 2 == 0)
            st.slices.push_back(P(fn + 1, 12, 0));
    }
    st.slices.back().mb = MbKind::Inter16x16;
    // FFmpeg's display order by order count drops pictures that arrive too
    // late to be shown; its lists after each marking stay the oracle.
    st.pictures = 0;
    CheckAgainstFfmpeg(st, "poc1");
}

TEST(H264Writer, LongTermReferencesAndOperations2To6)
{
    Stream st;
    st.sps = SmallSps();
    st.sps.pocType = 2;
    SliceSpec idr = Idr(12);
    idr.longTermReference = 1;  // long-term index 0
    st.slices.push_back(idr);
    SliceSpec p1 = P(1, 12);
    p1.adaptive = true;
    p1.mmco = {{4, 3}, {6, 1}};  // max index 2, the picture itself to index 1
    st.slices.push_back(p1);
    st.slices.push_back(P(2, 12));
    SliceSpec p3 = P(3, 12);
    p3.adaptive = true;
    p3.mmco = {{3, 0, 2}, {2, 0}};  // frame 2 to index 2; the IDR picture goes
    p3.l0Mods = {{2, 1}};            // long-term picture 1 first
    p3.overrideRefs = 1;
    p3.l0Minus1 = 1;
    st.slices.push_back(p3);
    st.slices.push_back(P(4, 12));
    SliceSpec p5 = P(5, 12);
    p5.adaptive = true;
    p5.mmco = {{1, 0}, {2, 2}, {5}};  // frame 4 and index 2 go, then everything
    st.slices.push_back(p5);
    st.slices.push_back(P(1, 12));
    st.slices.push_back(P(2, 12));
    st.pictures = int(st.slices.size());
    CheckAgainstFfmpeg(st, "longterm");
}

TEST(H264Writer, FrameNumGapsFilledWithInferredFrames)
{
    Stream st;
    st.sps = SmallSps();
    st.sps.pocType = 2;
    st.sps.maxRefs = 3;
    st.sps.gapsAllowed = 1;
    st.slices.push_back(Idr(12));
    for (uint64_t fn : {1, 2, 3, 6, 7, 10})
        st.slices.push_back(P(fn, 12));
    st.pictures = int(st.slices.size());
    CheckAgainstFfmpeg(st, "gaps");
}

TEST(H264Writer, FieldPairsInOneRecord)
{
    Stream st;
    st.sps = SmallSps();
    st.sps.heightMapUnitsMinus1 = 1;  // 64 x 64: fields of 64 x 32
    st.sps.frameMbsOnly = 0;
    st.sps.maxRefs = 2;
    SliceSpec top = Idr(8);
    top.field = 1;
    st.slices.push_back(top);
    SliceSpec bottom = top;
    bottom.nalType = 1;
    bottom.bottom = 1;
    bottom.pocLsb = 1;
    bottom.mb = MbKind::Intra16x16Dc;
    st.slices.push_back(bottom);
    for (uint64_t fn = 1; fn <= 4; ++fn) {
        SliceSpec t = P(fn, 8);
        t.field = 1;
        t.pocLsb = 4 * fn;
        t.overrideRefs = 1;
        t.l0Minus1 = 1;
        st.slices.push_back(t);
        SliceSpec b = t;
        b.bottom = 1;
        b.pocLsb = 4 * fn + 1;
        b.mb = fn % 2 ? MbKind::Skip : MbKind::Inter16x16;
        st.slices.push_back(b);
    }
    st.pictures = 5;
    CheckAgainstFfmpeg(st, "fields");
}
