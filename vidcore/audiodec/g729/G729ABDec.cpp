#include "audiodec/g729/G729ABDec.h"

#include "audiodec/g729/G729Cng.h"
#include "audiodec/g729/G729Excitation.h"
#include "audiodec/g729/G729Lpc.h"
#include "audiodec/g729/G729PostFilter.h"
#include "audiodec/g729/G729State.h"
#include "audiodec/g729/G729Tables.h"

#include <cstring>

using namespace g729;
using namespace basop;

namespace {

constexpr uint32_t kBlockSize = sizeof(Block);
constexpr uint8_t kSync0 = 0x21, kSync1 = 0x6B;
constexpr int kSpeechBytes = 10, kSidBytes = 2;
constexpr Word16 kSharpMin = 3277, kSharpMax = 13017;
constexpr Word16 kCngSeed = 11111;

// Reads fields most significant bit first.
class BitReader {
public:
    explicit BitReader(const uint8_t* p) : m_p(p) {}
    Word16 Read(int bits)
    {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i, ++m_bit)
            v = (v << 1) | ((m_p[m_bit >> 3] >> (7 - (m_bit & 7))) & 1u);
        return static_cast<Word16>(v);
    }

private:
    const uint8_t* m_p;
    int m_bit = 0;
};

struct SpeechParams {
    Word16 l0l1, l2l3, p1, parity, c1, s1, g1, p2, c2, s2, g2;
};

// 1 when the parity bit does not match the six most significant bits of P1.
Word16 PitchParityError(Word16 p1, Word16 parity, Ctx& c)
{
    Word16 t = shr(p1, 1, c);
    Word16 sum = 1;
    for (int i = 0; i <= 5; ++i) {
        t = shr(t, 1, c);
        sum = add(sum, static_cast<Word16>(t & 1), c);
    }
    sum = add(sum, parity, c);
    return static_cast<Word16>(sum & 1);
}

void Reset(Block& b)
{
    std::memset(&b, 0, sizeof b);
    HeadState& h = b.head.s;
    h.regionOffset[0] = offsetof(Block, core);
    h.regionOffset[1] = offsetof(Block, post);
    h.regionOffset[2] = offsetof(Block, hp);
    h.regionOffset[3] = offsetof(Block, cng);
    h.regionOffset[4] = offsetof(Block, lsp);
    static const int16_t kLspInit[kOrder] = {30000, 26000, 21000, 15000, 8000, 0, -8000, -15000, -21000, -26000};
    std::memcpy(h.lspOld, kLspInit, sizeof kLspInit);
    for (int16_t& e : h.pastQuaEn)
        e = -14336;
    h.agcGain = 4096;

    CoreState& core = b.core.s;
    core.sharp = kSharpMin;
    core.oldT0 = 60;
    core.seedFer = 21845;
    core.pastKind = kSpeech;
    core.seed = kCngSeed;
    core.sidSav = 0;
    core.shSidSav = 1;

    CngState& cng = b.cng.s;
    static const int16_t kLspSidInit[kOrder] = {31441, 27566, 21458, 13612, 4663, -4663, -13612, -21458, -27566, -31441};
    std::memcpy(cng.lspSid, kLspSidInit, sizeof kLspSidInit);
    cng.sidGain = kSidGain[0];

    LspState& lsp = b.lsp.s;
    for (auto& row : lsp.freqPrev)
        std::memcpy(row, kMaPredReset, sizeof row);
    std::memcpy(lsp.prevLsp, kMaPredReset, sizeof lsp.prevLsp);
}

// Synthesis of one subframe; on overflow the whole excitation history is
// scaled down by 4 and the subframe is synthesised again.
void Synthesise(CoreState& core, const Word16* a, int sf, Word16* synth, Ctx& c)
{
    Word16* exc = core.oldExc + kExcHistory;
    c.Overflow = 0;
    SynFilt(a, exc + sf, synth + sf, kSubframe, core.memSyn, false, c);
    if (c.Overflow) {
        for (int16_t& v : core.oldExc)
            v = shr(v, 2, c);
        SynFilt(a, exc + sf, synth + sf, kSubframe, core.memSyn, true, c);
    } else {
        std::memcpy(core.memSyn, synth + sf + kSubframe - kOrder, sizeof core.memSyn);
    }
}

