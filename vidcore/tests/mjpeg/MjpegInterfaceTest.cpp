// The MJPGDEC_ interface: results, memory sizes, refusals and how the marker
// walk treats unusual but possible pictures.
#include "MjpegTestSupport.h"

#include "codecs/mjpeg/MjpegDec.h"
#include "codecs/mjpeg/MjpegState.h"
#include "os/OsMemory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mjtest;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string& name) { return ReadFile(FixturePath(name)); }

struct Segment {
    // The second marker byte alone, for example 0xDB for a quantisation table segment.
    int marker;
    size_t at;    // offset of the 0xFF
    size_t size;  // marker and segment
};

// Segments from SOI up to and including the first SOS.
std::vector<Segment> Segments(const Bytes& j)
{
    std::vector<Segment> out;
    // SOI has no length field, so it is entered by hand and the walk starts behind it.
    size_t p = 2;
    out.push_back({0xD8, 0, 2});
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        const int m = j[p + 1];
        // The length is big-endian and counts its own two bytes but not the marker. A DQT with
        // length bytes 0 and 67 therefore takes 69 bytes, and the next marker is at p + 69.
        const size_t len = size_t(j[p + 2]) << 8 | j[p + 3];
        out.push_back({m, p, len + 2});
        // Entropy-coded data follows the SOS header and has no length to step over, so the walk
        // has to end here.
        if (m == 0xDA)
            break;
        p += len + 2;
    }
    return out;
}

// Returns the first match or null. The pointer leads into segs, so it is valid only while that
// vector lives; a temporary vector lasts just to the end of the full expression.
const Segment* Find(const std::vector<Segment>& segs, int marker)
{
    for (const Segment& s : segs)
        if (s.marker == marker)
            return &s;
    return nullptr;
}

// Copies the stretches between the matching segments, so several of them can be dropped in one
// pass. Since the segment list ends at the first SOS, tables between later scans stay in place.
// Without a match the result equals the input.
Bytes Without(const Bytes& j, int marker)
{
    Bytes out;
    size_t from = 0;
    for (const Segment& s : Segments(j)) {
        if (s.marker != marker)
            continue;
        out.insert(out.end(), j.begin() + static_cast<ptrdiff_t>(from), j.begin() + static_cast<ptrdiff_t>(s.at));
        from = s.at + s.size;
    }
    out.insert(out.end(), j.begin() + static_cast<ptrdiff_t>(from), j.end());
    return out;
}

// Position j.size() is allowed and appends, which is how one test puts a second picture behind the
// first.
Bytes Insert(const Bytes& j, size_t at, const Bytes& what)
{
    Bytes out(j.begin(), j.begin() + static_cast<ptrdiff_t>(at));
    out.insert(out.end(), what.begin(), what.end());
    out.insert(out.end(), j.begin() + static_cast<ptrdiff_t>(at), j.end());
    return out;
}

// The frame header changed: another marker, another precision.
Bytes WithFrame(const Bytes& j, int marker, int precision)
{
    Bytes out = j;
    for (const Segment& s : Segments(j))
        if (s.marker >= 0xC0 && s.marker <= 0xC2) {
            // Behind the 0xFF come the marker byte, two length bytes and then the sample
            // precision, hence offsets 1 and 4. Only the header is altered; the coded data stays
            // 8-bit Huffman data.
            out[s.at + 1] = static_cast<uint8_t>(marker);
            out[s.at + 4] = static_cast<uint8_t>(precision);
        }
    return out;
}

// Exact equality, with no tolerance: both pictures come from this decoder, so a difference of 1 in
// one sample already counts.
bool SamePicture(const Picture& a, const Picture& b)
{
    return a.width == b.width && a.height == b.height && a.y == b.y && a.cb == b.cb && a.cr == b.cr;
}

// A decoder for the 64 x 48 pictures, sequential 4:2:0.
struct Even420 : Decoder {
    // EXPECT is used because a fatal gtest assertion returns from the function, which a
    // constructor does not allow.
    Even420() { EXPECT_TRUE(Open(Fixture("s420_even.jpg"))); }
};

}  // namespace

