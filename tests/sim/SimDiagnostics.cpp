// The drive's diagnostic access: the challenge of the Diagnostics Information
// (C000h), the unlock that checks the answer (C001h), the Diagnostics Identify
// record (C002h) and the SMART clearing (C100h).
#include <algorithm>
#include <cstring>
#include <random>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "SimulatedDrive.h"
#include "LittleEndian.h"

namespace sim {

namespace {

constexpr uint16_t ACTION_DIAG_INFO = 0xC000;
constexpr uint16_t ACTION_DIAG_UNLOCK = 0xC001;
constexpr uint16_t ACTION_DIAG_IDENTIFY = 0xC002;
constexpr uint16_t ACTION_CLEAR_SMART = 0xC100;

constexpr uint16_t STATUS_NOT_PRECEDED = 0xC001;
constexpr uint16_t STATUS_INVALID_LEVEL = 0xC002;
constexpr uint16_t STATUS_WRONG_ANSWER = 0xC003;
constexpr uint16_t STATUS_TOO_MANY_ATTEMPTS = 0xC004;

constexpr size_t CHALLENGE_OFFSET = 256;
constexpr size_t CHALLENGE_SIZE = 256;
constexpr size_t DIAG_INFO_LEVEL_OFFSET = 4;
constexpr size_t IDENTIFY_LEVEL_OFFSET = 88;
constexpr uint8_t DEVICE_STATE_NOT_READY = 1;

using Challenge = std::array<uint8_t, CHALLENGE_SIZE>;

// The drive's side of the answer: AES-128 in CBC mode from this fixed IV,
// decrypted with OpenSSL, independently of the library that encrypts it.
// OpenSSL keeps per-thread state (its error queue) in the test bed's thread
// that answers the drive; it is released before the answer is given, since
// that thread can still be ending when a test process exits and the leak
// check would then report the state as lost.
constexpr uint8_t ANSWER_IV[16] = {0x5A, 0x1C, 0x93, 0x3E, 0xD7, 0x42, 0x08, 0xB6,
                                   0x6F, 0xE1, 0x27, 0x9D, 0x34, 0xC8, 0x71, 0x0B};

bool DecryptAnswer(uint8_t* answer, const std::array<uint8_t, 16>& key)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int moved = 0;
    bool done = context && EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), ANSWER_IV) == 1 &&
                EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                EVP_DecryptUpdate(context, answer, &moved, answer, CHALLENGE_SIZE) == 1 && moved == CHALLENGE_SIZE;
    EVP_CIPHER_CTX_free(context);
    OPENSSL_thread_stop();
    return done;
}

// An ATA string: two characters per word, the first in the high byte;
// padded with blanks.
void PutText(uint8_t* bytes, size_t offset, size_t length, const char* text)
{
    const size_t n = strlen(text);
    for (size_t i = 0; i < length; ++i)
        bytes[offset + (i ^ 1)] = static_cast<uint8_t>(i < n ? text[i] : ' ');
}

// The Diagnostics Identify record of a plain drive: 8 chip enables of 2 dies,
// 2048 blocks of 256 pages of 16 KiB each.
Sector DefaultDiagIdentify()
{
    Sector r{};
    uint8_t* b = r.data();
    PutText(b, 0, 16, "SIM1.0");
    PutText(b, 16, 16, "HW-A2");
    PutText(b, 32, 16, "ROM 1.3");
    Put16(b, 48, 2);       // firmware type
    Put16(b, 64, 16384);   // NAND page size
    Put16(b, 66, 8);       // chip enables
    Put16(b, 68, 32);      // sectors per physical page
    const uint8_t readId[8] = {0x2C, 0x84, 0x64, 0x54, 0xA9, 0x00, 0x00, 0x00};
    std::copy(readId, readId + 8, b + 72);
    PutText(b, 80, 8, "12:00:00");
    PutText(b, 90, 80, "sim-firmware 1.0");
    PutText(b, 170, 80, "SIMCFG01.cfg");
    Put16(b, 250, 2);      // dies per chip enable
    Put16(b, 252, 2048);   // blocks per die
    Put16(b, 254, 256);    // pages per block
    Put32(b, 256, 8u * 2 * 2048 * 256 * 32);  // raw size in sectors
    Put32(b, 260, 17);     // program/erase count
    return r;
}

}  // namespace

struct SimulatedDrive::Diagnostics {
    std::array<uint8_t, 16> key{};
    std::mt19937 random;
    std::optional<Challenge> nextChallenge;
    std::optional<Challenge> pendingChallenge;  // handed out, not yet answered
    uint16_t highestLevel = 3;
    int attemptLimit = 3;
    int wrongAnswers = 0;
    uint16_t level = 0;
    Sector identify = DefaultDiagIdentify();
    int clearBusyReads = 0;
    int clearRecoveryReads = 0;
    int recoveryPending = 0;  // not-ready status reads for the next C000h
    int clears = 0;
};

