// The device's login answers by profile, read back as a client checks them.
#include "Crypto.h"
#include "Login.h"

#include <gtest/gtest.h>

using namespace simdev;

namespace {

// Loads a profile by name for the tests. The check is EXPECT_TRUE because gtest's ASSERT macros
// return void and so cannot be used in a function that returns a value; after a failed load the
// test is marked failed but still runs on with p.
Profile Named(const char* name)
{
    Profile p;
    std::string error;
    EXPECT_TRUE(LoadNamedProfile(name, p, error)) << error;
    return p;
}

RequestHead Head(uint32_t command, uint8_t version)
{
    RequestHead h;
    h.kind = HeadKind::Login;
    h.command = command;
    h.version = version;
    return h;
}

struct Reply {
    ReplyHead head;
    Bytes body;
};

// Splits an outcome into its 16-byte head and the body after it. The head's total must count both
// parts, so a 60-byte body needs a total of 76.
Reply Read(const LoginOutcome& o)
{
    EXPECT_GE(o.reply.size(), 16u);
    Reply r;
    r.head = ReadReplyHead(o.reply.data());
    r.body.assign(o.reply.begin() + 16, o.reply.end());
    EXPECT_EQ(r.head.total, o.reply.size());
    return r;
}

// Reverses the byte order, so 0x11223344 becomes 0x44332211.
uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }

TEST(SimdevLogin, OldProfileAndItsVariants)
{
    const ProtocolValues& v = DefaultProtocolValues();
    // Each variant changes one thing a client checks in the first reply.
    const struct {
        const char* name;
        void (*change)(Profile&);
        size_t bodyLength;
        // True when the head's word equals the byte sum in either byte order, which is why the
        // swapped row expects true as well.
        bool sumMatches;
        bool sessionInRange;
    } cases[] = {
        {"as written", [](Profile&) {}, 60, true, true},
        {"wrong sum", [](Profile& p) { p.checkWord = CheckWord::Wrong; }, 60, false, true},
        {"swapped sum", [](Profile& p) { p.checkWord = CheckWord::Swapped; }, 60, true, true},
        {"session outside", [](Profile& p) { p.sessionFirst = 0x20000; }, 60, true, false},
        {"59-byte body", [](Profile& p) { p.bodyLength = 59; }, 59, true, true},
        {"version 0x02011A0E", [](Profile& p) { p.version = 0x02011A0E; }, 60, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh load for each row keeps one row's change out of the next. The change comes
        // before the session table is built, so the table starts from the changed profile.
        Profile p = Named("old");
        c.change(p);
        SessionTable sessions(p);
        LoginState st;
        Bytes fields = ScrambledFields(p.accounts[0], v);
        Reply r = Read(AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 90), fields));
        EXPECT_EQ(r.head.status, 1u);
        EXPECT_EQ(r.head.value, p.version);
        // ASSERT stops here on a wrong length, because the lines below index into the body.
        ASSERT_EQ(r.body.size(), c.bodyLength);
        // The sum covers the status (1), the version and the whole body, so the version row needs
        // its own sum too.
        uint32_t sum = LoginByteSum(1, p.version, r.body.data(), r.body.size());
        EXPECT_EQ(r.head.rawWord == sum || r.head.rawWord == Swap(sum), c.sumMatches);
        uint32_t session = GetBe32(r.body.data());
        EXPECT_EQ(session >= 0x10000 && session <= 0x1007F, c.sessionInRange);
        // The table must know the session even in the row that starts at 0x20000, outside the
        // 0x10000 to 0x1007F range.
        EXPECT_TRUE(sessions.Known(session));
        // The serial starts at offset 4, right behind the four big-endian bytes of the session.
        EXPECT_EQ(std::string(r.body.begin() + 4, r.body.begin() + 4 + long(p.serial.size())), p.serial);
    }
}

TEST(SimdevLogin, RefusalsOfTheOldProfile)
{
    const ProtocolValues& v = DefaultProtocolValues();
    Profile p = Named("old");
    SessionTable sessions(p);
    LoginState st;
    Bytes right = ScrambledFields(p.accounts[0], v);
    // Same user with another password, so the password alone leads to status 3.
    Bytes wrong = ScrambledFields({p.accounts[0].user, "nope"}, v);
    EXPECT_EQ(AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 90), wrong).status, 3u);
    // The fields are right here, so status 6 comes from head version 99 alone.
    EXPECT_EQ(AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 99), right).status, 6u);
    // Must stay ahead of the successful login below: it shows that neither refusal opened a
    // session.
    EXPECT_TRUE(sessions.List().empty());
    // The second account logs in too.
    EXPECT_EQ(AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 90), ScrambledFields(p.accounts[1], v)).status, 1u);
}

