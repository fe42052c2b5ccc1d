/*
 * Plays the device's end of a firmware transfer and builds the rules around it. Begin prepares the
 * hash and the report threshold, Feed takes bytes in pieces of any size and adds the reports due
 * to out, and Finish marks the end once the length is reached. An alarm host also needs
 * SetAlarmStart, because its file length and first bytes come in the start body. Snapshot copies
 * the result under the same mutex that guards the other public calls.
 */
#include "Upgrade.h"

#include "Script.h"

namespace simdev {

namespace {

const uint32_t kAlarmHeadBytes = 40;

std::string Digest(const sha256_ctx& running)
{
    // Working on a copy lets the running hash go on, so a digest can be taken after every read.
    sha256_ctx c = running;  // the digest resets its context
    uint8_t d[SHA256_DIGEST_SIZE];
    sha256_digest(&c, sizeof d, d);
    return ToHex(d, sizeof d);
}

Rule Answer(uint32_t command, uint32_t status, const Bytes& body)
{
    Rule r;
    r.command = command;
    r.reply = ReplySpec::Status(status, body);
    return r;
}

} // namespace

Bytes UpgradeReport(uint32_t status, uint8_t step, uint8_t sub, uint32_t progress)
{
    Bytes b(16, 0);
    PutBe32(&b[0], 16);
    PutBe32(&b[4], status);
    b[8] = step;
    b[9] = sub;
    PutBe32(&b[12], progress);
    return b;
}

// Up to 40 firmware bytes behind the length word are hashed here and counted as received, so the
// blocks only have to bring the rest. Whichever of this and Begin runs first initialises the hash;
// the other must not restart it.
void UpgradeReceiver::SetAlarmStart(const Bytes& body)
{
    std::lock_guard<std::mutex> g(mu_);
    alarmLength_ = body.size() >= 4 ? GetBe32(body.data()) : 0;
    if (!started_) {
        sha256_init(&hash_);
        started_ = true;
    }
    size_t n = body.size() >= 4 ? std::min<size_t>(body.size() - 4, kAlarmHeadBytes) : 0;
    n = size_t(std::min<uint64_t>(n, alarmLength_));
    sha256_update(&hash_, n, body.data() + 4);
    r_.firmwareBytes = n;
}

void UpgradeReceiver::Begin(std::vector<Bytes>& out)
{
    std::lock_guard<std::mutex> g(mu_);
    if (!started_) {
        sha256_init(&hash_);
        started_ = true;
    }
    r_.conn = conn_;
    // Sets the first threshold. Left at 0, it would make the first Feed send one report too many.
    nextReport_ = spec_.reportEvery;
    if (spec_.alarmHost && !spec_.quiet) {
        out.push_back(UpgradeReport(24, 0, 0, 0));
    }
}

// Runs with mu_ already held by Feed, so it must not lock it again.
void UpgradeReceiver::Finish(std::vector<Bytes>& out)
{
    r_.complete = true;
    if (spec_.finalStatus != 0)
        out.push_back(UpgradeReport(spec_.finalStatus, 0, 0, 100));
}

void UpgradeReceiver::Feed(const uint8_t* p, size_t n, int64_t timeNs, std::vector<Bytes>& out)
{
    std::lock_guard<std::mutex> g(mu_);
    if (n == 0 || r_.complete)
        return;
    total_ += n;
    // Pairs the running count, prefix bytes included, with the read's time.
    r_.arrivals.emplace_back(total_, timeNs);
    if (spec_.alarmHost) {
        // Blocks: a 4-byte prefix (chunk + 4), then the chunk; one report each.
        while (n > 0) {
            if (!inBlock_) {
                // A prefix may be split over several reads, so blockHead_ keeps its bytes until
                // there are four.
                size_t take = std::min<size_t>(n, 4 - blockHead_.size());
                blockHead_.insert(blockHead_.end(), p, p + take);
                p += take;
                n -= take;
                if (blockHead_.size() < 4)
                    break;
                const uint32_t v = GetBe32(blockHead_.data());
                blockHead_.clear();
                r_.blockPrefixes.push_back(v);
                if (v < 4 || v > 1028)
                    r_.prefixOk = false;
                // A prefix of 1028 announces 1024 bytes. One of 4 or less leaves nothing to wait
                // for, and the block ends at once.
                blockLeft_ = v >= 4 ? v - 4 : 0;
                inBlock_ = true;
            }
            size_t take = std::min<size_t>(n, blockLeft_);
            sha256_update(&hash_, take, p);
            r_.firmwareBytes += take;
            blockLeft_ -= uint32_t(take);
            p += take;
            n -= take;
            if (blockLeft_ == 0) {
                inBlock_ = false;
                // With a length of 2088, the start body's 40 bytes and a first block of 1024 make
                // 1064, reported as 50 percent; a second such block reaches 2088 and finishes. A
                // length of 0 takes this branch too, which keeps the division below from dividing
                // by zero.
                if (r_.firmwareBytes >= alarmLength_)
                    Finish(out);
                else if (!spec_.quiet)
                    out.push_back(UpgradeReport(24, 0, 0, uint32_t(r_.firmwareBytes * 100 / alarmLength_)));
                if (r_.complete)
                    break;
            }
        }
        r_.sha256 = Digest(hash_);
        return;
    }
    if (spec_.prefix && !r_.prefixSeen) {
        size_t take = std::min<size_t>(n, 4 - prefixBytes_.size());
        prefixBytes_.insert(prefixBytes_.end(), p, p + take);
        p += take;
        n -= take;
        if (prefixBytes_.size() == 4) {
            r_.prefixSeen = true;
            r_.prefix = GetBe32(prefixBytes_.data());
            if (r_.prefix < 4)
                r_.prefixOk = false;
        }
    }
    if (n > 0) {
        sha256_update(&hash_, n, p);
        r_.firmwareBytes += n;
    }
    r_.sha256 = Digest(hash_);
    // Until all four prefix bytes are in, the length is unknown and the maximum stands in, so
    // nothing can complete. A prefix of 1004 then gives 1000.
    const uint64_t whole = spec_.prefix ? (r_.prefixSeen && r_.prefix >= 4 ? r_.prefix - 4 : UINT64_MAX)
                                        : spec_.expectLength;
    if (r_.firmwareBytes > whole)
        r_.prefixOk = false;
    // One read can cross several thresholds: with reportEvery 1000, a first read of 2500 bytes
    // gives two reports and leaves the next at 3000.
    while (spec_.reportStatus != 0 && spec_.reportEvery != 0 && total_ >= nextReport_) {
        nextReport_ += spec_.reportEvery;
        out.push_back(UpgradeReport(spec_.reportStatus, spec_.step, spec_.sub, spec_.progress));
    }
    // Comes after the progress reports, so the final status is the last message. Only an exact
    // match completes.
    if (r_.firmwareBytes == whole)
        Finish(out);
}

UpgradeReceiver::Result UpgradeReceiver::Snapshot() const
{
    std::lock_guard<std::mutex> g(mu_);
    Result r = r_;
    r.conn = conn_;
    // Before any Feed there is no stored digest, so this hashes what is there: nothing, or the
    // alarm host's first bytes.
    if (r.sha256.empty() && started_)
        r.sha256 = Digest(hash_);
    return r;
}

Rule PackageIdsRule(uint32_t a, uint32_t b, uint32_t c)
{
    Bytes body(64, 0);
    PutBe32(&body[16], a);
    PutBe32(&body[20], b);
    PutBe32(&body[24], c);
    return Answer(0x111163, 1, body);
}

Rule DeviceTypeRule(const std::string& type)
{
    // The text is cut at 48 bytes, filling offsets 4 to 51; the rest stays zero.
    Bytes body(116, 0);
    for (size_t i = 0; i < type.size() && i < 48; ++i)
        body[4 + i] = uint8_t(type[i]);
    return Answer(0x113028, 1, body);
}

Rule AlarmHostRule(bool alarmHost) { return Answer(0x11124C, alarmHost ? 1 : 13, {}); }

Bytes ResumeAnswer(uint32_t continueAt, const Bytes& head)
{
    // Bytes 6 and 7 stay zero, and the head starts at offset 8.
    Bytes b(8, 0);
    PutBe32(&b[0], continueAt);
    PutBe16(&b[4], uint16_t(head.size()));
    b.insert(b.end(), head.begin(), head.end());
    return b;
}

Rule UpgradeStartRule(uint32_t command, const UpgradeSpec& spec)
{
    Rule r = Answer(command, 1, {});
    r.content = ContentKind::Upgrade;
    r.upgrade = spec;
    return r;
}

} // namespace simdev
