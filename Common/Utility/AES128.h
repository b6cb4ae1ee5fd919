#pragma once

#include <cstddef>
#include <cstdint>

// AES-128 (FIPS-197) on single 16-byte blocks, table driven. One object holds
// the key schedule of one direction; it is wiped when the object goes away.
class AES128 {
public:
    static constexpr size_t BlockSize = 16;
    static constexpr size_t KeySize = 16;

    AES128() = default;
    ~AES128();
    AES128(const AES128&) = delete;
    AES128& operator=(const AES128&) = delete;

    // Expands key into the 11 encryption round keys.
    void setEncryptKey(const uint8_t key[KeySize]);
    void encryptBlock(const uint8_t in[BlockSize], uint8_t out[BlockSize]) const;

    // The schedule of the equivalent inverse cipher: the encryption round keys
    // in reverse order, InvMixColumns applied to rounds 1 to 9.
    void setDecryptKey(const uint8_t key[KeySize]);
    void decryptBlock(const uint8_t in[BlockSize], uint8_t out[BlockSize]) const;

    // Overwrites the key schedule with zeros.
    void wipe();

private:
    uint32_t roundKeys_[44] = {};
};

// AES-128-CBC in place over data[0, length). length must be a multiple of 16:
// any other length is refused, the data left untouched and false returned.
// The key schedule lives only for the call and is wiped afterwards.
//
// EncryptCBC chains from the fixed EncryptCBCIV.
bool EncryptCBC(uint8_t* data, size_t length, const uint8_t key[AES128::KeySize]);
// DecryptCBC chains from iv; on return iv holds the last ciphertext block, so a
// further call continues the chain.
bool DecryptCBC(uint8_t* data, size_t length, const uint8_t key[AES128::KeySize],
                uint8_t iv[AES128::BlockSize]);

// CBC with the stored key (a setting, empty until set) and the fixed
// StoredKeyCBCIV. Whole 16-byte blocks only: a shorter tail stays as it is.
// Without a stored key nothing is done and false is returned.
bool EncryptCBCWithStoredKey(uint8_t* data, size_t length);
bool DecryptCBCWithStoredKey(uint8_t* data, size_t length);

// Sets or forgets the key of the stored-key pair (process-wide).
void SetCBCStoredKey(const uint8_t key[AES128::KeySize]);
void ClearCBCStoredKey();

// The fixed initialisation vectors of EncryptCBC and of the stored-key pair.
extern const uint8_t EncryptCBCIV[AES128::BlockSize];
extern const uint8_t StoredKeyCBCIV[AES128::BlockSize];