void DecodeSpeech(Block& b, const SpeechParams& p, Word16* synth, Word16 az[2 * (kOrder + 1)], Word16 t2[2], Ctx& c)
{
    HeadState& head = b.head.s;
    CoreState& core = b.core.s;
    Word16* exc = core.oldExc + kExcHistory;
    core.seed = kCngSeed;

    Word16 lspNew[kOrder];
    DecodeLsp(b.lsp.s, p.l0l1, p.l2l3, lspNew, c);
    InterpolateLpc(head.lspOld, lspNew, az, c);
    std::memcpy(head.lspOld, lspNew, sizeof lspNew);

    const Word16 lag[2] = {p.p1, p.p2};
    const Word16 pos[2] = {p.c1, p.c2};
    const Word16 sign[2] = {p.s1, p.s2};
    const Word16 gain[2] = {p.g1, p.g2};
    Word16 t0 = 0, frac = 0;
    for (int n = 0; n < 2; ++n) {
        const int sf = n * kSubframe;
        if (n == 0 && p.parity != 0) {
            // Parity error: repeat the last lag and let it drift up.
            t0 = core.oldT0;
            frac = 0;
            core.oldT0 = add(core.oldT0, 1, c);
            if (sub(core.oldT0, kPitchMax, c) > 0)
                core.oldT0 = kPitchMax;
        } else {
            DecodeLag(lag[n], sf, &t0, &frac, c);
            core.oldT0 = t0;
        }
        t2[n] = t0;

        PredLt3(exc + sf, t0, frac, c);

        Word16 code[kSubframe];
        DecodeAcelp(sign[n], pos[n], code, c);
        const Word16 sharp = shl(core.sharp, 1, c);
        if (sub(t0, kSubframe, c) < 0)
            for (int i = t0; i < kSubframe; ++i)
                code[i] = add(code[i], mult(code[i - t0], sharp, c), c);

        DecodeGain(head.pastQuaEn, gain[n], code, &core.gainPitch, &core.gainCode, c);
        core.sharp = core.gainPitch;
        if (sub(core.sharp, kSharpMax, c) > 0)
            core.sharp = kSharpMax;
        if (sub(core.sharp, kSharpMin, c) < 0)
            core.sharp = kSharpMin;

        for (int i = 0; i < kSubframe; ++i) {
            Word32 t = L_mult(exc[i + sf], core.gainPitch, c);
            t = L_mac(t, code[i], core.gainCode, c);
            t = L_shl(t, 1, c);
            exc[i + sf] = round_fx(t, c);
        }
        Synthesise(core, az + n * (kOrder + 1), sf, synth, c);
    }
}

void DecodeNoise(Block& b, const SidParams* sid, Word16* synth, Word16 az[2 * (kOrder + 1)], Word16 t2[2], Ctx& c)
{
    CoreState& core = b.core.s;
    DecodeCng(b.cng.s, b.lsp.s, core.pastKind, core.sidSav, core.shSidSav, sid, core.oldExc + kExcHistory,
              b.head.s.lspOld, az, &core.seed, c);
    for (int n = 0; n < 2; ++n) {
        Synthesise(core, az + n * (kOrder + 1), n * kSubframe, synth, c);
        t2[n] = core.oldT0;
    }
    core.sharp = kSharpMin;
}

