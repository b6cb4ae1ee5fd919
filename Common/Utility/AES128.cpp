/*
 * Implements the AES-128 block cipher with lookup tables built at compile time, plus CBC helpers
 * over whole 16-byte blocks. The S-box, its inverse and the encrypt and decrypt T-tables come from
 * constexpr GF(2^8) arithmetic. AES128 expands a key into 44 round-key words, which setDecryptKey
 * reorders and transforms for decryption, and it wipes them on destruction. The CBC functions make
 * a cipher per call and chain blocks in place. They take the key as an argument or use a
 * process-wide stored key that SetCBCStoredKey and ClearCBCStoredKey manage.
 */
#include "Common/Utility/AES128.h"

#include <array>
#include <cstring>
#include <optional>

#include "Common/Utility/SecretWipe.h"

namespace {

using ByteTable = std::array<uint8_t, 256>;
using WordTable = std::array<uint32_t, 256>;

constexpr uint8_t Times2(uint8_t x)
{
    // Multiplies by x: shift left, and when bit 7 falls off, reduce by 1Bh, so 80h becomes 1Bh and
    // 57h becomes AEh.
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Product in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t Multiply(uint8_t a, uint8_t b)
{
    // Shift-and-add: for each set bit of b, XOR in the current a, doubling a at each step; 57h
    // times 13h gives FEh.
    uint8_t product = 0;
    for (; b != 0; b >>= 1, a = Times2(a))
        if (b & 1)
            product ^= a;
    return product;
}

constexpr uint8_t RotateLeft8(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// The S-box of FIPS-197: multiplicative inverse followed by the affine map.
constexpr ByteTable MakeSBox()
{
    // Brute-force search for inverses; 0 has no inverse and keeps 0, so SBox[0] is just the affine
    // constant.
    ByteTable inverse{};
    for (int a = 1; a < 256; ++a)
        for (int b = 1; b < 256; ++b)
            if (Multiply(static_cast<uint8_t>(a), static_cast<uint8_t>(b)) == 1) {
                inverse[a] = static_cast<uint8_t>(b);
                break;
            }
    ByteTable sbox{};
    for (int x = 0; x < 256; ++x) {
        uint8_t b = inverse[x];
        sbox[x] = b ^ RotateLeft8(b, 1) ^ RotateLeft8(b, 2) ^ RotateLeft8(b, 3) ^ RotateLeft8(b, 4) ^ 0x63;
    }
    return sbox;
}

constexpr ByteTable SBox = MakeSBox();
// Compile-time spot check of three entries, so a change to Multiply or the affine map fails the
// build.
static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xED && SBox[0xFF] == 0x16);

constexpr ByteTable MakeInverseSBox()
{
    ByteTable inverse{};
    for (int x = 0; x < 256; ++x)
        inverse[SBox[x]] = static_cast<uint8_t>(x);
    return inverse;
}

constexpr ByteTable InverseSBox = MakeInverseSBox();

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) << 24 | uint32_t(b1) << 16 | uint32_t(b2) << 8 | b3;
}

constexpr uint32_t RotateRight32(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// T-tables: SubBytes, ShiftRows and MixColumns of one byte as a column word;
// table k is table 0 rotated right by k bytes.
constexpr std::array<WordTable, 4> MakeEncryptTables()
{
    std::array<WordTable, 4> t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = SBox[x];
        // Column (2s, s, s, 3s) is the first MixColumns column scaled by the S-box output; the
        // rotations give the same column for rows 1 to 3.
        t[0][x] = Word(Multiply(s, 2), s, s, Multiply(s, 3));
        for (int k = 1; k < 4; ++k)
            t[k][x] = RotateRight32(t[0][x], 8 * k);
    }
    return t;
}

constexpr std::array<WordTable, 4> MakeDecryptTables()
{
    std::array<WordTable, 4> t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = InverseSBox[x];
        t[0][x] = Word(Multiply(s, 0x0E), Multiply(s, 0x09), Multiply(s, 0x0D), Multiply(s, 0x0B));
        for (int k = 1; k < 4; ++k)
            t[k][x] = RotateRight32(t[0][x], 8 * k);
    }
    return t;
}

