// A port's sound: exclusive (one port of the process) or shared (any number),
// and its volume.
#include "graph/ErrorCodes.h"
#include "QdApi.h"
#include "port/PortCall.h"

namespace {

// Audio played and sent downstream; success sets the port's sound flag.
int SoundOn(const CPortCall& call) {
    uint32_t r = QD_SetSkipType(call.Handle(), QD_SKIP_AUDIO, 0);
    if (r) return call.Result(r);
    r = QD_SetDecodeType(call.Handle(), QD_DECODE_AUDIO_DOWNSTREAM, PORT_PIN_AUDIO);
    if (r == 0) PortTable::SoundFlag(call.Port()).store(1);
    return call.Result(r);
}

// Audio back to the decode callback only and skipped.
uint32_t SoundOffEngine(void* h) {
    QD_SetDecodeType(h, QD_DECODE_AUDIO_CB_ONLY, PORT_PIN_AUDIO);
    return QD_SetSkipType(h, QD_SKIP_AUDIO, 1);
}

}  // namespace

void PortSoundOff(int port) {
    if (PortTable::ExclusiveSoundPort().load() == port)
        Vcx_StopSound();
    else
        Vcx_StopSoundShare(port);
}

VCX_API int Vcx_PlaySound(int nPort) {
    if (!PortTable::IsValidPort(nPort)) return 0;
    std::atomic<int>& exclusive = PortTable::ExclusiveSoundPort();
    // The port that holds the sound is switched off before this port's lock is
    // taken, so two ports taking the sound from each other never hold their
    // locks in opposite orders. Should a third port take it in between, the
    // claim below fails and this is tried again.
    for (int attempt = 0;; ++attempt) {
        int previous = exclusive.load();
        if (previous != -1 && previous != nPort) Vcx_StopSound();
        CPortCall call(nPort);
        if (!call.Ok()) return 0;
        int holder = exclusive.load();
        // A holder that could not be switched off (its handle is gone) is
        // simply replaced.
        bool stale = holder == previous;
        if (holder != -1 && holder != nPort && !stale && attempt < 100) continue;
        exclusive.store(nPort);
        return SoundOn(call);
    }
}

VCX_API int Vcx_StopSound() {
    std::atomic<int>& exclusive = PortTable::ExclusiveSoundPort();
    int port = exclusive.load();
    if (port == -1) return 0;
    CPortCall call(port);
    if (!call.Ok()) return 0;
    uint32_t r = SoundOffEngine(call.Handle());
    PortTable::SoundFlag(port).store(0);
    // Only this port's claim is given up; a port that took the sound
    // meanwhile keeps it.
    exclusive.compare_exchange_strong(port, -1);
    return r == 0 ? 1 : 0;
}

VCX_API int Vcx_PlaySoundShare(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    return SoundOn(call);
}

VCX_API int Vcx_StopSoundShare(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    uint32_t r = SoundOffEngine(call.Handle());
    if (r == 0) PortTable::SoundFlag(nPort).store(0);
    return call.Result(r);
}

VCX_API int Vcx_SetVolume(int nPort, unsigned nVolume) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    return call.Result(QD_SetVolume(call.Handle(), uint16_t(nVolume & 0xFFFF)));
}

VCX_API int Vcx_GetVolume(int nPort) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    uint16_t volume = 0;
    uint32_t r = QD_GetVolume(call.Handle(), &volume);
    if (!call.Result(r)) return 0;
    return volume;
}

VCX_API int Vcx_AdjustWaveAudio(int nPort, int nAdjust) {
    CPortCall call(nPort);
    if (!call.Ok()) return 0;
    return call.Result(QD_AdjustWaveAudio(call.Handle(), nAdjust));
}
