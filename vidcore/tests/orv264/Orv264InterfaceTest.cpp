// The ORV264DEC_ API on crafted frames: argument and size checks, frame
// types, output pointer checks, skip levels and picture counts, picture
// failures, lengths checked against the data, user data.
#include <gtest/gtest.h>

#include "Orv264Crafted.h"
#include "Orv264TestUtil.h"

namespace {

// Every picture these tests build is 64x48 unless a test sets its own size, which makes 4 x 3 = 12
// macroblocks. IFrame and PbFrame below put picture headers and macroblock data together into
// whole frames, and the tests hand those to a decoder or alter single bytes first. Since the
// content is flat, a decoded luma sample is 128, and planes prefilled with another value show
// whether a picture was written.
constexpr int kW = 64, kH = 48, kMbs = (kW / 16) * (kH / 16);

std::vector<uint8_t> IFrame(OrvPictureSpec s = {})
{
    std::vector<uint8_t> f;
    OrvAppendPicture(&f, s, OrvLevel20Data(s.type, kMbs));
    return f;
}

// An anchor P and `b` B pictures; `bad` makes B picture `bad` (1 or 2) undecodable.
std::vector<uint8_t> PbFrame(int b, int bad = 0)
{
    std::vector<uint8_t> f;
    OrvPictureSpec p;
    p.type = kOrvPicP;
    OrvAppendPicture(&f, p, OrvLevel20Data(kOrvPicP, kMbs));
    for (int k = 1; k <= b; ++k) {
        // Only the header type is spoiled for the bad picture; its data stays a valid skip run. A
        // failure therefore shows that the decoder looked at this picture's header.
        OrvPictureSpec s;
        s.type = k == bad ? 0x1234 : kOrvPicB;
        OrvAppendPicture(&f, s, OrvLevel20Data(kOrvPicB, kMbs));
    }
    return f;
}

// The Create checks change one field at a time and put it back before the next, so an error code
// has a single cause. Keep that order when adding a case, or an earlier check may answer for it.
TEST(Orv264Interface, SizeAndCreateChecks)
{
    int32_t progressive = 0, interlaced = 1;
    EXPECT_EQ(ORV264DEC_GetMemSize(nullptr), ORV264DEC_ERR_ARG);
    ORV264DEC_PARAM p{};
    p.width = 352;
    p.height = 288;
    EXPECT_EQ(ORV264DEC_GetMemSize(&p), ORV264DEC_ERR_ARG);  // no interlace flag pointer
    p.interlace = &progressive;
    // 360 is 22.5 macroblocks wide, while 352 is exactly 22.
    p.width = 360;
    EXPECT_EQ(ORV264DEC_GetMemSize(&p), ORV264DEC_ERR_SIZE);
    p.width = 352;
    ASSERT_EQ(ORV264DEC_GetMemSize(&p), ORV264DEC_OK);
    const uint32_t progressiveSize = p.memSize;
    EXPECT_GT(progressiveSize, 352u * 288u * 2);
    p.interlace = &interlaced;
    p.height = 576;
    ASSERT_EQ(ORV264DEC_GetMemSize(&p), ORV264DEC_OK);
    EXPECT_GT(p.memSize, progressiveSize);  // a second reference set

    // The memory has to outlive the handle, because the instance is built inside the caller's
    // buffer.
    std::vector<uint8_t> mem(progressiveSize + 64);
    void* h = nullptr;
    ORV264DEC_PARAM c{};
    c.memory = mem.data();
    c.memSize = progressiveSize;
    c.width = 352;
    c.height = 288;
    c.interlace = &progressive;
    EXPECT_EQ(ORV264DEC_Create(nullptr, &h), ORV264DEC_ERR_ARG);
    EXPECT_EQ(ORV264DEC_Create(&c, nullptr), ORV264DEC_ERR_ARG);
    c.interlace = nullptr;
    EXPECT_EQ(ORV264DEC_Create(&c, &h), ORV264DEC_ERR_ARG);
    c.interlace = &interlaced;
    EXPECT_EQ(ORV264DEC_Create(&c, &h), ORV264DEC_ERR_SIZE);  // interlaced below 350 rows
    c.interlace = &progressive;
    c.memory = nullptr;
    EXPECT_EQ(ORV264DEC_Create(&c, &h), ORV264DEC_ERR_MEMORY);
    c.memory = mem.data();
    c.memSize = progressiveSize / 2;
    EXPECT_EQ(ORV264DEC_Create(&c, &h), ORV264DEC_ERR_MEMORY);
    c.memSize = progressiveSize;
    ASSERT_EQ(ORV264DEC_Create(&c, &h), ORV264DEC_OK);
    // A vector's storage need not begin on a 64-byte boundary, so the handle can differ from the
    // address passed in.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 64, 0u);
    // Create takes a width that GetMemSize refuses (decoding through its own planes).
    std::vector<uint8_t> bigger(progressiveSize * 2);
    c.memory = bigger.data();
    c.memSize = uint32_t(bigger.size());
    c.width = 344;
    // h now names this second instance, and the user data calls at the end run on it.
    EXPECT_EQ(ORV264DEC_Create(&c, &h), ORV264DEC_OK);

    EXPECT_EQ(ORV264DEC_SetPostProcess0(nullptr, 1), ORV264DEC_ERR_ARG);
    EXPECT_EQ(ORV264DEC_SetPostProcess1(nullptr, 1), ORV264DEC_ERR_ARG);
    EXPECT_EQ(ORV264DEC_SetSkipLevel(nullptr, 1), ORV264DEC_ERR_ARG);
    EXPECT_EQ(ORV264DEC_EnableUserData(nullptr, 1), ORV264DEC_ERR_ARG);
    const uint8_t* ud = nullptr;
    EXPECT_EQ(ORV264DEC_GetUserData(nullptr, &ud), ORV264DEC_ERR_ARG);
    EXPECT_EQ(ORV264DEC_GetUserData(h, nullptr), ORV264DEC_ERR_ARG);
    ORV264DEC_EnableUserData(h, 1);
    EXPECT_EQ(ORV264DEC_GetUserData(h, &ud), 0);  // nothing before the first frame
}

// One io block is reused throughout, so a plane pointer spoiled for one check is restored before
// the next that depends on it.
TEST(Orv264Interface, DecodeArgumentsAndOutputChecks)
{
    Orv264TestDecoder dec(kW, kH);
    ASSERT_EQ(dec.createResult, ORV264DEC_OK);
    const auto frame = IFrame();
    ORV264DEC_FRAME_INFO info{ORV264_FRAME_I, 0, 0};
    ORV264DEC_IO io{};
    // All three pictures get valid planes first, so the later plane errors come from the one
    // pointer changed there.
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 3; ++p)
            io.planes[k][p] = dec.plane(k, p);
    io.data = frame.data();
    io.dataLength = int32_t(frame.size());
    EXPECT_EQ(ORV264DEC_Decode(nullptr, &io), ORV264DEC_ERR_ARG);
    EXPECT_EQ(ORV264DEC_Decode(dec.handle, nullptr), ORV264DEC_ERR_ARG);
    EXPECT_EQ(ORV264DEC_Decode(dec.handle, &io), ORV264DEC_ERR_ARG);  // no frame info
    io.frameInfo = &info;
    io.data = nullptr;
    EXPECT_EQ(ORV264DEC_Decode(dec.handle, &io), ORV264DEC_ERR_MEMORY);
    io.data = frame.data();

