#include "app/CustomData.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Common/Utility/AtaStrings.h"
#include "Common/Utility/FileAccess.h"

const uint8_t CustomDataSignature[16] = {'Q', 'Z', '_', 'C', 'u', 's', 't', 'o', 'm', 'D', 'a', 't', 'a', 0, 'C', 'o'};

namespace {

constexpr size_t kTrailerSize = sizeof(CustomDataTrailer);
constexpr size_t kNameOffset = 4;
constexpr size_t kTypeOffset = 44;
constexpr size_t kSignatureOffset = 48;

[[noreturn]] void Fail(const char* text)
{
    throw new std::runtime_error(text);
}

// A whole file as ReadFileToBuffer gives it.
struct FileBytes {
    std::unique_ptr<char[]> data;
    uint32_t size = 0;

    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(data.get()); }
};

// Reads the file, or throws the given text when it yields no data.
FileBytes ReadWholeFile(const char* path, const char* failure)
{
    FileBytes file;
    char* buffer = nullptr;
    ReadFileToBuffer(path, &buffer, &file.size, 1);
    file.data.reset(buffer);
    if (!file.data || file.size == 0)
        Fail(failure);
    return file;
}

FileBytes ReadBinaryFile(const char* path)
{
    return ReadWholeFile(path, "Cannot open Binary File for reading");
}

CustomDataTrailer DecodeTrailer(const uint8_t* bytes)
{
    CustomDataTrailer trailer;
    trailer.dataLength = ReadLittleEndian32(bytes, 4);
    memcpy(trailer.name, bytes + kNameOffset, sizeof(trailer.name));
    trailer.type = ReadLittleEndian32(bytes + kTypeOffset, 4);
    memcpy(trailer.signature, bytes + kSignatureOffset, sizeof(trailer.signature));
    return trailer;
}

void PutLittleEndian32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void EncodeTrailer(const CustomDataTrailer& trailer, uint8_t* bytes)
{
    PutLittleEndian32(bytes, trailer.dataLength);
    memcpy(bytes + kNameOffset, trailer.name, sizeof(trailer.name));
    PutLittleEndian32(bytes + kTypeOffset, trailer.type);
    memcpy(bytes + kSignatureOffset, trailer.signature, sizeof(trailer.signature));
}

// The trailer of a new block: the name copied with a limit of 40 characters,
// zero-padded, so a name of 40 characters or more has no terminating zero.
CustomDataTrailer MakeTrailer(uint32_t dataLength, const char* name, uint32_t type)
{
    CustomDataTrailer trailer{};
    trailer.dataLength = dataLength;
    if (name)
        memcpy(trailer.name, name, strnlen(name, sizeof(trailer.name)));
    trailer.type = type;
    memcpy(trailer.signature, CustomDataSignature, sizeof(trailer.signature));
    return trailer;
}

std::vector<CustomDataRecord> ListRecords(const FileBytes& file)
{
    std::vector<CustomDataRecord> records;
    if (file.size <= kTrailerSize)
        return records;
    // p is the position of the trailer under examination; p + 64 never
    // exceeds the file size, and no trailer is looked for at position 0.
    uint64_t p = file.size - kTrailerSize;
    while (p > 0) {
        const uint8_t* at = file.bytes() + p;
        if (memcmp(at + kSignatureOffset, CustomDataSignature, sizeof(CustomDataSignature)) != 0)
            break;
        CustomDataRecord record;
        record.trailer = DecodeTrailer(at);
        if (record.trailer.dataLength > p)
            break;  // the data would start before the file does
        record.dataOffset = static_cast<uint32_t>(p - record.trailer.dataLength);
        records.push_back(record);
        if (record.dataOffset <= kTrailerSize)
            break;  // no room left for another trailer
        p = record.dataOffset - kTrailerSize;
    }
    return records;
}

const CustomDataRecord* FindType(const std::vector<CustomDataRecord>& records, uint32_t type)
{
    for (const CustomDataRecord& record : records)
        if (record.trailer.type == type)
            return &record;
    return nullptr;
}

// Writes outFile as inFile without the block appended last of the given type.
// Returns false when there is no such block or anything fails.
bool RemoveLastBlockOfType(const char* inFile, const char* outFile, uint32_t type)
{
    try {
        const FileBytes file = ReadBinaryFile(inFile);
        const std::vector<CustomDataRecord> records = ListRecords(file);
        const CustomDataRecord* record = FindType(records, type);
        if (!record)
            return false;
        if (WriteBufferToFile(outFile, file.bytes(), record->dataOffset, 0, SEEK_SET, 1) != 0)
            return false;
        const uint64_t tail = uint64_t{record->dataOffset} + record->trailer.dataLength + kTrailerSize;
        if (tail < file.size &&
            WriteBufferToFile(outFile, file.bytes() + tail, static_cast<uint32_t>(file.size - tail), 0, SEEK_END,
                              0) != 0)
            return false;
        return true;
    } catch (std::runtime_error* error) {
        delete error;
        return false;
    }
}

}  // namespace

std::vector<CustomDataRecord> ListCustomData(const char* path)
{
    return ListRecords(ReadBinaryFile(path));
}

std::vector<uint8_t> GetCustomData(const char* path, uint32_t type)
{
    // One read serves both the listing and the copy, so the record always
    // describes the bytes it is copied from.
    const FileBytes file = ReadBinaryFile(path);
    const std::vector<CustomDataRecord> records = ListRecords(file);
    const CustomDataRecord* record = FindType(records, type);
    if (!record)
        Fail("Custom Data with specified type not found.");
    const uint8_t* data = file.bytes() + record->dataOffset;
    return std::vector<uint8_t>(data, data + record->trailer.dataLength);
}

int32_t AddCustomData(const char* inFile, const char* outFile, const char* dataFile, const char* name, uint32_t type)
{
    const bool removed = RemoveLastBlockOfType(inFile, outFile, type);
    const FileBytes base = ReadBinaryFile(removed ? outFile : inFile);
    const FileBytes data = ReadWholeFile(dataFile, "Cannot open Custom Data File for reading");

    uint8_t trailer[kTrailerSize];
    EncodeTrailer(MakeTrailer(data.size, name, type), trailer);

    if (WriteBufferToFile(outFile, base.bytes(), base.size, 0, SEEK_SET, 1) != 0 ||
        WriteBufferToFile(outFile, data.bytes(), data.size, 0, SEEK_END, 0) != 0 ||
        WriteBufferToFile(outFile, trailer, sizeof(trailer), 0, SEEK_END, 0) != 0)
        Fail("Cannot write Binary File");
    return 0;
}