constexpr std::array<WordTable, 4> Te = MakeEncryptTables();
constexpr std::array<WordTable, 4> Td = MakeDecryptTables();

constexpr uint8_t RoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

inline uint32_t LoadBigEndian32(const uint8_t* p)
{
    return Word(p[0], p[1], p[2], p[3]);
}

inline void StoreBigEndian32(uint32_t w, uint8_t* p)
{
    p[0] = static_cast<uint8_t>(w >> 24);
    p[1] = static_cast<uint8_t>(w >> 16);
    p[2] = static_cast<uint8_t>(w >> 8);
    p[3] = static_cast<uint8_t>(w);
}

inline uint8_t Byte(uint32_t w, int index)
{
    return static_cast<uint8_t>(w >> (24 - 8 * index));
}

} // namespace

AES128::~AES128()
{
    wipe();
}

void AES128::wipe()
{
    WipeSecret(roundKeys_, sizeof roundKeys_);
}

void AES128::setEncryptKey(const uint8_t key[KeySize])
{
    uint32_t* rk = roundKeys_;
    for (int i = 0; i < 4; ++i)
        rk[i] = LoadBigEndian32(key + 4 * i);
    for (int i = 4; i < 44; ++i) {
        uint32_t temp = rk[i - 1];
        // Every fourth word applies RotWord and then SubWord, reading bytes 1, 2, 3 and 0 through
        // the S-box, with the round constant on the top byte; i = 4 uses 01h and i = 40 uses 36h.
        if (i % 4 == 0)
            temp = Word(SBox[Byte(temp, 1)] ^ RoundConstants[i / 4 - 1], SBox[Byte(temp, 2)],
                        SBox[Byte(temp, 3)], SBox[Byte(temp, 0)]);
        rk[i] = rk[i - 4] ^ temp;
    }
}

void AES128::setDecryptKey(const uint8_t key[KeySize])
{
    setEncryptKey(key);
    uint32_t* rk = roundKeys_;
    // Swaps four-word round keys end for end (0 with 40, 4 with 36, and so on). The loop stops at
    // i = j = 20, leaving the middle key in place, so decryption walks the keys forward as
    // encryption does.
    for (int i = 0, j = 40; i < j; i += 4, j -= 4)
        for (int k = 0; k < 4; ++k) {
            uint32_t temp = rk[i + k];
            rk[i + k] = rk[j + k];
            rk[j + k] = temp;
        }
    // InvMixColumns of round keys 1 to 9; Td[k][SBox[b]] is InvMixColumns of
    // byte b in row k.
    for (int i = 4; i < 40; ++i) {
        uint32_t w = rk[i];
        // Only words 4 to 39 are transformed; the first and last round keys stay as they are
        // because they serve the plain initial and final AddRoundKey.
        rk[i] = Td[0][SBox[Byte(w, 0)]] ^ Td[1][SBox[Byte(w, 1)]] ^ Td[2][SBox[Byte(w, 2)]]
            ^ Td[3][SBox[Byte(w, 3)]];
    }
}