    // Unsupported frame types are refused before anything is written.
    std::memset(dec.plane(0, 0), 0x5A, kW * kH);
    // 0x1002 is the gap between the supported types, and 0x1000 and 0x1006 lie just outside them.
    for (uint32_t t : {0x1002u, 0x1000u, 0x1006u, 0u}) {
        info.frameType = t;
        EXPECT_EQ(ORV264DEC_Decode(dec.handle, &io), ORV264DEC_ERR_FRAMETYPE) << std::hex << t;
    }
    EXPECT_EQ(dec.plane(0, 0)[0], 0x5A);

    // Every picture the frame carries needs three aligned planes, also those the skip level leaves out.
    ORV264DEC_SetSkipLevel(dec.handle, 0);
    info.frameType = ORV264_FRAME_PBB;
    // Skip level 0 outputs just the anchor, yet a plane of the second B picture that is off by 8
    // bytes, or null, still fails the call.
    io.planes[2][1] = dec.plane(2, 1) + 8;
    EXPECT_EQ(ORV264DEC_Decode(dec.handle, &io), ORV264DEC_ERR_MEMORY);
    io.planes[2][1] = nullptr;
    EXPECT_EQ(ORV264DEC_Decode(dec.handle, &io), ORV264DEC_ERR_MEMORY);
    io.planes[2][1] = dec.plane(2, 1);
    io.planes[0][0] = dec.plane(0, 0) + 1;
    info.frameType = ORV264_FRAME_I;
    EXPECT_EQ(ORV264DEC_Decode(dec.handle, &io), ORV264DEC_ERR_MEMORY);
    io.planes[0][0] = dec.plane(0, 0);
    // Pictures 1 and 2 are not looked at for an I frame.
    io.planes[1][0] = nullptr;
    io.planes[2][2] = dec.plane(2, 2) + 4;
    ASSERT_EQ(ORV264DEC_Decode(dec.handle, &io), ORV264DEC_OK);
    EXPECT_EQ(info.pictureCount, 1);
    EXPECT_EQ(info.interlaced, 0);
    EXPECT_EQ(io.width, kW);
    EXPECT_EQ(io.height, kH);
    EXPECT_EQ(dec.plane(0, 0)[0], 128);  // Intra 16x16 DC with nothing around
}

