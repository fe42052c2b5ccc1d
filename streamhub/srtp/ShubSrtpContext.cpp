/*
 * Turns RTP packets into SRTP in place, with one set of keys and one replay window per SSRC.
 * AddStream derives the session keys from the master key and salt and stores the stream in a free
 * slot. Protect finds the stream by the packet's SSRC, works out the packet index, encrypts the
 * payload and then writes the tag. The caller must leave room for that tag at the end of the
 * packet, as TagRoom reports. Protect advances the stream's replay state and nothing here takes a
 * lock, so calls must not overlap.
 */
#include "ShubSrtpContext.h"

#include "SrtpPrimitives.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kNull = static_cast<int32_t>(0x80000003);
constexpr int32_t kMasterKeyLen = 16;
constexpr int32_t kMasterSaltLen = 14;
constexpr uint64_t kKeyLimit = 0xFFFFFFFFFFFFULL; // 2^48 - 1 packets
constexpr int kReplayWindow = 128;
constexpr int32_t kMaxKeyStream = 0xFFFF;

// Writes through a volatile pointer, since plain stores to a buffer about to go out of scope may
// be optimised away.
void Wipe(void* p, size_t n)
{
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = 0;
}

uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

} // namespace

// In services, bit 1 asks for encryption and bit 2 for authentication. The pointers start out null
// so that a stream whose set-up stopped halfway can be deleted like a finished one.
struct SHUB_SrtpStream {
    uint32_t ssrc = 0;
    uint32_t direction = 0;
    uint32_t services = 0;
    uint32_t cipherType = 0;
    uint32_t cipherKeyLen = 0;
    uint32_t authType = 0;
    uint32_t authKeyLen = 0;
    uint32_t tagLen = 0;
    srtp_rdbx_t replay{};
    srtp_key_limit_ctx_t limit{};
    srtp_cipher_t* cipher = nullptr;
    srtp_auth_t* auth = nullptr;

    ~SHUB_SrtpStream()
    {
        if (cipher)
            srtp_cipher_dealloc(cipher);
        if (auth)
            auth->type->dealloc(auth);
        srtp_rdbx_dealloc(&replay);
    }
};

// Produces len bytes of AES counter-mode key stream under the master key and salt. The label
// separates the results: AddStream uses 0 for the cipher key, 1 for the authentication key and 2
// for the salt.
bool SHUB_SrtpContext::DeriveKey(const uint8_t* masterKey, const uint8_t* masterSalt, uint8_t label, uint8_t* out,
                                 int32_t len)
{
    uint8_t keySalt[kMasterKeyLen + kMasterSaltLen];
    memcpy(keySalt, masterKey, kMasterKeyLen);
    memcpy(keySalt + kMasterKeyLen, masterSalt, kMasterSaltLen);
    srtp_cipher_t* c = nullptr;
    bool ok = srtp_cipher_type_alloc(&srtp_aes_icm_128, &c, sizeof keySalt, 0) == srtp_err_status_ok &&
              srtp_cipher_init(c, keySalt) == srtp_err_status_ok;
    if (ok) {
        // The counter block is the salt with the label in byte 7 (the key
        // derivation rate is 0, so no index enters it).
        uint8_t iv[16] = {};
        iv[7] = label;
        uint32_t n = static_cast<uint32_t>(len);
        // Encrypting zeros yields the bare key stream; anything left in out would be mixed into
        // the key.
        memset(out, 0, static_cast<size_t>(len));
        ok = srtp_cipher_set_iv(c, iv, srtp_direction_encrypt) == srtp_err_status_ok &&
             srtp_cipher_encrypt(c, out, &n) == srtp_err_status_ok;
    }
    if (c)
        srtp_cipher_dealloc(c); // its key schedule is zeroed on the way out
    Wipe(keySalt, sizeof keySalt);
    return ok;
}

SHUB_SrtpContext::SHUB_SrtpContext() = default;

SHUB_SrtpContext::~SHUB_SrtpContext()
{
    for (SHUB_SrtpStream*& s : streams_) {
        delete s;
        s = nullptr;
    }
}