TEST(MjpegInterface, MemorySizeFollowsLayoutPaddingAndProgressiveStores)
{
    struct Case {
        // One byte per component, with the horizontal factor in the high half and the vertical
        // factor in the low half: 0x22 for luma with 0x11 twice is 4:2:0, 0x12 for luma is 4:4:0,
        // and 0x11000000 is a single grey component.
        uint32_t code;
        int w, h, progressive;
        int32_t result;
        // Every accepted size holds the same two constants. For sequential 4:2:0, a picture that
        // does not fill whole 16 x 16 units adds a padded copy: 101 x 37 becomes 112 x 48, while
        // 6400 x 6400 adds nothing. Progressive pictures add two bytes per coded sample, for 64 x
        // 48 in 4:2:0 that is 64 * 48 * 3 / 2 * 2 = 9216, and a smaller term beside it.
        uint32_t size;
    } cases[] = {
        {0x22111100, 1920, 1080, 0, MJPGDEC_OK, 14592 + 1920 * 1088 * 3 / 2 + 161024},
        {0x21111100, 1920, 1080, 0, MJPGDEC_OK, 14592 + 161024},
        {0x22111100, 101, 37, 0, MJPGDEC_OK, 14592 + 112 * 48 * 3 / 2 + 161024},
        {0x22111100, 64, 48, 1, MJPGDEC_OK, 14592 + 9216 + 128 + 161024},
        {0x11000000, 64, 48, 1, MJPGDEC_OK, 14592 + 6144 + 64 + 161024},
        {0x11111100, 64, 48, 1, MJPGDEC_OK, 14592 + 18432 + 192 + 161024},
        {0x12111100, 64, 48, 1, MJPGDEC_OK, 14592 + 12288 + 128 + 161024},
        {0x22111100, 6400, 6400, 0, MJPGDEC_OK, 14592 + 161024},
        {0x22111100, 6401, 6400, 0, MJPGDEC_ERR_UNSUPPORTED, 0},
        {0x11111100, 8, 6401, 0, MJPGDEC_ERR_UNSUPPORTED, 0},
        {0x41111100, 64, 48, 0, MJPGDEC_ERR_SIZE, 0},
        {0x22111100, 0, 48, 0, MJPGDEC_ERR_ARG, 0},
    };
    for (const Case& c : cases) {
        MJPGDEC_IMAGE_INFO info{c.code, c.code == 0x11000000 ? 1 : 3, c.progressive};
        MJPGDEC_PARAM p{};
        p.width = c.w;
        p.height = c.h;
        p.imageInfo = &info;
        EXPECT_EQ(MJPGDEC_GetMemSize(&p), c.result) << std::hex << c.code << std::dec << " " << c.w << "x" << c.h;
        // The size is compared on success only; the 0 in the refused rows is a filler.
        if (c.result == MJPGDEC_OK) {
            EXPECT_EQ(p.memSize, c.size) << std::hex << c.code << std::dec << " " << c.w << "x" << c.h;
        }
    }
    // This parameter block has no image info, so it is refused just like a null pointer.
    MJPGDEC_PARAM p{};
    EXPECT_EQ(MJPGDEC_GetMemSize(nullptr), MJPGDEC_ERR_ARG);
    EXPECT_EQ(MJPGDEC_GetMemSize(&p), MJPGDEC_ERR_ARG);
}