// The skip level works as the number of B pictures to decode, held to 0..2, so a higher level
// skips less. The expected count is 1 for the anchor plus the smaller of that level and the B
// pictures present: -5 with two gives 1, 7 with one gives 2.
TEST(Orv264Interface, SkipLevelsAndPictureCounts)
{
    struct Case {
        int skipLevel;
        uint32_t frameType;
        int bCount;
        int pictures;
    };
    const Case cases[] = {{0, ORV264_FRAME_PBB, 2, 1}, {1, ORV264_FRAME_PBB, 2, 2}, {2, ORV264_FRAME_PBB, 2, 3},
                          {-5, ORV264_FRAME_PBB, 2, 1}, {7, ORV264_FRAME_PB, 1, 2},  {0, ORV264_FRAME_PB, 1, 1},
                          {2, ORV264_FRAME_P, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skip level " << c.skipLevel << " frame type " << std::hex << c.frameType);
        Orv264TestDecoder dec(kW, kH);
        ASSERT_EQ(dec.decode(IFrame(), ORV264_FRAME_I), ORV264DEC_OK);
        ORV264DEC_SetSkipLevel(dec.handle, c.skipLevel);
        for (int k = 0; k < 3; ++k)
            std::memset(dec.plane(k, 0), 0x11, kW * kH);
        ORV264DEC_FRAME_INFO info{};
        ASSERT_EQ(dec.decode(PbFrame(c.bCount), c.frameType, &info), ORV264DEC_OK);
        EXPECT_EQ(info.pictureCount, c.pictures);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(dec.plane(k, 0)[0], k < c.pictures ? 128 : 0x11) << "picture " << k;
        // The anchor goes last: B pictures skipped are not parsed at all.
        if (c.bCount == 2 && c.pictures < 3) {
            // The picture count doubles as the index of the first B picture left out. At level 1
            // the count is 2, so B picture 2 is the undecodable one and the call still succeeds.
            EXPECT_EQ(dec.decode(PbFrame(2, c.pictures), c.frameType, &info), ORV264DEC_OK);
        }
    }
    Orv264TestDecoder dec(kW, kH);
    ASSERT_EQ(dec.decode(IFrame(), ORV264_FRAME_I), ORV264DEC_OK);
    // No skip level is set on this decoder, and the error shows that decoding then reaches the
    // second B picture.
    EXPECT_EQ(dec.decode(PbFrame(2, 2), ORV264_FRAME_PBB), ORV264DEC_ERR_PICTURE);
}

// Each case spoils one property of a frame that otherwise decodes, and uses a fresh decoder so
// that no state carries over from an earlier failure.
TEST(Orv264Interface, PictureFailures)
{
    struct Case {
        const char* what;
        OrvPictureSpec spec;
        int32_t lengthDelta;  // added to the header's data length
    };
    OrvPictureSpec base;
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change, int32_t delta = 0) {
        // Changes apply to a copy, so they do not pile up from case to case.
        OrvPictureSpec s = base;
        change(s);
        cases.push_back({what, s, delta});
    };
    add("picture type", [](OrvPictureSpec& s) { s.type = 0x1002; });
    add("version above 7", [](OrvPictureSpec& s) { s.version = 8; });
    add("deblocking mode above 7", [](OrvPictureSpec& s) { s.deblockMode = 8; });
    add("field flag on a progressive decoder", [](OrvPictureSpec& s) { s.flags |= 0x20; });
    // With the H.264 scale, q is the header QP plus 12: -12 gives 0, -1 gives 11 and 40 gives 52.
    add("H.264 scale, header QP -12: chroma QP below 6", [](OrvPictureSpec& s) { s.qp = -12; });
    add("8x8 mode, header QP -1: q 11", [](OrvPictureSpec& s) { s.flags |= 0x08; s.qp = -1; });
    add("early scale, QP -3", [](OrvPictureSpec& s) { s.flags = 0; s.qp = -3; });
    add("early scale, QP 40", [](OrvPictureSpec& s) { s.flags = 0; s.qp = 40; });
    add("H.264 scale, q 52", [](OrvPictureSpec& s) { s.qp = 40; });
    add("length past the data", [](OrvPictureSpec&) {}, 1);
    add("negative length", [](OrvPictureSpec&) {}, -100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Orv264TestDecoder dec(kW, kH);
        auto frame = IFrame(c.spec);
        const int32_t length = int32_t(frame.size()) - 20 + c.lengthDelta;
        for (int b = 0; b < 4; ++b)
            frame[16 + size_t(b)] = uint8_t(uint32_t(length) >> (8 * b));
        EXPECT_EQ(dec.decode(frame, ORV264_FRAME_I), ORV264DEC_ERR_PICTURE);
    }
    // The same pictures with workable values decode.
    for (auto change : {+[](OrvPictureSpec& s) { s.qp = -6; }, +[](OrvPictureSpec& s) { s.flags |= 0x08; s.qp = 0; },
                        +[](OrvPictureSpec& s) { s.flags = 0; s.qp = 0; }, +[](OrvPictureSpec& s) { s.version = 7; },
                        +[](OrvPictureSpec& s) { s.qp = 39; }}) {
        // These values lie inside the limits that failed above: header QP -6 gives q 6, 0 in 8x8
        // mode gives 12, and 39 gives 51, one below the refused 52.
        OrvPictureSpec s = base;
        change(s);
        Orv264TestDecoder dec(kW, kH);
        EXPECT_EQ(dec.decode(IFrame(s), ORV264_FRAME_I), ORV264DEC_OK);
    }
    // A frame cut inside a picture header, and a B picture that runs past the data.
    Orv264TestDecoder dec(kW, kH);
    ASSERT_EQ(dec.decode(IFrame(), ORV264_FRAME_I), ORV264DEC_OK);
    auto pb = PbFrame(1);
    // The B picture's data is a single byte, so its header still claims 1 byte when none is left.
    pb.resize(pb.size() - 1);
    EXPECT_EQ(dec.decode(pb, ORV264_FRAME_PB), ORV264DEC_ERR_PICTURE);
    auto p = PbFrame(0);
    // 12 bytes end inside the 20-byte header, before its length field.
    p.resize(12);
    EXPECT_EQ(dec.decode(p, ORV264_FRAME_P), ORV264DEC_ERR_PICTURE);
}