TEST(SimdevLogin, OldSessionsStayInTheirRange)
{
    Profile p = Named("old");
    // Starts one below the last id, so the third Open has to wrap. It wraps to 0x10000, the bottom
    // of the range, and not back to sessionFirst.
    p.sessionFirst = 0x1007E;
    SessionTable sessions(p);
    EXPECT_EQ(sessions.Open(), 0x1007Eu);
    EXPECT_EQ(sessions.Open(), 0x1007Fu);
    EXPECT_EQ(sessions.Open(), 0x10000u);
    sessions.Clear();
    EXPECT_TRUE(sessions.List().empty());
}

TEST(SimdevLogin, ChallengeRoundsAndFinalStatus)
{
    const ProtocolValues& v = DefaultProtocolValues();
    const struct {
        const char* name;
        // Counts the challenges after the first one: 3 means four rounds in the loop below.
        unsigned repeats;
        uint32_t final;
    } cases[] = {{"logs in", 0, 1}, {"three more challenges", 3, 1}, {"refused at the end", 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p = Named("challenge");
        p.challengeRepeats = c.repeats;
        p.challengeFinal = c.final;
        SessionTable sessions(p);
        // Carries the pending challenge from one call to the next, so every step of one login must
        // be given the same object.
        LoginState st;
        Reply r = Read(AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 90), ScrambledFields(p.accounts[0], v)));
        std::vector<std::string> seen;
        // The first challenge comes from the login above and each later one from the answer sent
        // at the end of the previous round. The answer in the last round brings the final reply,
        // checked after the loop.
        for (unsigned round = 0; round <= c.repeats; ++round) {
            ASSERT_EQ(r.head.status, 100u);
            EXPECT_GE(r.head.value, 0x0300209Cu);
            Bytes challenge;
            ASSERT_TRUE(Base64Decode(std::string(r.body.begin(), r.body.end()), challenge));
            std::string text(challenge.begin(), challenge.end());
            EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << "a challenge came twice";
            seen.push_back(text);
            // An answer under another key is refused without using up the rounds.
            if (round == 0) {
                // The wrong answer works on a copy, so st still holds the challenge that the right
                // answer below responds to.
                LoginState copy = st;
                EXPECT_EQ(AnswerLogin(p, v, sessions, copy, Head(kCmdLogin, 99),
                                      HmacFields(p.accounts[0], text + "x", v)).status, 3u);
            }
            r = Read(AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 99), HmacFields(p.accounts[0], text, v)));
        }
        EXPECT_EQ(r.head.status, c.final);
        EXPECT_EQ(r.body.size(), c.final == 1 ? 80u : 0u);
        if (c.final == 1) {
            EXPECT_EQ(r.body[59], 0xF0);  // sub-stream code of an 80-byte body
            EXPECT_EQ(r.body[63], 0x80);
            EXPECT_EQ(GetBe16(&r.body[64]), 0x0312);
        }
    }
    // The answer to a challenge must come with head version 99.
    Profile p = Named("challenge");
    SessionTable sessions(p);
    LoginState st;
    // Called only for the challenge it leaves in st, which the next line answers. That answer is
    // correct, so version 90 is the one thing left to refuse.
    AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 90), {});
    EXPECT_EQ(AnswerLogin(p, v, sessions, st, Head(kCmdLogin, 90), HmacFields(p.accounts[0], st.challenge, v)).status, 6u);
}

