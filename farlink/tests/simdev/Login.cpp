/*
 * Answers a login by computing, for each account of the profile, the 48 bytes a correct client
 * would send and comparing them with the whole body. AnswerLogin picks the form and status; the
 * field builders produce the expected bytes, and MakeReply puts the head before the answer. A
 * session is opened on success alone. The challenge form takes several requests, so its progress
 * lives in the LoginState, which must be the same object for the whole connection.
 */
#include "Login.h"

#include "Crypto.h"

#include <chrono>
#include <cstring>

namespace simdev {

namespace {

constexpr size_t kUserField = 32;
constexpr size_t kPasswordField = 16;
constexpr size_t kLoginBody = kUserField + kPasswordField;

void PutText(Bytes& fields, size_t at, size_t width, const std::string& text)
{
    // Longer text is cut to the width; shorter text leaves the rest of the field zero.
    memcpy(&fields[at], text.data(), std::min(width, text.size()));
}

void PutCipher(Bytes& fields, size_t at, const std::string& text, const ProtocolValues& v)
{
    // The field holds one 16-byte block; a longer text leaves it zero.
    if (text.size() > 16)
        return;
    uint8_t block[16] = {};
    memcpy(block, text.data(), text.size());
    DoubleWidthEncrypt(v.loginKey, block, &fields[at]);
}

std::string NewChallenge(LoginState& s, size_t length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The clock, the state's address and a counter that grows with each call are mixed, so that
    // connections and repeated challenges start from different seeds.
    uint64_t x = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (uint64_t(reinterpret_cast<uintptr_t>(&s)) << 16) ^ (uint64_t(++s.counter) * 0x9E3779B97F4A7C15ull);
    std::string c;
    for (size_t i = 0; i < length; ++i) {
        x ^= x << 13; x ^= x >> 7; x ^= x << 17;
        // 62 is the length of the alphabet: 26 + 26 + 10.
        c.push_back(alphabet[x % 62]);
    }
    return c;
}

// The builder is passed in, so one loop serves the scrambled and the cipher form. HMAC fields also
// need the challenge and are compared in AnswerLogin.
const Account* FindAccount(const Profile& p, const Bytes& body, const ProtocolValues& v,
                           Bytes (*fields)(const Account&, const ProtocolValues&))
{
    for (const Account& a : p.accounts)
        if (fields(a, v) == body)
            return &a;
    return nullptr;
}

} // namespace

Bytes ScrambledFields(const Account& a, const ProtocolValues& v)
{
    Bytes f(kLoginBody, 0);
    PutText(f, 0, kUserField, ScramblePassword(a.user.substr(0, kUserField), v));
    PutText(f, kUserField, kPasswordField, ScramblePassword(a.password.substr(0, kPasswordField), v));
    return f;
}

Bytes HmacFields(const Account& a, const std::string& challenge, const ProtocolValues& v)
{
    // The key is the challenge text itself, not the Base64 form in which it is sent.
    Bytes key(challenge.begin(), challenge.end());
    std::string user = a.user.substr(0, kUserField);
    std::string pass = a.password.substr(0, kPasswordField);
    Bytes hu = HmacMd5(Bytes(user.begin(), user.end()), key, v.hmacInnerPad, v.hmacOuterPad);
    Bytes hp = HmacMd5(Bytes(pass.begin(), pass.end()), key, v.hmacInnerPad, v.hmacOuterPad);
    Bytes f(kLoginBody, 0);
    // A digest is 16 bytes, so the second half of the 32-byte user field stays zero and takes part
    // in the comparison.
    memcpy(&f[0], hu.data(), 16);
    memcpy(&f[kUserField], hp.data(), 16);
    return f;
}

Bytes CipherFields(const Account& a, const ProtocolValues& v)
{
    Bytes f(kLoginBody, 0);
    PutCipher(f, 0, a.user.substr(0, kUserField), v);
    PutCipher(f, kUserField, a.password.substr(0, kPasswordField), v);
    return f;
}

Bytes MakeReply(uint32_t status, uint32_t value, uint32_t rawWord, const Bytes& body)
{
    ReplyHead h;
    h.total = uint32_t(kReplyHead + body.size());
    h.rawWord = rawWord;
    h.status = status;
    h.value = value;
    Bytes r = WriteReplyHead(h);
    Append(r, body);
    return r;
}

LoginOutcome AnswerLogin(const Profile& p, const ProtocolValues& v, SessionTable& sessions,
                         LoginState& state, const RequestHead& head, const Bytes& body)
{
    LoginOutcome o;
    auto answer = [&](uint32_t status, const Bytes& replyBody, const char* note) {
        o.status = status;
        o.note = note;
        // The check word depends on the status and the body, so both must be final here.
        o.reply = MakeReply(status, p.version, p.CheckWordFor(status, p.version, replyBody), replyBody);
        return o;
    };
    auto accept = [&](const char* note) {
        // Opened before the body is built, because the body is made from the session number.
        o.session = sessions.Open();
        return answer(1, p.LoginBody(o.session), note);
    };
    auto challenge = [&](const char* note) {
        // Overwrites the previous challenge: later answers are checked against the new one.
        state.challenge = NewChallenge(state, p.challengeLength);
        state.challenged = true;
        std::string text = Base64Encode(Bytes(state.challenge.begin(), state.challenge.end()));
        return answer(100, Bytes(text.begin(), text.end()), note);
    };

    // Decided by the command before the profile's form is looked at, so the switch below sees just
    // the other login commands.
    if (head.command == kCmdLoginCipher) {
        if (p.login != LoginForm::Cipher)
            return answer(6, {}, "cipher login on a device without it");
        if (FindAccount(p, body, v, CipherFields))
            return accept("cipher fields right");
        return answer(3, {}, "cipher fields wrong");
    }

    switch (p.login) {
    case LoginForm::Old:
        if (head.version != 90)
            return answer(6, {}, "head version is not 90");
        if (FindAccount(p, body, v, ScrambledFields))
            return accept("scrambled fields right");
        return answer(3, {}, "scrambled fields wrong");
    case LoginForm::Challenge: {
        // The first request on a connection gets a challenge whatever its version and fields are.
        if (!state.challenged)
            return challenge("challenge sent");
        if (head.version != 99)
            return answer(6, {}, "answer to the challenge without head version 99");
        bool right = false;
        for (const Account& a : p.accounts)
            right = right || HmacFields(a, state.challenge, v) == body;
        // The challenge and the round count stay as they were, so another try is checked against
        // the same challenge.
        if (!right)
            return answer(3, {}, "HMAC fields wrong");
        // With challengeRepeats 2, the first two right answers raise rounds to 1 and 2 and each
        // brings a new challenge; the third gets the final status.
        if (state.rounds < p.challengeRepeats) {
            ++state.rounds;
            return challenge("challenge repeated");
        }
        if (p.challengeFinal == 1)
            return accept("HMAC fields right");
        return answer(p.challengeFinal, {}, "final status of the profile");
    }
    case LoginForm::Cipher:
        return answer(39, {}, "cipher login asked for");
    }
    return o;
}

} // namespace simdev