TEST(MjpegInterface, CreateChecksItsArgumentsAndAlignsTheHandle)
{
    MJPGDEC_IMAGE_INFO info{0x22111100, 3, 1};
    MJPGDEC_PARAM p{};
    p.width = 64;
    p.height = 48;
    p.imageInfo = &info;
    ASSERT_EQ(MJPGDEC_GetMemSize(&p), MJPGDEC_OK);
    // A non-null start value makes the check below meaningful: h can be null afterwards only if
    // Create wrote it while refusing the null parameter.
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(MJPGDEC_Create(&p, nullptr), MJPGDEC_ERR_ARG);
    EXPECT_EQ(MJPGDEC_Create(nullptr, &h), MJPGDEC_ERR_ARG);
    EXPECT_EQ(h, nullptr);
    // The arguments are complete now except for the work memory, which is still null.
    EXPECT_EQ(MJPGDEC_Create(&p, &h), MJPGDEC_ERR_POINTER);

    // An unaligned start: the handle is the next 64-byte boundary and the
    // whole picture decodes inside the reported size (ASan watches the end).
    std::vector<uint8_t> mem(p.memSize + 8);
    uint8_t* start = mem.data() + 8;
    // Steps off a 64-byte boundary if the start happens to lie on one.
    while (reinterpret_cast<uintptr_t>(start) % 64 == 0)
        ++start;
    // Trims the buffer so that it ends exactly memSize bytes after start; one byte written beyond
    // the reported size would then leave the allocation.
    mem.resize(static_cast<size_t>(start - mem.data()) + p.memSize);
    mem.shrink_to_fit();
    // shrink_to_fit may move the storage, which would leave the earlier pointer dangling, so start
    // is worked out again from the end.
    start = mem.data() + (mem.size() - p.memSize);
    p.workMemory = start;
    // p holds a pointer to info, so changing info changes what the next Create sees. Create
    // answers this layout with ERR_UNSUPPORTED, while the size query answers it with ERR_SIZE.
    info.samplingCode = 0x41111100;
    EXPECT_EQ(MJPGDEC_Create(&p, &h), MJPGDEC_ERR_UNSUPPORTED);
    EXPECT_EQ(h, nullptr);
    info.samplingCode = 0x22111100;
    ASSERT_EQ(MJPGDEC_Create(&p, &h), MJPGDEC_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 64, 0u);
    // Aligning may skip at most 63 bytes, and the reported size must already include them.
    EXPECT_LT(reinterpret_cast<uint8_t*>(h) - start, 64);

    const Bytes jpeg = Fixture("prog420_even.jpg");
    std::vector<uint8_t> planes(64 * 48 * 3 / 2);
    MJPGDEC_FRAME f{};
    // The buffer holds luma, then Cr, then Cb. Luma takes 3072 bytes and each chroma plane 32 * 24
    // = 768, so Cr starts at 3072 and Cb at 3840.
    f.planeY = planes.data();
    f.planeCr = planes.data() + 64 * 48;
    f.planeCb = planes.data() + 64 * 48 * 5 / 4;
    f.bitstream = jpeg.data();
    f.bitstreamLen = static_cast<int32_t>(jpeg.size());
    EXPECT_EQ(MJPGDEC_Decode(h, &f), MJPGDEC_OK);
}

