#include "PsRecordingWriter.h"

#include "source/PsPacker.h"

namespace gs {

Bytes BuildPsRecording(const std::vector<AccessUnit>& aus, const Bytes* audio, const PsRecordingOptions& opt)
{
    PSMUX_PARAM p{};
    p.nStreamMask = audio ? 3 : 1;
    p.nMaxPesSize = 5120;
    p.nVideoType = opt.videoType;
    p.nAudioType = opt.audioType;
    // Without the mark: a date descriptor of another maker, no device descriptor.
    p.nDescFlags = opt.mark ? 1 | 2 | 4 | 8 : 1 | 4 | 8;
    p.nSeqOption = opt.mark ? 1 : 0;
    p.nWidth = opt.width;
    p.nHeight = opt.height;
    p.nFrameDuration = 3600;
    p.nCodeB = opt.bFrames;
    p.nSampleRate = opt.sampleRate;
    p.nBitRate = opt.bitRate;
    PSMUX_MEM mem{};
    PSMUX_GetMemSize(&mem);
    std::vector<uint8_t> state(mem.nSize);
    mem.pMem = state.data();
    mem.stParam = p;
    void* h = nullptr;
    if (PSMUX_Create(&mem, &h) != PSMUX_OK)
        return {};

    Bytes file = opt.mark ? MakeZqwbHeader(2, opt.videoCodec, audio ? opt.audioCodec : 0, audio ? 1 : 0, audio ? 16 : 0,
                                           audio ? opt.sampleRate : 0, audio ? opt.bitRate : 0)
                          : Bytes{};
    Bytes out(1 << 19);
    bool ok = true;
    auto pack = [&](PSMUX_FRAME& f) {
        f.pOut = out.data();
        f.nOutCapacity = (uint32_t)out.size();
        ok = ok && PSMUX_PackFrame(h, &f) == PSMUX_OK;
        if (ok)
            file.insert(file.end(), out.begin(), out.begin() + f.nOutLength);
    };
    size_t audioAt = 0, audioFrame = 0;
    uint32_t audioMs = 0;
    auto nextAudio = [&]() -> uint32_t {
        if (opt.audioFrameSizes.empty())
            return opt.audioFrameBytes;
        return audioFrame < opt.audioFrameSizes.size() ? opt.audioFrameSizes[audioFrame] : 0;
    };
    for (size_t i = 0; i < aus.size(); ++i) {
        PSMUX_FRAME f{};
        // Where the maker's stream announces B pictures, they carry no pack
        // header (kind 0) and so no frame number of their own: they belong to
        // the P picture before them, which numbers the first picture shown.
        f.nKind = aus[i].idr ? 3 : opt.mark && opt.bFrames && aus[i].type == 'B' ? 0 : 1;
        f.bKey = aus[i].idr;
        f.bFirstPiece = f.bLastPiece = f.bFrameStart = f.bFrameEnd = 1;
        f.nScr = opt.basePts + (uint32_t)i * 1800 - 900;
        f.nPts = opt.displayAt.size() == aus.size() ? opt.basePts + (opt.displayAt[i] + 2) * 1800
                                                    : opt.basePts + (uint32_t)i * 1800;
        f.nSequence = opt.firstNumber + (uint32_t)i;
        f.pData = aus[i].bytes.data();
        f.nLength = (uint32_t)aus[i].bytes.size();
        f.nMark = opt.mark ? 0x5A51 : 0x4142;
        const uint32_t ms = opt.startMs + 40 * (uint32_t)i;
        f.nYear = 2014;
        f.nMonth = 4;
        f.nDay = 30;
        f.nHour = ms / 3600000;
        f.nMinute = ms / 60000 % 60;
        f.nSecond = ms / 1000 % 60;
        f.nMillisecond = ms % 1000;
        pack(f);
        while (audio && nextAudio() && audioAt + nextAudio() <= audio->size() && audioMs <= i * 40) {
            PSMUX_FRAME a{};
            a.nKind = 4;
            a.bFirstPiece = a.bLastPiece = a.bFrameStart = a.bFrameEnd = 1;
            a.nPts = a.nScr = opt.basePts + audioMs * 45;
            a.pData = audio->data() + audioAt;
            const uint32_t size = nextAudio();
            a.nLength = size;
            pack(a);
            audioAt += size;
            ++audioFrame;
            audioMs += opt.audioFrameMs;
        }
    }
    return ok ? file : Bytes{};
}

Bytes WithPlainPackStuffing(Bytes ps)
{
    // Walks the packets by their lengths, so payload bytes are never taken
    // for a pack header.
    size_t i = 0;
    while (i + 6 <= ps.size()) {
        if (ps[i] != 0 || ps[i + 1] != 0 || ps[i + 2] != 1) {
            ++i;
            continue;
        }
        const uint8_t id = ps[i + 3];
        if (id == 0xBA) {
            if (i + 14 > ps.size())
                break;
            const size_t stuffing = ps[i + 13] & 7;
            for (size_t k = 0; k < stuffing && i + 14 + k < ps.size(); ++k)
                ps[i + 14 + k] = 0xFF;
            i += 14 + stuffing;
        } else if (id >= 0xBB) {
            i += 6 + (size_t)(ps[i + 4] << 8 | ps[i + 5]);
        } else {
            ++i;
        }
    }
    return ps;
}

} // namespace gs
