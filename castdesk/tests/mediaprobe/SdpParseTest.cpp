// SDP parsing and SPS analysis on texts from ffmpeg's RTP muxer and GStreamer's payloader,
// and on hand-written parameter sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BitReader.h"
#include "MediaProbe.h"
#include "ProbeFixtures.h"

using namespace probetest;

namespace {

SDP_MEDIA_SET Parse(const std::string& text) {
    SDP_MEDIA_SET set;
    // Zeroed first, so a field the parser does not set reads as 0; the checks for an absent codec
    // or configuration rely on this.
    memset(&set, 0, sizeof set);
    Sdp_Parse(text.data(), int(text.size()), &set);
    return set;
}

std::string ReadText(const std::string& path) {
    const Bytes b = ReadAll(path);
    return std::string(b.begin(), b.end());
}

// Collects six bits per character and emits a byte whenever eight are ready: "Zw==" gives 12 bits,
// so one byte 0x67, and the four left over are dropped. Padding is outside the alphabet and ends
// the loop. Old bits shifting out of acc do no harm, because only the low ones are used.
Bytes Base64(const std::string& in) {
    static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const size_t v = abc.find(c);
        if (v == std::string::npos) break;
        acc = acc << 6 | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return out;
}

std::string ToBase64(const Bytes& in) {
    static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        for (int k = 18; k >= 0; k -= 6) out.push_back(abc[(v >> k) & 63]);
    }
    // One or two bytes can remain after the whole groups of three. They are shifted to the top of
    // a 24-bit group and padded to four characters, so 0x67 becomes "Zw==". With nothing left
    // over, neither branch runs.
    if (i + 1 == in.size()) {
        const uint32_t v = uint32_t(in[i]) << 16;
        out += std::string{abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
        out += std::string{abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
    }
    return out;
}

// The parameter sets of an fmtp line, from the text itself.
std::vector<Bytes> SpropSets(const std::string& sdp) {
    const size_t at = sdp.find("sprop-parameter-sets=");
    // 21 is the length of "sprop-parameter-sets=", which the text has to contain. The value then
    // ends at the next ';' or line end.
    std::string v = sdp.substr(at + 21);
    v = v.substr(0, v.find_first_of(";\r\n"));
    std::vector<Bytes> sets;
    size_t s = 0;
    while (s <= v.size()) {
        const size_t c = v.find(',', s);
        sets.push_back(Base64(v.substr(s, c == std::string::npos ? std::string::npos : c - s)));
        if (c == std::string::npos) break;
        s = c + 1;
    }
    return sets;
}

void ExpectH264Media(const SDP_MEDIA& m, const std::string& sdp, uint32_t width, uint32_t height) {
    EXPECT_EQ(m.mediaKind, 1u);
    EXPECT_EQ(m.codec, 0x100u);
    EXPECT_EQ(m.payloadType, 96u);
    EXPECT_EQ(m.clockRate, 90000u);
    const std::vector<Bytes> sets = SpropSets(sdp);
    // The indexing below needs exactly two sets, the SPS first and the PPS second. A failed ASSERT
    // leaves only this helper; the calling test carries on.
    ASSERT_EQ(sets.size(), 2u);
    Bytes config;
    // The expected configuration is each set behind a four-byte start code, in the order of the
    // text. That is why spsLength and ppsLength are each four more than the decoded set.
    for (const Bytes& s : sets) {
        config.insert(config.end(), {0, 0, 0, 1});
        config.insert(config.end(), s.begin(), s.end());
    }
    // Must stop on a mismatch, since the memcmp below reads config.size() bytes from both sides.
    ASSERT_EQ(m.configLength, config.size());
    EXPECT_EQ(memcmp(m.config, config.data(), config.size()), 0);
    EXPECT_EQ(m.spsLength, sets[0].size() + 4);
    EXPECT_EQ(m.ppsLength, sets[1].size() + 4);
    EXPECT_EQ(m.width, width);
    EXPECT_EQ(m.height, height);
}

// The coded size FFmpeg reads, without cropping: whole macroblocks.
void SizeFromFfmpeg(uint32_t* w, uint32_t* h) {
    // Each dimension is rounded up to a multiple of 16, so 1080 becomes 1088, because the SPS
    // analysis under test ignores cropping. A field reported as missing is -1 and rounds to 0,
    // which then fails the comparison.
    const FfprobeReading ff = ReadWithFfmpeg(Fixture("sdp_size.h264"));
    *w = uint32_t((ff.Number("streams_stream_0_width") + 15) / 16 * 16);
    *h = uint32_t((ff.Number("streams_stream_0_height") + 15) / 16 * 16);
}

TEST(SdpFromPeers, FfmpegH264AndPcma) {
    const std::string sdp = ReadText(Fixture("ffmpeg_h264_pcma.sdp"));
    // SpropSets depends on this key, so a text without it stops the test here.
    ASSERT_NE(sdp.find("sprop-parameter-sets="), std::string::npos);
    const SDP_MEDIA_SET set = Parse(sdp);
    ASSERT_EQ(set.mediaCount, 2u);
    uint32_t w, h;
    SizeFromFfmpeg(&w, &h);
    ExpectH264Media(set.media[0], sdp, w, h);
    EXPECT_EQ(set.media[1].mediaKind, 0u);
    EXPECT_EQ(set.media[1].codec, 0x7111u);
    EXPECT_EQ(set.media[1].payloadType, 8u);
    EXPECT_EQ(set.media[1].clockRate, 8000u);
}

TEST(SdpFromPeers, FfmpegMpeg4Config) {
    const std::string sdp = ReadText(Fixture("ffmpeg_mpeg4.sdp"));
    const SDP_MEDIA_SET set = Parse(sdp);
    ASSERT_EQ(set.mediaCount, 1u);
    EXPECT_EQ(set.media[0].codec, 3u);
    std::string hex = sdp.substr(sdp.find("config=") + 7);
    hex = hex.substr(0, hex.find_first_of(";\r\n"));
    // Two hex digits make one byte. The length is asserted first so that the loop indexes only
    // bytes the parser reported.
    ASSERT_EQ(set.media[0].configLength, hex.size() / 2);
    for (size_t i = 0; i < hex.size() / 2; ++i)
        EXPECT_EQ(set.media[0].config[i], uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16)));
}