TEST(MjpegInterface, DecodeAndUserDataRefuseMissingArguments)
{
    Even420 dec;
    const Bytes jpeg = Fixture("s420_even.jpg");
    uint8_t plane[64 * 48 * 3 / 2];
    MJPGDEC_FRAME good{};
    good.planeY = plane;
    good.planeCr = plane + 64 * 48;
    good.planeCb = plane + 64 * 48 * 5 / 4;
    good.bitstream = jpeg.data();
    good.bitstreamLen = static_cast<int32_t>(jpeg.size());

    struct Case {
        const char* what;
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // its own way of spoiling the frame.
        void (*change)(MJPGDEC_FRAME&);
        int32_t result;
    } cases[] = {
        {"empty", [](MJPGDEC_FRAME& f) { f.bitstreamLen = 0; }, MJPGDEC_ERR_ARG},
        {"negative", [](MJPGDEC_FRAME& f) { f.bitstreamLen = -5; }, MJPGDEC_ERR_ARG},
        {"no data", [](MJPGDEC_FRAME& f) { f.bitstream = nullptr; }, MJPGDEC_ERR_POINTER},
        {"no luma", [](MJPGDEC_FRAME& f) { f.planeY = nullptr; }, MJPGDEC_ERR_POINTER},
        {"no Cb", [](MJPGDEC_FRAME& f) { f.planeCb = nullptr; }, MJPGDEC_ERR_POINTER},
        {"no Cr", [](MJPGDEC_FRAME& f) { f.planeCr = nullptr; }, MJPGDEC_ERR_POINTER},
    };
    for (const Case& c : cases) {
        // Starts from an intact copy, so exactly one field is wrong and the result can be traced
        // to it.
        MJPGDEC_FRAME f = good;
        c.change(f);
        EXPECT_EQ(MJPGDEC_Decode(dec.Handle(), &f), c.result) << c.what;
    }
    EXPECT_EQ(MJPGDEC_Decode(nullptr, &good), MJPGDEC_ERR_ARG);
    EXPECT_EQ(MJPGDEC_Decode(dec.Handle(), nullptr), MJPGDEC_ERR_ARG);
    // Comes after all the refusals on purpose: the same handle must still decode. The picture size
    // is returned through the frame structure.
    EXPECT_EQ(MJPGDEC_Decode(dec.Handle(), &good), MJPGDEC_OK);
    EXPECT_EQ(good.outWidth, 64);
    EXPECT_EQ(good.outHeight, 48);

    const uint8_t* block = nullptr;
    EXPECT_EQ(MJPGDEC_EnableUserData(nullptr, 1), MJPGDEC_ERR_ARG);
    EXPECT_EQ(MJPGDEC_GetUserData(nullptr, &block), MJPGDEC_ERR_ARG);
    EXPECT_EQ(MJPGDEC_GetUserData(dec.Handle(), nullptr), MJPGDEC_ERR_ARG);
}