// Only streams of direction 1 match; a stream added with another direction keeps its slot but is
// not used by Protect.
int32_t SHUB_SrtpContext::FindStream(uint32_t ssrc) const
{
    for (int32_t i = 0; i < kStreams; ++i)
        if (streams_[i] && streams_[i]->direction == 1 && streams_[i]->ssrc == ssrc)
            return i;
    return -1;
}

// The bytes to add to a packet's length before Protect. An SSRC without a stream needs none, as
// Protect leaves its packets unchanged.
int32_t SHUB_SrtpContext::TagRoom(uint32_t ssrc) const
{
    int32_t i = FindStream(ssrc);
    if (i < 0 || !(streams_[i]->services & 2))
        return 0;
    return static_cast<int32_t>(streams_[i]->tagLen);
}

int32_t SHUB_SrtpContext::AddStream(const SHUB_SRTP_PARAM* p)
{
    if (!p)
        return kNull;
    // A second stream for the same SSRC is not an error: the first one stays, with its keys and
    // replay state.
    for (SHUB_SrtpStream* s : streams_)
        if (s && s->ssrc == p->ssrc)
            return 0;
    int32_t slot = -1;
    for (int32_t i = 0; i < kStreams && slot < 0; ++i)
        if (!streams_[i])
            slot = i;
    if (slot < 0)
        return 0;
    if ((p->cipherType != 0 && p->cipherType != 1) || (p->authType != 0 && p->authType != 3))
        return kNull;
    // The key material is 30 bytes, a 16-byte key followed by a 14-byte salt.
    if (p->cipherType == 1 && p->cipherKeyLen != kMasterKeyLen + kMasterSaltLen)
        return kNull;
    // The limits match the buffers: derived holds 64 bytes here, and tag holds 20 in Protect.
    if (p->authType == 3 && (p->authKeyLen == 0 || p->authKeyLen > 64 || p->authTagLen == 0 || p->authTagLen > 20))
        return kNull;
    SHUB_SrtpStream* s = new (std::nothrow) SHUB_SrtpStream;
    if (!s)
        return kNull;
    bool ok = srtp_rdbx_init(&s->replay, kReplayWindow) == srtp_err_status_ok &&
              srtp_key_limit_set(&s->limit, kKeyLimit) == srtp_err_status_ok;
    const uint8_t* masterKey = p->masterKey;
    const uint8_t* masterSalt = p->masterKey + kMasterKeyLen;
    uint8_t derived[64] = {};
    if (ok && p->cipherType == 1) {
        // Session key (label 0) and session salt (label 2) key the cipher.
        uint8_t keySalt[kMasterKeyLen + kMasterSaltLen];
        ok = DeriveKey(masterKey, masterSalt, 0, keySalt, kMasterKeyLen) &&
             DeriveKey(masterKey, masterSalt, 2, keySalt + kMasterKeyLen, kMasterSaltLen) &&
             srtp_cipher_type_alloc(&srtp_aes_icm_128, &s->cipher, sizeof keySalt, 0) == srtp_err_status_ok &&
             srtp_cipher_init(s->cipher, keySalt) == srtp_err_status_ok;
        Wipe(keySalt, sizeof keySalt);
    }
    if (ok && p->authType == 3) {
        ok = DeriveKey(masterKey, masterSalt, 1, derived, static_cast<int32_t>(p->authKeyLen)) &&
             srtp_hmac.alloc(&s->auth, static_cast<int>(p->authKeyLen), static_cast<int>(p->authTagLen)) ==
                 srtp_err_status_ok &&
             s->auth->type->init(s->auth->state, derived, static_cast<int>(p->authKeyLen)) == srtp_err_status_ok;
    }
    Wipe(derived, sizeof derived);
    if (!ok) {
        delete s;
        return kNull;
    }
    s->services = p->services;
    s->cipherType = p->cipherType;
    s->cipherKeyLen = p->cipherKeyLen;
    s->authType = p->authType;
    s->authKeyLen = p->authKeyLen;
    s->tagLen = p->authType == 3 ? p->authTagLen : 0;
    s->ssrc = p->ssrc;
    s->direction = p->direction;
    // Stored only when complete, so FindStream cannot return a stream without its keys.
    streams_[slot] = s;
    return 0;
}