// The second-field value is a byte offset counted from the end of the picture header. A field has
// 4 x 11 = 44 macroblocks, so the top field takes 55 bytes and the bottom one 2. Offset 55
// decodes; 0, -4, 57 (nothing left to read) and 107 fail the picture.
TEST(Orv264Interface, SecondFieldInsideThePicture)
{
    constexpr int W = 64, H = 352, fieldMbs = (W / 16) * (H / 2 / 16);
    // The bottom field of an I picture is coded as a P field (here: all skipped).
    std::vector<uint8_t> field = OrvLevel20Data(kOrvPicI, fieldMbs);
    const std::vector<uint8_t> bottom = OrvLevel20Data(kOrvPicP, fieldMbs);
    std::vector<uint8_t> both = field;
    both.insert(both.end(), bottom.begin(), bottom.end());
    for (int32_t offset : {int32_t(field.size()), 0, -4, int32_t(both.size()), int32_t(both.size()) + 50}) {
        SCOPED_TRACE(offset);
        // The third argument makes the decoder interlaced; a progressive one refuses the field
        // flag set below. 352 rows also clear the 350-row minimum.
        Orv264TestDecoder dec(W, H, 1);
        ASSERT_EQ(dec.createResult, ORV264DEC_OK);
        OrvPictureSpec s;
        s.flags |= 0x20;
        s.secondField = offset;
        std::vector<uint8_t> frame;
        OrvAppendPicture(&frame, s, both);
        ORV264DEC_FRAME_INFO info{};
        const int32_t want = offset == int32_t(field.size()) ? ORV264DEC_OK : ORV264DEC_ERR_PICTURE;
        EXPECT_EQ(dec.decode(frame, ORV264_FRAME_I, &info), want);
        if (want == ORV264DEC_OK) {
            EXPECT_EQ(info.interlaced, 1);
            // Its skipped macroblocks copy the top field.
            EXPECT_EQ(dec.plane(0, 0)[W * H - 1], 128);
        }
    }
}