TEST(SdpFromPeers, GstreamerH264) {
    const std::string sdp = ReadText(Fixture("gst_h264.sdp"));
    const SDP_MEDIA_SET set = Parse(sdp);
    ASSERT_EQ(set.mediaCount, 1u);
    uint32_t w, h;
    SizeFromFfmpeg(&w, &h);  // the same picture size from both encoders
    ExpectH264Media(set.media[0], sdp, w, h);
}

// ---- hand-written sequence parameter sets ----
struct SpsWriter {
    Bytes rbsp = Bytes(512, 0);
    mediaprobe::BitReader bw;
    SpsWriter() { bw.Init(rbsp.data(), 0, rbsp.size() * 8); }
    void U(uint32_t v, int n) { bw.WriteBits(v, n); }
    // Unsigned Exp-Golomb: v + 1 in binary, preceded by one zero fewer than it has digits. For v =
    // 5 the code is 110 and the output 00110. The arithmetic is 64-bit so that 0xFFFFFFFF becomes
    // 2^32 with 32 leading zeros instead of wrapping to 0.
    void Ue(uint64_t v) {
        const uint64_t code = v + 1;
        int bits = 0;
        while ((code >> bits) > 1) ++bits;
        for (int i = 0; i < bits; ++i) bw.WriteBit(0);
        for (int i = bits; i >= 0; --i) bw.WriteBit(uint32_t(code >> i) & 1);
    }
    // The NAL unit: the RBSP cut at the written bits, escaped when asked.
    Bytes Nal(bool escape) const {
        // Rounds up to whole bytes, so 103 written bits give 13 bytes; the unused low bits of the
        // last one stay zero.
        Bytes raw(rbsp.begin(), rbsp.begin() + long((bw.index + 7) / 8));
        if (!escape) return raw;
        Bytes out;
        int zeros = 0;
        for (uint8_t b : raw) {
            // After two zero bytes, a byte of 0 to 3 could be taken for part of a start code, so a
            // 3 goes in front: 00 00 02 becomes 00 00 03 02. The count restarts at the inserted
            // byte, and b itself is counted afterwards.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }
};

// Writes the fields in bitstream order, so moving one shifts the meaning of all that follow. Sizes
// are stored minus one and must be at least 1. A height unit is 16 lines when frameMbs is true and
// 32 otherwise: 18 units without it are 576 lines. Pass high only with a profile that carries the
// extra chroma and scaling fields, such as 100.
Bytes MakeSps(uint32_t profile, uint32_t level, uint32_t spsId, uint32_t widthMbs, uint32_t heightUnits, bool frameMbs,
              bool escape, bool high = false) {
    SpsWriter w;
    w.U(0x67, 8);
    w.U(profile, 8);
    w.U(0, 8);
    w.U(level, 8);
    w.Ue(spsId);
    if (high) {
        w.Ue(1);       // 4:2:0
        w.Ue(0);
        w.Ue(0);
        w.U(0, 1);
        w.U(1, 1);     // scaling matrices present
        for (int i = 0; i < 8; ++i) {
            // Only lists 0 and 6 are present, one of 16 entries and one of 64, so a reader has to
            // handle both lengths and step over the absent ones.
            w.U(i == 0 || i == 6, 1);
            if (i == 0 || i == 6) {
                // Signed codes map odd values to positives: 5 stands for +3. The remaining 15 or
                // 63 deltas are 0, one bit each, and all have to be consumed before the size
                // fields line up.
                w.Ue(2 * 3 - 1);  // se(+3)
                for (int j = 1; j < (i < 6 ? 16 : 64); ++j) w.Ue(0);
            }
        }
    }
    w.Ue(0);  // log2_max_frame_num_minus4
    w.Ue(0);  // pic_order_cnt_type
    w.Ue(0);
    w.Ue(1);
    w.U(0, 1);
    w.Ue(widthMbs - 1);
    w.Ue(heightUnits - 1);
    w.U(frameMbs, 1);
    // This flag exists only when the stream is not restricted to frame macroblocks; writing it
    // always would shift the bits after it.
    if (!frameMbs) w.U(0, 1);
    w.U(1, 1);
    w.U(0, 1);
    w.U(0, 1);
    w.U(1, 1);  // stop bit
    return w.Nal(escape);
}

TEST(SpsAnalysis, SizesWithoutCropping) {
    struct Case {
        const char* what;
        Bytes sps;
        uint32_t width, height;
    } const cases[] = {
        {"1080 lines report 1088", MakeSps(66, 40, 0, 120, 68, true, true), 1920, 1088},
        {"interlaced 576 lines", MakeSps(77, 30, 0, 45, 18, false, true), 720, 576},
        {"high profile with scaling lists", MakeSps(100, 40, 0, 80, 45, true, true, true), 1280, 720},
        {"emulation prevention before the size", MakeSps(66, 0, 63, 22, 18, true, true), 352, 288},
        {"the same set unescaped", MakeSps(66, 0, 63, 22, 18, true, false), 352, 288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at 1, a value no case expects, so an analysis that leaves the outputs alone
        // fails.
        uint32_t w = 1, h = 1;
        Sdp_AnalyzeSps(c.sps.data(), int(c.sps.size()), &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    // Level 0 follows the zero byte after the profile, and set id 63 starts with six zero bits, so
    // its first byte is 02. The run 00 00 02 needs exactly one inserted byte, and it comes before
    // the size fields.
    const Bytes escaped = MakeSps(66, 0, 63, 22, 18, true, true);
    const Bytes plain = MakeSps(66, 0, 63, 22, 18, true, false);
    EXPECT_EQ(escaped.size(), plain.size() + 1) << "the escaped set holds an emulation-prevention byte";
}

TEST(SpsAnalysis, HugeCountsFromTheNetwork) {
    // pic_order_cnt_type 1 announcing 2^32 - 2 cycle entries, and the data ends there:
    // every later field reads as zero, so width 16 and height 2 x 16.
    SpsWriter w;
    w.U(0x67, 8);
    w.U(66, 8);
    w.U(0, 8);
    w.U(30, 8);
    w.Ue(0);
    w.Ue(0);
    w.Ue(1);
    w.U(0, 1);
    w.Ue(0);
    w.Ue(0);
    // The code is 31 zeros followed by 32 ones, bringing the set to 103 bits, or 13 bytes.
    w.Ue(0xFFFFFFFEull);
    const Bytes nal = w.Nal(false);
    uint32_t width = 0, height = 0;
    Sdp_AnalyzeSps(nal.data(), int(nal.size()), &width, &height);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 32u);

    // The same count with data behind it: the entries take what is there and the rest
    // reads as zero, the same size. Through an SDP text as it comes from the network.
    SpsWriter more = w;
    // The copied writer still points at w's buffer. Without this the new bits would land there,
    // and Nal would cut them from an untouched copy.
    more.bw.base = more.rbsp.data();
    // Every 1 bit is a complete code for 0, so this supplies 1600 entries, far fewer than
    // announced. Together with the 103 bits before them they fit the 512-byte buffer.
    for (int i = 0; i < 200; ++i) more.U(0xFF, 8);
    const Bytes longNal = more.Nal(false);
    Sdp_AnalyzeSps(longNal.data(), int(longNal.size()), &width, &height);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 32u);
    const SDP_MEDIA_SET set = Parse("m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                    "a=fmtp:96 sprop-parameter-sets=" + ToBase64(longNal) + "\r\n");
    EXPECT_EQ(set.media[0].width, 16u);
    EXPECT_EQ(set.media[0].height, 32u);
    EXPECT_EQ(set.media[0].spsLength, longNal.size() + 4);

    // A width code of 32 leading zeros is no picture's: 0.
    SpsWriter big;
    big.U(0x67, 8);
    big.U(66, 8);
    big.U(0, 8);
    big.U(30, 8);
    big.Ue(0);
    big.Ue(0);
    big.Ue(2);
    big.Ue(1);
    big.U(0, 1);
    // One more than the largest value whose code has 31 leading zeros. The outputs still hold 16
    // and 32 from the calls above, so the zeros expected below show that they were really
    // overwritten.
    big.Ue(0xFFFFFFFFull);
    big.Ue(10);
    big.U(1, 1);
    const Bytes bigNal = big.Nal(false);
    Sdp_AnalyzeSps(bigNal.data(), int(bigNal.size()), &width, &height);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
}

// fmtpFirst swaps the two attribute lines and name changes the codec spelling, so one helper
// covers both the accepted form and the refused ones.
std::string H264Sdp(const std::string& sprop, bool fmtpFirst = false, const char* name = "H264") {
    std::string m = "v=0\r\nm=video 0 RTP/AVP 96\r\n";
    const std::string rtpmap = std::string("a=rtpmap:96 ") + name + "/90000\r\n";
    const std::string fmtp = "a=fmtp:96 packetization-mode=1; sprop-parameter-sets=" + sprop + "\r\n";
    return m + (fmtpFirst ? fmtp + rtpmap : rtpmap + fmtp);
}

TEST(SdpRules, Quirks) {
    const Bytes sps = MakeSps(66, 30, 0, 20, 15, true, true);
    const Bytes pps = {0x68, 0xCE, 0x38, 0x80};
    const std::string sprop = ToBase64(sps) + "," + ToBase64(pps);

    const SDP_MEDIA_SET good = Parse(H264Sdp(sprop));
    ASSERT_EQ(good.mediaCount, 1u);
    // The 8 is two start codes of four bytes, one before each set.
    EXPECT_EQ(good.media[0].configLength, sps.size() + pps.size() + 8);
    EXPECT_EQ(good.media[0].width, 320u);
    EXPECT_EQ(good.media[0].height, 240u);

    const SDP_MEDIA_SET early = Parse(H264Sdp(sprop, true));
    EXPECT_EQ(early.media[0].codec, 0x100u);
    EXPECT_EQ(early.media[0].configLength, 0u) << "fmtp before its rtpmap";

    // The codec name is matched with its case: "h264" leaves the codec at 0 and its fmtp unused,
    // though the clock rate is still taken from the line.
    const SDP_MEDIA_SET lower = Parse(H264Sdp(sprop, false, "h264"));
    EXPECT_EQ(lower.media[0].codec, 0u);
    EXPECT_EQ(lower.media[0].clockRate, 90000u);
    EXPECT_EQ(lower.media[0].configLength, 0u);

    // Payload type 8 names the codec by itself, but a clock rate in rtpmap replaces the default of
    // 8000 that the next case shows. That case also ends its line with a bare newline.
    const SDP_MEDIA_SET alaw = Parse("m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/16000\r\n");
    EXPECT_EQ(alaw.media[0].codec, 0x7111u);
    EXPECT_EQ(alaw.media[0].clockRate, 16000u);

    const SDP_MEDIA_SET plainAlaw = Parse("m=audio 0 RTP/AVP 8\n");
    EXPECT_EQ(plainAlaw.media[0].codec, 0x7111u);
    EXPECT_EQ(plainAlaw.media[0].clockRate, 8000u);

    // One audio and one video entry are kept, and the second video line is dropped. Attributes are
    // matched by payload type and not by position: those for 97 reach the first video although
    // they follow the line for 96, and the rtpmap for 96 changes nothing.
    const SDP_MEDIA_SET three = Parse(
        "m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 97\r\nm=video 0 RTP/AVP 96\r\n"
        "a=rtpmap:96 H264/90000\r\na=rtpmap:97 MP4V-ES/90000\r\na=fmtp:97 config=000001B0\r\n");
    ASSERT_EQ(three.mediaCount, 2u);
    EXPECT_EQ(three.media[1].codec, 3u);
    EXPECT_EQ(three.media[1].configLength, 4u);
    EXPECT_EQ(three.media[0].codec, 0x7110u);

    // An application line and the capitalised "Video" are both skipped, so the only entry is the
    // last line, whose codec and clock follow from payload type 26 without an rtpmap.
    const SDP_MEDIA_SET other = Parse("m=application 0 RTP/AVP 96\r\nm=Video 0 RTP/AVP 96\r\nm=video 0 RTP/AVP 26\r\n");
    ASSERT_EQ(other.mediaCount, 1u);
    EXPECT_EQ(other.media[0].codec, 4u);
    EXPECT_EQ(other.media[0].clockRate, 90000u);

    // A NUL ends the parse even inside the length.
    std::string withNul = "m=audio 0 RTP/AVP 8\r\n";
    // Appended as a character, because a string built from a literal would end at an embedded NUL.
    withNul.push_back('\0');
    withNul += "m=audio 0 RTP/AVP 0\r\n";
    EXPECT_EQ(Parse(withNul).mediaCount, 1u);

    // A line past 16383 characters is cut there and the next line is still read.
    const std::string longLine = "a=x" + std::string(20000, 'y') + "\r\nm=audio 0 RTP/AVP 0\r\n";
    EXPECT_EQ(Parse(longLine).mediaCount, 1u);
}

TEST(SdpRules, ConfigLimits) {
    // Parameter sets of 400 bytes each: two fit with their start codes, a third would pass 1024.
    Bytes big(400, 0x11);
    // NAL type 6 is neither a sequence nor a picture parameter set, so the items count towards the
    // configuration only.
    big[0] = 0x06;
    const std::string item = ToBase64(big);
    // Each item takes 404 bytes with its start code: two make 808 and three would make 1212. The
    // last item would still fit after the second, so a ppsLength of 0 shows that parsing stopped
    // at the one that did not.
    const SDP_MEDIA_SET sets = Parse(H264Sdp(item + "," + item + "," + item + "," + ToBase64(Bytes{0x68, 1})));
    EXPECT_EQ(sets.media[0].configLength, 808u);
    EXPECT_EQ(sets.media[0].ppsLength, 0u) << "the rest of the line is ignored";

    // An item past 1023 characters goes on as the next item: 800 bytes are 1068
    // characters, of which 1023 decode to 767 bytes and the other 45 to 33.
    Bytes long800(800, 0x22);
    long800[0] = 0x06;
    const SDP_MEDIA_SET split = Parse(H264Sdp(ToBase64(long800)));
    EXPECT_EQ(split.media[0].configLength, 4u + 767u + 4u + 33u);
    // Only the first part is compared. 1023 is not a multiple of four, so the second item begins
    // inside a group and decodes to bytes that differ from the source.
    EXPECT_EQ(memcmp(split.media[0].config + 4, long800.data(), 767), 0);

    // MPEG-4 config: 1024 bytes fit, 1025 leave what was there; spaces between digits pass.
    const std::string head = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n";
    const SDP_MEDIA_SET fits = Parse(head + "a=fmtp:96 config=" + std::string(2048, 'a') + "\r\n");
    EXPECT_EQ(fits.media[0].configLength, 1024u);
    const SDP_MEDIA_SET over =
        Parse(head + "a=fmtp:96 config=0a 0B\r\na=fmtp:96 config=" + std::string(2050, 'a') + "\r\n");
    // The two bytes come from the first config; the oversized second one is dropped whole, not cut
    // to fit.
    EXPECT_EQ(over.media[0].configLength, 2u);
    EXPECT_EQ(over.media[0].config[0], 0x0A);
    EXPECT_EQ(over.media[0].config[1], 0x0B);
    // Five digits make two bytes, and the unpaired last digit is lost. The ';' ends the value.
    const SDP_MEDIA_SET odd = Parse(head + "a=fmtp:96 config=0a0bc;x=1\r\n");
    EXPECT_EQ(odd.media[0].configLength, 2u);
}

TEST(BitReader, ReadsAndWritesMostSignificantFirst) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    mediaprobe::BitReader w;
    w.Init(bytes, 3, 24);
    w.WriteBits(0xABCDE, 20);
    // The buffer ends as AB CD EF: the write stops at bit 24 instead of touching the fourth byte.
    w.WriteBits(0xFF, 8);  // only 4 bits remain
    mediaprobe::BitReader r;
    r.Init(bytes, 3, 24);
    EXPECT_EQ(r.ReadBits(20), 0xABCDEu);
    EXPECT_EQ(r.ReadBits(8), 0xF0u) << "bits past the end read as 0 in the low positions";
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.ReadBit(), 0u);
    r.Init(bytes, 3, 24);
    // Skipping more than is left stops at the end.
    r.SkipBits(100);
    EXPECT_TRUE(r.AtEnd());
    const uint8_t se[] = {0x28};  // 00101: code 4 -> -2
    r.Init(se, 0, 8);
    EXPECT_EQ(r.ReadSe(), -2);
}

}  // namespace