TEST(SimdevLogin, CipherProfileTypeAndCheckWord)
{
    const ProtocolValues& v = DefaultProtocolValues();
    const struct {
        const char* name;
        uint8_t type;
        CheckWord word;
        bool sumMatches;
    } cases[] = {
        {"type 0x42, swapped sum", 0x42, CheckWord::Swapped, true},
        {"type 0x99", 0x99, CheckWord::Sum, true},
        {"wrong sum", 0x42, CheckWord::Wrong, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p = Named("cipher");
        p.type8 = c.type;
        p.checkWord = c.word;
        SessionTable sessions(p);
        // Separate states keep the plain attempt, answered with status 39, from influencing the
        // cipher login that follows.
        LoginState first, second;
        Reply r39 = Read(AnswerLogin(p, v, sessions, first, Head(kCmdLogin, 90), ScrambledFields(p.accounts[0], v)));
        EXPECT_EQ(r39.head.status, 39u);
        Reply r = Read(AnswerLogin(p, v, sessions, second, Head(kCmdLoginCipher, 90), CipherFields(p.accounts[0], v)));
        ASSERT_EQ(r.head.status, 1u);
        EXPECT_EQ(r.body[52], c.type);
        uint32_t sum = LoginByteSum(1, r.head.value, r.body.data(), r.body.size());
        EXPECT_EQ(r.head.rawWord == sum || r.head.rawWord == Swap(sum), c.sumMatches);
        EXPECT_EQ(r.body[58], 0xF1);
    }
    Profile p = Named("cipher");
    SessionTable sessions(p);
    LoginState st;
    // A user name over 16 characters goes as a zero field, which no account matches.
    Bytes longName = CipherFields({"a-user-name-of-20ch", "12345"}, v);
    // A count of 32 over 32 bytes means that each of them is zero.
    EXPECT_EQ(std::count(longName.begin(), longName.begin() + 32, 0), 32);
    EXPECT_EQ(AnswerLogin(p, v, sessions, st, Head(kCmdLoginCipher, 90), longName).status, 3u);
    // Fields under another key are refused (DES ignores bit 0 of each key byte).
    ProtocolValues other = v;
    // Flips bit 1, the lowest bit DES uses. Flipping bit 0 would leave the same effective key, and
    // the login would not be refused. The change is made on a copy because v refers to the shared
    // defaults.
    other.loginKey[0] ^= 2;
    EXPECT_EQ(AnswerLogin(p, v, sessions, st, Head(kCmdLoginCipher, 90), CipherFields(p.accounts[0], other)).status, 3u);
}

TEST(SimdevLogin, VariantFilesChangeOnlyWhatTheyName)
{
    const struct {
        const char* file;
        bool (*differs)(const Profile& base, const Profile& v);
    } cases[] = {
        {"old-wrong-sum", [](const Profile&, const Profile& v) { return v.checkWord == CheckWord::Wrong; }},
        {"old-session-outside", [](const Profile&, const Profile& v) { return v.sessionFirst == 0x20000; }},
        {"old-short-body", [](const Profile&, const Profile& v) { return v.bodyLength == 59; }},
        {"old-new-version", [](const Profile&, const Profile& v) { return v.version == 0x02011A0E; }},
        {"challenge-repeats", [](const Profile&, const Profile& v) { return v.challengeRepeats == 5 && v.challengeFinal == 3; }},
        {"cipher-other-type", [](const Profile&, const Profile& v) { return v.type8 == 0x99; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Profile v = Named(c.file);
        // The base is picked by the login form the variant loaded with; anything other than Old or
        // Challenge is compared with "cipher".
        Profile base = Named(v.login == LoginForm::Old ? "old" : v.login == LoginForm::Challenge ? "challenge" : "cipher");
        EXPECT_TRUE(c.differs(base, v));
        EXPECT_EQ(v.serial, base.serial);
        ASSERT_EQ(v.accounts.size(), base.accounts.size());
        EXPECT_EQ(v.accounts[0].password, base.accounts[0].password);
        // The variant must carry its own name, not the one of its base.
        EXPECT_EQ(v.name, c.file);
    }
    Profile p;
    std::string error;
    // An unknown base makes the whole parse fail.
    EXPECT_FALSE(ParseProfile("base no-such-profile\n", p, error));
}

TEST(SimdevLogin, ProfileFileErrorsAreReported)
{
    Profile p;
    std::string error;
    EXPECT_FALSE(ParseProfile("login sideways\naccount a b\n", p, error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    // No account line, so the parse fails.
    EXPECT_FALSE(ParseProfile("name x\n", p, error));
    EXPECT_FALSE(ParseProfile("account a b\nbody-length 5000\n", p, error));
    // The byte line may stand before the body length that makes room for it; offset 63 lies inside
    // the 92 bytes, and the override must show up in the built body.
    EXPECT_TRUE(ParseProfile("account a b\nbyte 63 0x80\nbody-length 92\n", p, error)) << error;
    EXPECT_EQ(p.LoginBody(0x10001)[63], 0x80);
}

} // namespace
