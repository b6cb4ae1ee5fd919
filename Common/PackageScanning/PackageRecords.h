#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The records of a firmware package file (.FFP). All numbers in the file are
// little-endian; the records are decoded from file bytes field by field.
namespace Brennic::PackageManagement {

// The text of a fixed-width text field: its bytes up to the first byte that is
// not printable ASCII (outside 20h-7Eh), or the whole field.
std::string RecordFieldText(const char* field, size_t width);

// The package header at file offset 0.
struct __attribute__((packed)) PackageHeader {
    static constexpr size_t FileSize = 1120;
    // The header CRC covers bytes 4-1119, so it includes packageCrc.
    static constexpr size_t HeaderCrcStart = 4;
    // The package CRC covers every byte from offset 8 to the end of the file.
    static constexpr size_t PackageCrcStart = 8;

    uint32_t headerCrc = 0;
    uint32_t packageCrc = 0;
    uint8_t reserved8[260] = {};
    char version[32] = {};           // "%d.%d.%d.%d"
    uint8_t reserved300[4] = {};
    uint32_t manifestOffset = 0;     // file offset of the manifest table
    uint32_t manifestCount = 0;
    uint8_t reserved312[4] = {};
    uint32_t configurationOffset = 0; // file offset of the configuration table
    uint8_t reserved320[4] = {};
    uint32_t configurationCount = 0;
    uint32_t payloadOffset = 0;      // manifest offsets count from here
    uint8_t reserved332[788] = {};

    PackageHeader() = default;
    // Decodes exactly FileSize bytes; any other size throws std::runtime_error.
    PackageHeader(const char* bytes, size_t size);

    std::string versionText() const { return RecordFieldText(version, sizeof version); }
};

// One image of the package. In memory, after a scan, bytes 372-883 hold the
// first 512 bytes of the image (preview) instead of the file's bytes there,
// and valid tells a record read from a file from the empty "not found" record.
struct __attribute__((packed)) PackageManifest {
    static constexpr size_t FileSize = 1024;
    static constexpr size_t PreviewSize = 512;

    uint32_t crc = 0;     // CRC-32 of the image bytes
    uint32_t offset = 0;  // relative to PackageHeader::payloadOffset
    uint32_t length = 0;
    uint8_t reserved12[4] = {};
    char name[356] = {};
    uint8_t preview[PreviewSize] = {};
    uint8_t reserved884[140] = {};
    bool valid = false;

    PackageManifest() = default;
    // Decodes FileSize bytes of a manifest table; the result is valid.
    static PackageManifest fromFileBytes(const char* bytes);

    std::string nameText() const { return RecordFieldText(name, sizeof name); }
};

// One drive configuration of the package.
struct __attribute__((packed)) PackageConfiguration {
    static constexpr size_t FileSize = 1176;

    char name[64] = {};
    char id[64] = {};
    uint8_t reserved128[1048] = {};
    bool valid = false;

    PackageConfiguration() = default;
    // Decodes FileSize bytes of a configuration table; the result is valid.
    static PackageConfiguration fromFileBytes(const char* bytes);

    std::string nameText() const { return RecordFieldText(name, sizeof name); }
    std::string idText() const { return RecordFieldText(id, sizeof id); }
};

static_assert(sizeof(PackageHeader) == PackageHeader::FileSize);
static_assert(offsetof(PackageHeader, version) == 268);
static_assert(offsetof(PackageHeader, manifestOffset) == 304);
static_assert(offsetof(PackageHeader, manifestCount) == 308);
static_assert(offsetof(PackageHeader, configurationOffset) == 316);
static_assert(offsetof(PackageHeader, configurationCount) == 324);
static_assert(offsetof(PackageHeader, payloadOffset) == 328);
static_assert(offsetof(PackageManifest, name) == 16);
static_assert(offsetof(PackageManifest, preview) == 372);
static_assert(offsetof(PackageManifest, valid) == PackageManifest::FileSize);
static_assert(sizeof(PackageManifest) == PackageManifest::FileSize + 1);
static_assert(offsetof(PackageConfiguration, id) == 64);
static_assert(offsetof(PackageConfiguration, valid) == PackageConfiguration::FileSize);
static_assert(sizeof(PackageConfiguration) == PackageConfiguration::FileSize + 1);

} // namespace Brennic::PackageManagement