TEST(MjpegInterface, ParseHeaderReportsSizeLayoutOrTheFailure)
{
    const Bytes s420 = Fixture("s420_even.jpg");
    // The Huffman-coded picture relabelled with the marker for arithmetic coding. It is used both
    // whole and cut off directly behind that header.
    const Bytes sof9 = WithFrame(s420, 0xC9, 8);
    struct Case {
        const char* what;
        Bytes data;
        int32_t result;
        // The size is expected for failing rows too. When a frame header was read but its
        // precision or layout is refused, 64 x 48 is still reported; when no usable frame header
        // was found, both stay 0.
        int w, h;
        uint32_t code;
        int nf, progressive;
    } cases[] = {
        {"4:2:0", s420, MJPGDEC_OK, 64, 48, 0x22111100, 3, 0},
        {"odd 4:4:0", Fixture("s440_odd.jpg"), MJPGDEC_OK, 101, 37, 0x12111100, 3, 0},
        {"grey progressive", Fixture("proggray_even.jpg"), MJPGDEC_OK, 64, 48, 0x11000000, 1, 1},
        {"doubled factors", Fixture("dbl444_even.jpg"), MJPGDEC_OK, 64, 48, 0x11111100, 3, 0},
        {"mixed", Fixture("mixb_odd.jpg"), MJPGDEC_OK, 101, 37, 0x22211200, 3, 0},
        {"12-bit SOF1", WithFrame(s420, 0xC1, 12), MJPGDEC_ERR_CORRUPT, 64, 48, 0, 0, 0},
        {"SOF9 is skipped", sof9, MJPGDEC_ERR_CORRUPT, 0, 0, 0, 0, 0},
        {"SOF9 alone", Bytes(sof9.begin(), sof9.begin() + static_cast<ptrdiff_t>(Find(Segments(sof9), 0xC9)->at +
                                                                                   Find(Segments(sof9), 0xC9)->size)),
         MJPGDEC_ERR_CORRUPT, 0, 0, 0, 0, 0},
        {"lossless", Fixture("refuse_lossless.jpg"), MJPGDEC_ERR_UNSUPPORTED, 0, 0, 0, 0, 0},
        {"4:1:1", Fixture("refuse_411.jpg"), MJPGDEC_ERR_CORRUPT, 64, 48, 0, 0, 0},
        {"cut inside a segment", Bytes(s420.begin(), s420.begin() + 10), MJPGDEC_ERR_CORRUPT, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Fresh zeroed structures per row, so a size left over from the row before cannot satisfy
        // the checks.
        MJPGDEC_IMAGE_INFO info{};
        MJPGDEC_HEADER_PARAM hp{};
        hp.imageInfo = &info;
        EXPECT_EQ(MJPGDEC_ParseHeader(c.data.data(), static_cast<int32_t>(c.data.size()), &hp), c.result) << c.what;
        EXPECT_EQ(hp.width, c.w) << c.what;
        EXPECT_EQ(hp.height, c.h) << c.what;
        // Layout, component count and progressive flag are only compared after success.
        if (c.result == MJPGDEC_OK) {
            EXPECT_EQ(info.samplingCode, c.code) << c.what;
            EXPECT_EQ(info.componentCount, c.nf) << c.what;
            EXPECT_EQ(info.progressive, c.progressive) << c.what;
        }
    }
    MJPGDEC_IMAGE_INFO info{};
    MJPGDEC_HEADER_PARAM hp{};
    // hp has no image info yet. It is set right after this call so that each later call has just
    // one bad argument.
    EXPECT_EQ(MJPGDEC_ParseHeader(s420.data(), 100, &hp), MJPGDEC_ERR_ARG);
    hp.imageInfo = &info;
    EXPECT_EQ(MJPGDEC_ParseHeader(s420.data(), 100, nullptr), MJPGDEC_ERR_ARG);
    EXPECT_EQ(MJPGDEC_ParseHeader(s420.data(), 0, &hp), MJPGDEC_ERR_ARG);
    EXPECT_EQ(MJPGDEC_ParseHeader(nullptr, 100, &hp), MJPGDEC_ERR_POINTER);
}

TEST(MjpegInterface, UnsupportedPicturesAreRefused)
{
    const Bytes s420 = Fixture("s420_even.jpg");
    // An Adobe segment (version 100, no flags) with a colour transform.
    auto adobe = [&](uint8_t transform) {
        // The length 14 covers itself, the five letters, the two version bytes, four flag bytes
        // and the transform. Offset 2 puts the segment directly behind SOI.
        return Insert(s420, 2, {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
    };
    struct Case {
        const char* what;
        Bytes data;
        // Decode may answer differently from ParseHeader for the same bytes: 12-bit SOF1, SOF9 and
        // 4:1:1 are ERR_CORRUPT there and ERR_UNSUPPORTED here.
        int32_t result;
    } cases[] = {
        {"12-bit SOF1", WithFrame(s420, 0xC1, 12), MJPGDEC_ERR_UNSUPPORTED},
        {"SOF9 of the same picture", WithFrame(s420, 0xC9, 8), MJPGDEC_ERR_UNSUPPORTED},
        {"arithmetic coding", Fixture("refuse_arith.jpg"), MJPGDEC_ERR_UNSUPPORTED},
        {"lossless", Fixture("refuse_lossless.jpg"), MJPGDEC_ERR_UNSUPPORTED},
        {"4:1:1", Fixture("refuse_411.jpg"), MJPGDEC_ERR_UNSUPPORTED},
        {"RGB with an Adobe segment", Fixture("refuse_rgb.jpg"), MJPGDEC_ERR_UNSUPPORTED},
        {"Adobe YCCK", adobe(2), MJPGDEC_ERR_UNSUPPORTED},
        {"Adobe RGB", adobe(0), MJPGDEC_ERR_UNSUPPORTED},
        {"Adobe YCbCr", adobe(1), MJPGDEC_OK},
        {"another size", Fixture("s420_odd.jpg"), MJPGDEC_ERR_SIZE},
        {"progressive in a sequential instance", Fixture("prog420_even.jpg"), MJPGDEC_ERR_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        Even420 dec;
        // No picture is asked for; only the result code matters in this test.
        EXPECT_EQ(dec.Decode(c.data, nullptr), c.result) << c.what;
        // A refused picture leaves the instance usable.
        EXPECT_EQ(dec.Decode(s420, nullptr), MJPGDEC_OK) << c.what;
    }
}

TEST(MjpegInterface, TheInputIsNeverChangedAndDecodesAlikeTwice)
{
    for (const char* name : {"s420_even.jpg", "rst422_odd.jpg", "prog444_odd.jpg", "ffm420_odd.jpg"}) {
        const Bytes jpeg = Fixture(name);
        // In entropy-coded data a 0xFF byte is followed by a stuffed 0 that the decoder has to
        // drop. Doing that in place would alter the caller's buffer, so a fixture without such a
        // pair would prove nothing here.
        bool stuffed = false;
        for (size_t i = 0; i + 1 < jpeg.size(); ++i)
            stuffed = stuffed || (jpeg[i] == 0xFF && jpeg[i + 1] == 0);
        ASSERT_TRUE(stuffed) << name << " has no stuffed byte to remove";
        Decoder dec;
        ASSERT_TRUE(dec.Open(jpeg));
        const Bytes copy = jpeg;
        Picture first, second;
        ASSERT_EQ(dec.Decode(jpeg, &first), MJPGDEC_OK) << name;
        EXPECT_EQ(jpeg, copy) << name;
        // The same instance is used again, so this also shows that the first decode leaves nothing
        // behind that alters the second.
        ASSERT_EQ(dec.Decode(jpeg, &second), MJPGDEC_OK) << name;
        EXPECT_TRUE(SamePicture(first, second)) << name;
    }
}

TEST(MjpegInterface, PicturesWithoutHuffmanTablesUseTheTypicalTables)
{
    // The tables cjpeg writes by default are those of T.81 Annex K: compare
    // them byte for byte with what a new instance holds.
    const Bytes s420 = Fixture("s420_even.jpg");
    {
        Even420 dec;
        // The handle points directly at the State. Decode has not been called on this instance, so
        // its slots hold what it was set up with.
        const auto& st = *static_cast<const mjpeg::State*>(dec.Handle());
        int tables = 0;
        for (const Segment& s : Segments(s420)) {
            if (s.marker != 0xC4)
                continue;
            // Skips the marker and the length. One DHT segment may hold several tables, hence the
            // inner loop.
            size_t p = s.at + 4;
            while (p < s.at + s.size) {
                // The high half of the first byte is the table class, 0 for DC and 1 for AC; the
                // low half is the slot number.
                const int tc = s420[p] >> 4, th = s420[p] & 15;
                const mjpeg::HuffSlot& slot = tc ? st.ac[th] : st.dc[th];
                int n = 0;
                for (int i = 0; i < 16; ++i) {
                    EXPECT_EQ(slot.counts[i], s420[p + 1 + i]) << tc << th << " count " << i;
                    // The 16 counts give the number of codes of each length, so their sum is the
                    // number of symbol bytes that follow.
                    n += s420[p + 1 + i];
                }
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(slot.symbols[i], s420[p + 17 + i]) << tc << th << " symbol " << i;
                EXPECT_EQ(slot.valid, 1);
                // One class byte, 16 counts and n symbols: a table with 12 symbols takes 29 bytes.
                p += 17 + n;
                ++tables;
            }
        }
        // Two DC and two AC tables. Without this check a fixture without DHT segments would pass
        // with nothing compared.
        EXPECT_EQ(tables, 4);
    }
    for (const char* name : {"s420_even.jpg", "ffm420_odd.jpg", "ffm422_even.jpg", "stream_2.jpg"}) {
        const Bytes jpeg = Fixture(name);
        const Bytes bare = Without(jpeg, 0xC4);
        // Makes sure tables really were removed; otherwise both decoders would read the same
        // bytes.
        ASSERT_LT(bare.size(), jpeg.size()) << name;
        Decoder a, b;
        ASSERT_TRUE(a.Open(jpeg));
        // A separate instance that is only ever given the stripped picture, so tables from the
        // full one cannot help it.
        ASSERT_TRUE(b.Open(bare));
        Picture withTables, without;
        ASSERT_EQ(a.Decode(jpeg, &withTables), MJPGDEC_OK) << name;
        ASSERT_EQ(b.Decode(bare, &without), MJPGDEC_OK) << name;
        EXPECT_TRUE(SamePicture(withTables, without)) << name;
    }
}

TEST(MjpegInterface, UnusualSegmentsAreHandledAsTheMarkerWalkSays)
{
    const Bytes s420 = Fixture("s420_even.jpg");
    const auto segs = Segments(s420);
    // Both references point into segs, so segs has to stay alive and unchanged for the rest of the
    // test.
    const Segment& dqt = *Find(segs, 0xDB);
    const Segment& sof = *Find(segs, 0xC0);
    Picture reference;
    {
        Even420 dec;
        ASSERT_EQ(dec.Decode(s420, &reference), MJPGDEC_OK);
    }

    // Ten stray bytes behind the quantisation tables are not read as a table.
    Bytes stray = Insert(s420, dqt.at + dqt.size, Bytes(10, 0));
    // Raising the length by ten makes the zeros part of the DQT segment instead of bytes between
    // segments. Ten is too few for an 8-bit table, which needs 65 bytes with its id. The insertion
    // lies behind dqt.at, so that offset still holds.
    const size_t len = (size_t(stray[dqt.at + 2]) << 8 | stray[dqt.at + 3]) + 10;
    stray[dqt.at + 2] = static_cast<uint8_t>(len >> 8);
    stray[dqt.at + 3] = static_cast<uint8_t>(len);
    // Restart markers out of sequence still count as restarts.
    const Bytes rst = Fixture("rst420_even.jpg");
    Bytes renumbered = rst;
    // Starting at the scan leaves the tables and headers before it untouched.
    const size_t scan = Find(Segments(rst), 0xDA)->at;
    int rsts = 0;
    for (size_t i = scan; i + 1 < renumbered.size(); ++i)
        if (renumbered[i] == 0xFF && renumbered[i + 1] >= 0xD0 && renumbered[i + 1] <= 0xD7) {
            // Produces 5, 0, 3, 6, 1 and so on in place of 0, 1, 2, 3, 4. The new number never
            // equals the regular one, because rsts * 3 + 5 and rsts always differ by an odd
            // amount.
            renumbered[i + 1] = static_cast<uint8_t>(0xD0 + (rsts * 3 + 5) % 8);
            ++rsts;
        }
    // The order of restarts only means something with at least two of them.
    ASSERT_GT(rsts, 1);
    Picture rstReference;
    {
        Even420 dec;
        ASSERT_EQ(dec.Decode(rst, &rstReference), MJPGDEC_OK);
    }

    struct Case {
        const char* what;
        Bytes data;
        int32_t result;
        // Null means that only the result code is checked, even where that code is MJPGDEC_OK.
        const Picture* expect;
    } cases[] = {
        {"APP14 of another maker before DQT", Insert(s420, dqt.at, {0xFF, 0xEE, 0, 8, 'X', 'y', 'z', 'z', 'y', 0}),
         MJPGDEC_OK, &reference},
        {"COM with marker-like text", Insert(s420, dqt.at, {0xFF, 0xFE, 0, 6, 0xFF, 0xD9, 0xFF, 0xC4}), MJPGDEC_OK,
         &reference},
        {"fill bytes before a marker", Insert(s420, dqt.at, {0xFF, 0xFF, 0xFF}), MJPGDEC_OK, &reference},
        {"stray bytes in DQT", stray, MJPGDEC_OK, &reference},
        {"two pictures in one buffer", Insert(s420, s420.size(), Fixture("ffm420_even.jpg")), MJPGDEC_OK, &reference},
        {"restarts renumbered", renumbered, MJPGDEC_OK, &rstReference},
        {"APP1 of length 4", Insert(s420, 2, {0xFF, 0xE1, 0, 4, 0, 0}), MJPGDEC_ERR_CORRUPT, nullptr},
        {"APP2 running past the end", Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0x40, 0, 1, 2, 3}, MJPGDEC_ERR_CORRUPT, nullptr},
        {"DQT with 16-bit precision", Insert(s420, dqt.at, {0xFF, 0xDB, 0, 67, 0x10}), MJPGDEC_ERR_CORRUPT, nullptr},
        {"DHT with too many codes", Insert(s420, dqt.at, Bytes{0xFF, 0xC4, 0, 19, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                 0, 0, 0, 0, 0, 0, 9}),
         MJPGDEC_ERR_CORRUPT, nullptr},
        {"frame header without a scan", [&] {
             // Keeps everything up to and including the frame header and then adds EOI. This
             // counts as a finished picture, while the next row, the same bytes without EOI, is
             // corrupt.
             Bytes b(s420.begin(), s420.begin() + static_cast<ptrdiff_t>(sof.at + sof.size));
             b.push_back(0xFF);
             b.push_back(0xD9);
             return b;
         }(),
         MJPGDEC_OK, nullptr},
        {"frame header and then nothing",
         Bytes(s420.begin(), s420.begin() + static_cast<ptrdiff_t>(sof.at + sof.size)), MJPGDEC_ERR_CORRUPT, nullptr},
        {"cut in the middle of the scan", Bytes(s420.begin(), s420.begin() + static_cast<ptrdiff_t>(s420.size() / 2)),
         MJPGDEC_ERR_CORRUPT, nullptr},
        {"no frame header", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, MJPGDEC_ERR_CORRUPT, nullptr},
    };
    for (const Case& c : cases) {
        // A new instance per row, so tables or partial state from a broken stream cannot affect
        // the next one.
        Even420 dec;
        Picture out;
        EXPECT_EQ(dec.Decode(c.data, &out), c.result) << c.what;
        if (c.expect) {
            EXPECT_TRUE(SamePicture(out, *c.expect)) << c.what;
        }
    }
}

TEST(MjpegInterface, WithoutQuantisationTablesAFreshInstanceGivesMidGrey)
{
    const Bytes bare = Without(Fixture("s444_odd.jpg"), 0xDB);
    Decoder dec;
    ASSERT_TRUE(dec.Open(bare));
    Picture out;
    ASSERT_EQ(dec.Decode(bare, &out), MJPGDEC_OK);
    // The fixture is coded as 101 x 37, the size ParseHeader reports for odd pictures; the decoded
    // picture is brought down to even sides.
    EXPECT_EQ(out.width, 100);
    EXPECT_EQ(out.height, 36);
    // Every sample must be 128, so the picture's own coefficients have no effect and only the
    // level shift, 1024 / 8, is left.
    for (const std::vector<uint8_t>* p : {&out.y, &out.cb, &out.cr})
        for (uint8_t v : *p)
            ASSERT_EQ(v, 128);
}

TEST(MjpegInterface, AnUnfinishedProgressivePictureDoesNotShowInTheNext)
{
    const Bytes prog = Fixture("progapprox_odd.jpg");
    // Both instances are opened alike; they differ only in the cut picture that one of them sees
    // first.
    Decoder fresh, reused;
    ASSERT_TRUE(fresh.Open(prog));
    ASSERT_TRUE(reused.Open(prog));
    Picture expect, got;
    ASSERT_EQ(fresh.Decode(prog, &expect), MJPGDEC_OK);
    // Cut after a few scans: coefficients stay behind in the stores.
    const Bytes cut(prog.begin(), prog.begin() + static_cast<ptrdiff_t>(prog.size() * 2 / 3));
    // The result is ignored on purpose, since the test is about the state this call leaves in the
    // instance.
    reused.Decode(cut, nullptr);
    ASSERT_EQ(reused.Decode(prog, &got), MJPGDEC_OK);
    // Progressive scans add to coefficients stored earlier, so leftovers from the cut picture
    // would make this exact comparison fail.
    EXPECT_TRUE(SamePicture(expect, got));
}