// The block is written straight into the context: a 4-byte tag, a length with its low byte first,
// then the payload at offset 6. GetUserData returns the payload length, or 0 when there is no
// valid block.
TEST(Orv264Interface, UserDataBlock)
{
    Orv264TestDecoder dec(kW, kH);
    ORV264DEC_CONTEXT* ctx = dec.ctx();
    const uint8_t* data = nullptr;
    // The literal is split because a hex escape takes every hex digit that follows, so "\x00abc"
    // would be read as one escape.
    std::memcpy(ctx->watermark, "ZWMI\x03\x00" "abc", 9);
    EXPECT_EQ(ORV264DEC_GetUserData(dec.handle, &data), 0);  // user data off
    ORV264DEC_EnableUserData(dec.handle, 1);
    ASSERT_EQ(ORV264DEC_GetUserData(dec.handle, &data), 3);
    EXPECT_EQ(data, ctx->watermark + 6);
    // Only the tag changes, so the length of 3 from before still applies.
    std::memcpy(ctx->watermark, "UWMI", 4);
    EXPECT_EQ(ORV264DEC_GetUserData(dec.handle, &data), 3);
    std::memcpy(ctx->watermark, "XWMI", 4);
    EXPECT_EQ(ORV264DEC_GetUserData(dec.handle, &data), 0);
    // Longer than the macroblocks can carry: (64 x 48 / 256) x 4 - 8 = 40.
    std::memcpy(ctx->watermark, "ZWMI\x29\x00", 6);
    EXPECT_EQ(ORV264DEC_GetUserData(dec.handle, &data), 0);
    // 40 is the largest length accepted at this size; 0x29, or 41, was one too many.
    ctx->watermark[4] = 40;
    EXPECT_EQ(ORV264DEC_GetUserData(dec.handle, &data), 40);
    // A decode call starts a new block.
    ASSERT_EQ(dec.decode(IFrame(), ORV264_FRAME_I), ORV264DEC_OK);
    // User data is still enabled, so the 0 comes from the old block being gone.
    EXPECT_EQ(ORV264DEC_GetUserData(dec.handle, &data), 0);
}

}  // namespace