// length includes the tag's room. With a 10-byte tag, a length of 182 means 172 bytes of RTP
// packet, of which a plain 12-byte header leaves 160 to encrypt.
int32_t SHUB_SrtpContext::Protect(uint8_t* pkt, int32_t length)
{
    if (!pkt || length < 12)
        return kNull;
    uint32_t ssrc = Be32(pkt + 8);
    uint16_t seq = static_cast<uint16_t>(pkt[2] << 8 | pkt[3]);
    int32_t i = FindStream(ssrc);
    if (i < 0)
        return 0;
    SHUB_SrtpStream* s = streams_[i];
    // Counted ahead of the checks below, so a packet they refuse still uses up one of the key's
    // packets.
    if (srtp_key_limit_update(&s->limit) == srtp_key_event_hard_limit)
        return kNull;
    int32_t proper = length;
    if (s->services & 2) {
        proper -= static_cast<int32_t>(s->tagLen);
        if (proper < 12)
            return kNull;
    }
    // The header grows by 4 bytes per CSRC and by an extension whose length is in 32-bit words. A
    // first byte of 0x91 (one CSRC, extension present) with two extension words puts the payload
    // at 16 + 4 + 8 = 28.
    int32_t payload = 12 + 4 * (pkt[0] & 0x0F);
    if (pkt[0] & 0x10) {
        // Makes sure the extension's own 4-byte header lies in the packet before its length is
        // read.
        if (payload + 4 > proper)
            return kNull;
        payload += 4 + 4 * (pkt[payload + 2] << 8 | pkt[payload + 3]);
    }
    if (payload > proper)
        return kNull;
    srtp_xtd_seq_num_t index = 0;
    // Extends the 16-bit sequence number to a 48-bit index by counting its wraps: sequence 0 right
    // after 65535 gives index 65536 and delta 1.
    int32_t delta = srtp_rdbx_estimate_index(&s->replay, &index, seq);
    // Refuses a number already used or too old for the window; encrypting twice under one index
    // would repeat the key stream.
    if (srtp_rdbx_check(&s->replay, delta) != srtp_err_status_ok)
        return kNull;
    if ((s->services & 1) && s->cipherType == 1) {
        if (proper - payload > kMaxKeyStream)
            return kNull;
        // Counter block: salt XOR (SSRC << 64) XOR (index << 16); the
        // cipher XORs in the salt.
        uint8_t iv[16] = {};
        iv[4] = pkt[8];
        iv[5] = pkt[9];
        iv[6] = pkt[10];
        iv[7] = pkt[11];
        // Puts the index in bytes 8 to 13, high byte first, so index 65536 sets iv[11] to 1. Bytes
        // 14 and 15 stay 0 for the cipher's block counter.
        for (int k = 0; k < 6; ++k)
            iv[8 + k] = static_cast<uint8_t>(index >> (40 - 8 * k));
        uint32_t n = static_cast<uint32_t>(proper - payload);
        if (srtp_cipher_set_iv(s->cipher, iv, srtp_direction_encrypt) != srtp_err_status_ok ||
            srtp_cipher_encrypt(s->cipher, pkt + payload, &n) != srtp_err_status_ok)
            return kNull;
    }
    if ((s->services & 2) && s->authType == 3) {
        // The wrap count is not sent in the packet, yet the tag covers it, after the header and
        // the encrypted payload. Encryption must therefore come first.
        uint32_t roc = static_cast<uint32_t>(index >> 16);
        uint8_t rocBytes[4] = {static_cast<uint8_t>(roc >> 24), static_cast<uint8_t>(roc >> 16),
                               static_cast<uint8_t>(roc >> 8), static_cast<uint8_t>(roc)};
        uint8_t tag[20];
        if (s->auth->type->start(s->auth->state) != srtp_err_status_ok ||
            s->auth->type->update(s->auth->state, pkt, proper) != srtp_err_status_ok ||
            s->auth->type->compute(s->auth->state, rocBytes, 4, static_cast<int>(s->tagLen), tag) !=
                srtp_err_status_ok)
            return kNull;
        memcpy(pkt + proper, tag, s->tagLen);
    }
    // Marks the index as used only once the packet is finished; a packet refused above leaves the
    // window unchanged.
    srtp_rdbx_add_index(&s->replay, delta);
    return 0;
}