void AES128::encryptBlock(const uint8_t in[BlockSize], uint8_t out[BlockSize]) const
{
    const uint32_t* rk = roundKeys_;
    uint32_t s0 = LoadBigEndian32(in) ^ rk[0];
    uint32_t s1 = LoadBigEndian32(in + 4) ^ rk[1];
    uint32_t s2 = LoadBigEndian32(in + 8) ^ rk[2];
    uint32_t s3 = LoadBigEndian32(in + 12) ^ rk[3];
    for (int round = 1; round < 10; ++round) {
        rk += 4;
        // ShiftRows lives in the indices: row k of output column c comes from column c+k mod 4, so
        // t0 takes row 1 from s1 and row 3 from s3.
        uint32_t t0 = Te[0][Byte(s0, 0)] ^ Te[1][Byte(s1, 1)] ^ Te[2][Byte(s2, 2)] ^ Te[3][Byte(s3, 3)] ^ rk[0];
        uint32_t t1 = Te[0][Byte(s1, 0)] ^ Te[1][Byte(s2, 1)] ^ Te[2][Byte(s3, 2)] ^ Te[3][Byte(s0, 3)] ^ rk[1];
        uint32_t t2 = Te[0][Byte(s2, 0)] ^ Te[1][Byte(s3, 1)] ^ Te[2][Byte(s0, 2)] ^ Te[3][Byte(s1, 3)] ^ rk[2];
        uint32_t t3 = Te[0][Byte(s3, 0)] ^ Te[1][Byte(s0, 1)] ^ Te[2][Byte(s1, 2)] ^ Te[3][Byte(s2, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses plain S-box bytes in place of Te before XORing
    // in the final round key.
    StoreBigEndian32(Word(SBox[Byte(s0, 0)], SBox[Byte(s1, 1)], SBox[Byte(s2, 2)], SBox[Byte(s3, 3)]) ^ rk[0], out);
    StoreBigEndian32(Word(SBox[Byte(s1, 0)], SBox[Byte(s2, 1)], SBox[Byte(s3, 2)], SBox[Byte(s0, 3)]) ^ rk[1], out + 4);
    StoreBigEndian32(Word(SBox[Byte(s2, 0)], SBox[Byte(s3, 1)], SBox[Byte(s0, 2)], SBox[Byte(s1, 3)]) ^ rk[2], out + 8);
    StoreBigEndian32(Word(SBox[Byte(s3, 0)], SBox[Byte(s0, 1)], SBox[Byte(s1, 2)], SBox[Byte(s2, 3)]) ^ rk[3], out + 12);
}

void AES128::decryptBlock(const uint8_t in[BlockSize], uint8_t out[BlockSize]) const
{
    const uint32_t* rk = roundKeys_;
    uint32_t s0 = LoadBigEndian32(in) ^ rk[0];
    uint32_t s1 = LoadBigEndian32(in + 4) ^ rk[1];
    uint32_t s2 = LoadBigEndian32(in + 8) ^ rk[2];
    uint32_t s3 = LoadBigEndian32(in + 12) ^ rk[3];
    for (int round = 1; round < 10; ++round) {
        rk += 4;
        // Inverse ShiftRows moves rows the other way: row k of column c comes from column c-k mod
        // 4, so t0 takes row 1 from s3.
        uint32_t t0 = Td[0][Byte(s0, 0)] ^ Td[1][Byte(s3, 1)] ^ Td[2][Byte(s2, 2)] ^ Td[3][Byte(s1, 3)] ^ rk[0];
        uint32_t t1 = Td[0][Byte(s1, 0)] ^ Td[1][Byte(s0, 1)] ^ Td[2][Byte(s3, 2)] ^ Td[3][Byte(s2, 3)] ^ rk[1];
        uint32_t t2 = Td[0][Byte(s2, 0)] ^ Td[1][Byte(s1, 1)] ^ Td[2][Byte(s0, 2)] ^ Td[3][Byte(s3, 3)] ^ rk[2];
        uint32_t t3 = Td[0][Byte(s3, 0)] ^ Td[1][Byte(s2, 1)] ^ Td[2][Byte(s1, 2)] ^ Td[3][Byte(s0, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const ByteTable& is = InverseSBox;
    StoreBigEndian32(Word(is[Byte(s0, 0)], is[Byte(s3, 1)], is[Byte(s2, 2)], is[Byte(s1, 3)]) ^ rk[0], out);
    StoreBigEndian32(Word(is[Byte(s1, 0)], is[Byte(s0, 1)], is[Byte(s3, 2)], is[Byte(s2, 3)]) ^ rk[1], out + 4);
    StoreBigEndian32(Word(is[Byte(s2, 0)], is[Byte(s1, 1)], is[Byte(s0, 2)], is[Byte(s3, 3)]) ^ rk[2], out + 8);
    StoreBigEndian32(Word(is[Byte(s3, 0)], is[Byte(s2, 1)], is[Byte(s1, 2)], is[Byte(s0, 3)]) ^ rk[3], out + 12);
}

// ---- CBC wrappers ----------------------------------------------------------

const uint8_t EncryptCBCIV[AES128::BlockSize] = {
    0x5A, 0x1C, 0x93, 0x3E, 0xD7, 0x42, 0x08, 0xB6, 0x6F, 0xE1, 0x27, 0x9D, 0x34, 0xC8, 0x71, 0x0B};
// Encryption and decryption with the stored key both start from this IV, so a buffer encrypted by
// one is restored by the other under the same key.
const uint8_t StoredKeyCBCIV[AES128::BlockSize] = {
    0xA3, 0x4D, 0x16, 0xF0, 0x62, 0x9B, 0xE5, 0x2C, 0x87, 0x3A, 0xD1, 0x58, 0x0E, 0xB4, 0x79, 0xC2};

namespace {

constexpr size_t BS = AES128::BlockSize;

// The stored key: a setting with no built-in value.
std::optional<std::array<uint8_t, AES128::KeySize>> storedKey;

// Chains whole blocks of data from chain (updated in place).
void EncryptBlocks(const AES128& cipher, uint8_t* data, size_t blocks, uint8_t chain[BS])
{
    // Each ciphertext block is E(plain XOR chain); it is written into chain and copied back into
    // data, so chain always ends as the last ciphertext block.
    for (size_t b = 0; b < blocks; ++b, data += BS) {
        for (size_t i = 0; i < BS; ++i)
            data[i] ^= chain[i];
        cipher.encryptBlock(data, chain);
        memcpy(data, chain, BS);
    }
}

void DecryptBlocks(const AES128& cipher, uint8_t* data, size_t blocks, uint8_t chain[BS])
{
    uint8_t plain[BS];
    for (size_t b = 0; b < blocks; ++b, data += BS) {
        cipher.decryptBlock(data, plain);
        for (size_t i = 0; i < BS; ++i) {
            // The ciphertext byte is saved before data is overwritten, because it becomes the
            // chain for the next block.
            uint8_t cipherByte = data[i];
            data[i] = plain[i] ^ chain[i];
            chain[i] = cipherByte;
        }
    }
    // Clears the last decrypted block from the stack.
    WipeSecret(plain, sizeof plain);
}

} // namespace

bool EncryptCBC(uint8_t* data, size_t length, const uint8_t key[AES128::KeySize])
{
    // Lengths that are not a multiple of 16 are rejected before anything is touched: 32 is two
    // blocks, 20 returns false, and 0 returns true with nothing changed.
    if (length % BS != 0)
        return false;
    AES128 cipher;
    cipher.setEncryptKey(key);
    uint8_t chain[BS];
    // The chain starts from a fresh copy of the fixed IV, so every call begins from the same value
    // and the constant itself never changes.
    memcpy(chain, EncryptCBCIV, BS);
    EncryptBlocks(cipher, data, length / BS, chain);
    return true;
}

bool DecryptCBC(uint8_t* data, size_t length, const uint8_t key[AES128::KeySize], uint8_t iv[AES128::BlockSize])
{
    if (length % BS != 0)
        return false;
    AES128 cipher;
    cipher.setDecryptKey(key);
    // iv is updated in place and ends holding the last ciphertext block, so a further call with it
    // continues the same chain.
    DecryptBlocks(cipher, data, length / BS, iv);
    return true;
}

bool EncryptCBCWithStoredKey(uint8_t* data, size_t length)
{
    // Returns false without touching data while no key is set, including after ClearCBCStoredKey.
    if (!storedKey)
        return false;
    AES128 cipher;
    cipher.setEncryptKey(storedKey->data());
    uint8_t chain[BS];
    memcpy(chain, StoredKeyCBCIV, BS);
    EncryptBlocks(cipher, data, length / BS, chain);
    return true;
}

bool DecryptCBCWithStoredKey(uint8_t* data, size_t length)
{
    if (!storedKey)
        return false;
    AES128 cipher;
    cipher.setDecryptKey(storedKey->data());
    uint8_t chain[BS];
    memcpy(chain, StoredKeyCBCIV, BS);
    DecryptBlocks(cipher, data, length / BS, chain);
    return true;
}

void SetCBCStoredKey(const uint8_t key[AES128::KeySize])
{
    storedKey.emplace();
    memcpy(storedKey->data(), key, AES128::KeySize);
}

void ClearCBCStoredKey()
{
    // The bytes are wiped before reset so the key does not linger in the optional's storage.
    if (storedKey)
        WipeSecret(storedKey->data(), storedKey->size());
    storedKey.reset();
}