void DecodeFrame(Block& b, FrameKind kind, const uint8_t* payload, int16_t* out)
{
    Ctx c;
    HeadState& head = b.head.s;
    CoreState& core = b.core.s;
    Word16* synth = head.synth + kOrder;
    Word16 az[2 * (kOrder + 1)];
    Word16 t2[2];

    if (kind == kSpeech) {
        BitReader r(payload);
        SpeechParams p;
        p.l0l1 = r.Read(8);
        p.l2l3 = r.Read(10);
        p.p1 = r.Read(8);
        p.parity = r.Read(1);
        p.c1 = r.Read(13);
        p.s1 = r.Read(4);
        p.g1 = r.Read(7);
        p.p2 = r.Read(5);
        p.c2 = r.Read(13);
        p.s2 = r.Read(4);
        p.g2 = r.Read(7);
        p.parity = PitchParityError(p.p1, p.parity, c);
        DecodeSpeech(b, p, synth, az, t2, c);
    } else if (kind == kSid) {
        BitReader r(payload);
        SidParams s;
        s.predSwitch = r.Read(1);
        s.stage1 = r.Read(5);
        s.stage2 = r.Read(4);
        s.energy = r.Read(5);
        DecodeNoise(b, &s, synth, az, t2, c);
    } else {
        DecodeNoise(b, nullptr, synth, az, t2, c);
    }

    // Energy of this frame's excitation, for a following untransmitted frame.
    const Word16* exc = core.oldExc + kExcHistory;
    Word32 t = 0;
    for (int i = 0; i < kFrame; ++i)
        t = L_mac(t, exc[i], exc[i], c);
    const Word16 sh = norm_l(t);
    core.sidSav = round_fx(L_shl(t, sh, c), c);
    core.shSidSav = sub(16, sh, c);

    std::memmove(core.oldExc, core.oldExc + kFrame, sizeof(int16_t) * kExcHistory);
    core.pastKind = kind;

    PostFilter(head, b.post.s, synth, az, t2, kind == kSpeech, c);
    HighPass(b.hp.s, synth, kFrame, c);
    for (int i = 0; i < kFrame; ++i) {
        // Little-endian PCM whatever the host order.
        const uint16_t v = static_cast<uint16_t>(synth[i]);
        uint8_t* o = reinterpret_cast<uint8_t*>(out + i);
        o[0] = static_cast<uint8_t>(v);
        o[1] = static_cast<uint8_t>(v >> 8);
    }
}

} // namespace

uint32_t G729ABDEC_GetMemSize(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB* memtab)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    memtab->pBase = nullptr;
    memtab->nSize = kBlockSize;
    return AUDIODEC_OK;
}

uint32_t G729ABDEC_Create(const AUDIODEC_PARAM*, AUDIODEC_MEMTAB* memtab, void** handle)
{
    if (!memtab)
        return AUDIODEC_E_NULL;
    if (!memtab->pBase)
        return AUDIODEC_E_NULL_BASE;
    NoisePredictor();
    Reset(*static_cast<Block*>(memtab->pBase));
    if (handle)
        *handle = memtab->pBase;
    return AUDIODEC_OK;
}

uint32_t G729ABDEC_Decode(void* handle, AUDIODEC_IO* io)
{
    if (!handle)
        return AUDIODEC_E_HANDLE;
    if (!io)
        return AUDIODEC_E_NULL;
    if (!io->pInput || !io->pOutput)
        return AUDIODEC_E_NULL_BASE;

    const uint8_t* in = io->pInput;
    const uint32_t len = io->nInputLen;
    if (len < 3)
        return G729ABDEC_E_NO_FRAME;
    uint32_t at = 0;
    while (at + 3 <= len && !(in[at] == kSync0 && in[at + 1] == kSync1))
        ++at;
    if (at + 3 > len)
        return G729ABDEC_E_NO_FRAME;
    const uint32_t payloadLen = in[at + 2];
    // A frame cut short by the end of the input is not decoded.
    if (len - at - 3 < payloadLen)
        return AUDIODEC_NEED_MORE;

    FrameKind kind = kUntransmitted;
    if (payloadLen == kSpeechBytes)
        kind = kSpeech;
    else if (payloadLen == kSidBytes)
        kind = kSid;
    DecodeFrame(*static_cast<Block*>(handle), kind, in + at + 3, io->pOutput);
    io->nConsumed = at + 3 + payloadLen;
    io->nProduced = kFrame * sizeof(int16_t);
    return AUDIODEC_OK;
}

uint32_t G729ABDEC_GetVersion()
{
    return 0x04201753;
}