void SimulatedDrive::installDiagnostics()
{
    diagnostics_ = std::make_shared<Diagnostics>();
    diagnostics_->random.seed(static_cast<unsigned>(node_) * 7919u + 17u);

    setVendorAction(ACTION_DIAG_INFO, 0, {[this](const Sector&) {
                        Diagnostics& d = *diagnostics_;
                        Challenge challenge;
                        if (d.nextChallenge) {
                            challenge = *d.nextChallenge;
                            d.nextChallenge.reset();
                        } else {
                            for (uint8_t& byte : challenge)
                                byte = static_cast<uint8_t>(d.random());
                        }
                        std::copy(challenge.begin(), challenge.end(), diagInfo_.begin() + CHALLENGE_OFFSET);
                        d.pendingChallenge = challenge;
                        if (d.recoveryPending > 0) {
                            StatusOverride notReady;
                            notReady.deviceState = DEVICE_STATE_NOT_READY;
                            notReady.reads = d.recoveryPending;
                            statusOverrides_.push_back(notReady);
                            d.recoveryPending = 0;
                        }
                        return SctResult{0, {diagInfo_.begin(), diagInfo_.end()}};
                    }});

    setVendorAction(ACTION_DIAG_UNLOCK, ANY_FUNCTION, {[this](const Sector& key) {
                        Diagnostics& d = *diagnostics_;
                        const uint16_t level = static_cast<uint16_t>(key[2] | key[3] << 8);
                        const std::optional<Challenge> challenge = d.pendingChallenge;
                        d.pendingChallenge.reset();
                        auto grant = [&](uint16_t granted) {
                            d.level = granted;
                            Put16(diagInfo_.data(), DIAG_INFO_LEVEL_OFFSET, granted);
                            Put16(d.identify.data(), IDENTIFY_LEVEL_OFFSET, granted);
                            return SctResult{0, {}};
                        };
                        if (level == 0)
                            return grant(0);
                        if (d.wrongAnswers >= d.attemptLimit)
                            return SctResult{STATUS_TOO_MANY_ATTEMPTS, {}};
                        if (!challenge)
                            return SctResult{STATUS_NOT_PRECEDED, {}};
                        if (level > d.highestLevel)
                            return SctResult{STATUS_INVALID_LEVEL, {}};

                        uint8_t answer[CHALLENGE_SIZE];
                        std::copy(key.begin() + CHALLENGE_OFFSET, key.end(), answer);
                        if (!DecryptAnswer(answer, d.key) ||
                            memcmp(answer, challenge->data(), CHALLENGE_SIZE) != 0) {
                            ++d.wrongAnswers;
                            return SctResult{STATUS_WRONG_ANSWER, {}};
                        }
                        d.wrongAnswers = 0;
                        return grant(level);
                    }});

    const VendorAction identify{[this](const Sector&) {
        const Sector& record = diagnostics_->identify;
        return SctResult{0, {record.begin(), record.end()}};
    }};
    setVendorAction(ACTION_DIAG_IDENTIFY, 0, identify);
    setVendorAction(ACTION_DIAG_IDENTIFY, 1, identify);

    setVendorAction(ACTION_CLEAR_SMART, 0, {[this](const Sector&) {
                        Diagnostics& d = *diagnostics_;
                        ++d.clears;
                        busyReads_ = d.clearBusyReads;
                        d.recoveryPending = d.clearRecoveryReads;
                        return SctResult{0, {}};
                    }});
}

void SimulatedDrive::setDiagnosticKey(const std::array<uint8_t, 16>& key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    diagnostics_->key = key;
}

void SimulatedDrive::setNextChallenge(const std::array<uint8_t, 256>& challenge)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    diagnostics_->nextChallenge = challenge;
}

void SimulatedDrive::setHighestUnlockLevel(uint16_t level)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    diagnostics_->highestLevel = level;
}

void SimulatedDrive::setUnlockAttemptLimit(int wrongAnswers)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    diagnostics_->attemptLimit = wrongAnswers;
}

uint16_t SimulatedDrive::unlockLevel() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return diagnostics_->level;
}

void SimulatedDrive::setDiagIdentifyBytes(size_t offset, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (size_t i = 0; i < bytes.size() && offset + i < SECTOR; ++i)
        diagnostics_->identify[offset + i] = bytes[i];
}

Sector SimulatedDrive::diagIdentify() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return diagnostics_->identify;
}

void SimulatedDrive::setClearSmartPhases(int busyReads, int recoveryReads)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    diagnostics_->clearBusyReads = busyReads;
    diagnostics_->clearRecoveryReads = recoveryReads;
}

int SimulatedDrive::smartClears() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return diagnostics_->clears;
}

}  // namespace sim
