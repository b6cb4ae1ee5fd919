/*
 * Tests the AES-128 block cipher and the CBC helpers built on it. Single blocks are checked both
 * ways against the FIPS-197 example vectors, and EncryptCBC and DecryptCBC against the SP 800-38A
 * CBC chain. EncryptCBC always chains from the fixed EncryptCBCIV. DecryptCBC takes a caller IV
 * and leaves it holding the last ciphertext block, so separate calls continue one chain.
 * Whole-block lengths are required, and a refused call leaves data and IV untouched. The
 * stored-key variants chain from StoredKeyCBCIV, pass over a partial tail, and fail while no key
 * is set; the StoredKeyCBC fixture clears that process-wide key after each test.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Utility/AES128.h"

namespace {

// Turns each pair of hex digits into one byte; because the loop needs i + 1 inside the text, an
// odd trailing digit is dropped.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// NIST SP 800-38A, F.2.1 and F.2.2 (CBC-AES128).
const std::vector<uint8_t> CbcKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const std::vector<uint8_t> CbcIv = Hex("000102030405060708090a0b0c0d0e0f");
const std::vector<uint8_t> CbcPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172a" "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef" "f69f2445df4f9b17ad2b417be66c3710");
const std::vector<uint8_t> CbcCipher = Hex(
    "7649abac8119b246cee98e9b12e9197d" "5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e22229516" "3ff1caa1681fac09120eca307586e1a7");

// Bytes i * 37 + 11 taken mod 256, so index 0 gives 11, index 1 gives 48 and index 7 gives 270 -
// 256 = 14; 37 is odd, so any 256 consecutive bytes are all different.
std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// Restores the absence of a stored key after each test.
class StoredKeyCBC : public testing::Test {
protected:
    // TearDown also runs after a failed assertion, so a key set by one test never reaches the next
    // one.
    void TearDown() override { ClearCBCStoredKey(); }
};

} // namespace

TEST(AES128, Fips197ExampleVectorsBothWays)
{
    // Each case pairs a key with one plaintext block and its expected ciphertext block; both
    // directions are checked for every case.
    struct Case { const char* key; const char* plain; const char* cipher; };
    for (Case c : {Case{"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
                        "69c4e0d86a7b0430d8cdb78070b4c55a"},  // Appendix C.1
                   Case{"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
                        "3925841d02dc09fbdc118597196a0b32"}}) {  // Appendix B
        std::vector<uint8_t> key = Hex(c.key), plain = Hex(c.plain), cipher = Hex(c.cipher);
        uint8_t out[16];

        // Separate objects are used: one is given the key through setEncryptKey and the other
        // through setDecryptKey.
        AES128 encryptor;
        encryptor.setEncryptKey(key.data());
        encryptor.encryptBlock(plain.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher) << c.key;

        AES128 decryptor;
        decryptor.setDecryptKey(key.data());
        decryptor.decryptBlock(cipher.data(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain) << c.key;
    }
}

TEST(AES128, EncryptCBCMatchesThePublishedVector)
{
    // EncryptCBC chains from its own fixed IV; pre-XORing the first block with
    // (published IV ^ fixed IV) makes it compute the published chain.
    std::vector<uint8_t> data = CbcPlain;
    // CBC encrypts the first block as E(P1 ^ IV). Feeding P1 ^ published IV ^ EncryptCBCIV under
    // the fixed IV therefore yields E(P1 ^ published IV). Later blocks chain on ciphertext, so
    // they need no change.
    for (size_t i = 0; i < 16; ++i)
        data[i] ^= CbcIv[i] ^ EncryptCBCIV[i];
    EXPECT_TRUE(EncryptCBC(data.data(), data.size(), CbcKey.data()));
    EXPECT_EQ(data, CbcCipher);
}

TEST(AES128, DecryptCBCMatchesThePublishedVectorAndContinuesTheChain)
{
    std::vector<uint8_t> data = CbcCipher;
    std::vector<uint8_t> iv = CbcIv;
    // Decryption works in place, and the IV argument is left holding the last ciphertext block,
    // which is what the next check compares.
    EXPECT_TRUE(DecryptCBC(data.data(), data.size(), CbcKey.data(), iv.data()));
    EXPECT_EQ(data, CbcPlain);
    EXPECT_EQ(iv, std::vector<uint8_t>(CbcCipher.end() - 16, CbcCipher.end()));

    // Two calls of two blocks each, the IV carried between them, give the same.
    data = CbcCipher;
    iv = CbcIv;
    // After the first 32 bytes, iv holds ciphertext block 2, which is exactly the IV the second
    // half of the chain needs.
    EXPECT_TRUE(DecryptCBC(data.data(), 32, CbcKey.data(), iv.data()));
    EXPECT_TRUE(DecryptCBC(data.data() + 32, 32, CbcKey.data(), iv.data()));
    EXPECT_EQ(data, CbcPlain);
}

// 256 bytes make 16 whole blocks; encrypting the same input twice from the fixed IV must give
// identical output.
TEST(AES128, CBCRoundTripOf256BytesIsRepeatable)
{
    const std::vector<uint8_t> original = Pattern(256);
    std::vector<uint8_t> first = original, second = original;
    ASSERT_TRUE(EncryptCBC(first.data(), first.size(), CbcKey.data()));
    ASSERT_TRUE(EncryptCBC(second.data(), second.size(), CbcKey.data()));
    EXPECT_NE(first, original);
    EXPECT_EQ(first, second) << "the IV is fixed, so equal inputs give equal outputs";

    // A copy of EncryptCBCIV is needed because DecryptCBC overwrites the IV it is given.
    uint8_t iv[16];
    memcpy(iv, EncryptCBCIV, sizeof iv);
    ASSERT_TRUE(DecryptCBC(first.data(), first.size(), CbcKey.data(), iv));
    EXPECT_EQ(first, original);
}

TEST(AES128, CBCRefusesLengthsThatAreNotWholeBlocks)
{
    // None of these lengths is a multiple of 16, so both calls must return false without writing
    // to the data or to the IV.
    for (size_t length : {1u, 15u, 17u, 255u}) {
        // One guard byte behind the data must stay untouched as well.
        std::vector<uint8_t> buffer = Pattern(length + 1);
        const std::vector<uint8_t> before = buffer;
        uint8_t iv[16];
        memcpy(iv, CbcIv.data(), sizeof iv);
        EXPECT_FALSE(EncryptCBC(buffer.data(), length, CbcKey.data())) << length;
        EXPECT_FALSE(DecryptCBC(buffer.data(), length, CbcKey.data(), iv)) << length;
        EXPECT_EQ(buffer, before) << length;
        EXPECT_EQ(0, memcmp(iv, CbcIv.data(), sizeof iv)) << length;
    }
    // Zero bytes count as a whole number of blocks, so the call succeeds and must not touch the
    // single byte it is pointed at.
    uint8_t nothing[1] = {0x5A};
    EXPECT_TRUE(EncryptCBC(nothing, 0, CbcKey.data()));
    EXPECT_EQ(nothing[0], 0x5A);
}

// The stored-key functions report failure and leave the data as it was while no key is stored,
// including after a set followed by a clear.
TEST_F(StoredKeyCBC, WithoutAKeyNothingIsDone)
{
    std::vector<uint8_t> data = Pattern(64);
    const std::vector<uint8_t> before = data;
    EXPECT_FALSE(EncryptCBCWithStoredKey(data.data(), data.size()));
    EXPECT_FALSE(DecryptCBCWithStoredKey(data.data(), data.size()));
    EXPECT_EQ(data, before);

    SetCBCStoredKey(CbcKey.data());
    ClearCBCStoredKey();
    EXPECT_FALSE(EncryptCBCWithStoredKey(data.data(), data.size()));
    EXPECT_EQ(data, before);
}

TEST_F(StoredKeyCBC, EncryptsWholeBlocksOnlyAndLeavesTheTail)
{
    SetCBCStoredKey(CbcKey.data());

    // Against the published chain, shifted to the second fixed IV as above.
    std::vector<uint8_t> data = CbcPlain;
    // Same first-block shift as above, but against StoredKeyCBCIV, since the stored-key path
    // chains from that IV.
    for (size_t i = 0; i < 16; ++i)
        data[i] ^= CbcIv[i] ^ StoredKeyCBCIV[i];
    EXPECT_TRUE(EncryptCBCWithStoredKey(data.data(), data.size()));
    EXPECT_EQ(data, CbcCipher);

    // 20 bytes are one whole block plus a 4-byte tail: the first 16 bytes must change, the last 4
    // must not, and decryption must restore all 20.
    std::vector<uint8_t> twenty = Pattern(20);
    const std::vector<uint8_t> original = twenty;
    EXPECT_TRUE(EncryptCBCWithStoredKey(twenty.data(), twenty.size()));
    EXPECT_NE(std::vector<uint8_t>(twenty.begin(), twenty.begin() + 16),
              std::vector<uint8_t>(original.begin(), original.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(twenty.begin() + 16, twenty.end()),
              std::vector<uint8_t>(original.begin() + 16, original.end()));
    EXPECT_TRUE(DecryptCBCWithStoredKey(twenty.data(), twenty.size()));
    EXPECT_EQ(twenty, original);

    // Fewer than 16 bytes leave no whole block. Unlike EncryptCBC, which refuses such a length,
    // this call succeeds and changes nothing.
    std::vector<uint8_t> fifteen = Pattern(15);
    EXPECT_TRUE(EncryptCBCWithStoredKey(fifteen.data(), fifteen.size()));
    EXPECT_EQ(fifteen, Pattern(15));
}
