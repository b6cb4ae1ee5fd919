/*
 * Builds firmware package images in memory for tests and writes them to disk. The layout is a
 * 1120-byte header, then one 1024-byte manifest record per image, then one 1176-byte record per
 * configuration, then the image bytes back to back. PackageWriter keeps images and configurations
 * in call order. build() lays out a zero-filled buffer, fills it with little-endian 32-bit values
 * and truncated text, and adds the zlib CRC-32s last. Tests use SealPackage, GetLE32 and PutLE32
 * to read, alter and reseal a built package, and TempDirectory gives them a scratch folder that is
 * deleted with its contents on destruction.
 */
#include "PackageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

namespace PackageTesting {

namespace {

// PutText copies without range checks, so each field's offset plus width must fit its record. They
// do: version 268+32=300 of 1120, manifest name 16+356=372 of 1024, configuration id 64+64=128 of
// 1176.
constexpr size_t HeaderSize = 1120;
constexpr size_t ManifestSize = 1024;
constexpr size_t ConfigurationSize = 1176;

// Header fields.
constexpr size_t HeaderCrcField = 0;
constexpr size_t PackageCrcField = 4;
constexpr size_t VersionField = 268;
constexpr size_t VersionWidth = 32;
constexpr size_t ManifestOffsetField = 304;
constexpr size_t ManifestCountField = 308;
constexpr size_t ConfigurationOffsetField = 316;
constexpr size_t ConfigurationCountField = 324;
constexpr size_t PayloadOffsetField = 328;

// Manifest and configuration fields.
constexpr size_t ManifestCrcField = 0;
constexpr size_t ManifestImageOffsetField = 4;
constexpr size_t ManifestLengthField = 8;
constexpr size_t ManifestNameField = 16;
constexpr size_t ManifestNameWidth = 356;
constexpr size_t ConfigurationNameField = 0;
constexpr size_t ConfigurationIdField = 64;
constexpr size_t ConfigurationTextWidth = 64;

// Standard zlib CRC-32 seeded with 0; the length is narrowed to zlib's uInt.
uint32_t Crc(const char* data, size_t length)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

// Copies at most width bytes and writes no terminator. Padding comes from the zero-filled buffer,
// so a text of exactly width bytes fills its field with no zero byte after it.
void PutText(std::vector<char>& bytes, size_t offset, const std::string& text, size_t width)
{
    memcpy(bytes.data() + offset, text.data(), std::min(text.size(), width));
}

} // namespace

PackageWriter::PackageWriter(std::string version) : version_(std::move(version)) {}

PackageWriter& PackageWriter::addManifest(std::string name, std::vector<char> bytes)
{
    images_.push_back({std::move(name), std::move(bytes)});
    return *this;
}

PackageWriter& PackageWriter::addConfiguration(std::string name, std::string id)
{
    configurations_.push_back({std::move(name), std::move(id)});
    return *this;
}

std::vector<char> PackageWriter::build() const
{
    // Example: images of 10 and 20 bytes and one configuration put the manifests at 1120, the
    // configurations at 1120+2*1024=3168 and the payload at 3168+1176=4344, giving a 4374-byte
    // package.
    const size_t manifestOffset = HeaderSize;
    const size_t configurationOffset = manifestOffset + images_.size() * ManifestSize;
    const size_t payloadOffset = configurationOffset + configurations_.size() * ConfigurationSize;
    size_t payloadSize = 0;
    for (const Image& image : images_)
        payloadSize += image.bytes.size();

    // The zero fill pads every text field and leaves unset bytes at 0, including both CRC fields
    // until sealing.
    std::vector<char> package(payloadOffset + payloadSize, 0);
    PutText(package, VersionField, version_, VersionWidth);
    PutLE32(package, ManifestOffsetField, static_cast<uint32_t>(manifestOffset));
    PutLE32(package, ManifestCountField, static_cast<uint32_t>(images_.size()));
    PutLE32(package, ConfigurationOffsetField, static_cast<uint32_t>(configurationOffset));
    PutLE32(package, ConfigurationCountField, static_cast<uint32_t>(configurations_.size()));
    PutLE32(package, PayloadOffsetField, static_cast<uint32_t>(payloadOffset));

    // Offsets stored in the manifests are relative to the payload start, 0 then 10 in the example,
    // while the bytes themselves land at payloadOffset plus that offset.
    size_t imageOffset = 0;
    for (size_t i = 0; i < images_.size(); ++i) {
        const Image& image = images_[i];
        const size_t record = manifestOffset + i * ManifestSize;
        PutLE32(package, record + ManifestCrcField, Crc(image.bytes.data(), image.bytes.size()));
        PutLE32(package, record + ManifestImageOffsetField, static_cast<uint32_t>(imageOffset));
        PutLE32(package, record + ManifestLengthField, static_cast<uint32_t>(image.bytes.size()));
        PutText(package, record + ManifestNameField, image.name, ManifestNameWidth);
        // Skips the copy for an empty image, whose data() may be null; its manifest still records
        // length 0.
        if (!image.bytes.empty())
            memcpy(package.data() + payloadOffset + imageOffset, image.bytes.data(), image.bytes.size());
        imageOffset += image.bytes.size();
    }
    for (size_t i = 0; i < configurations_.size(); ++i) {
        const size_t record = configurationOffset + i * ConfigurationSize;
        PutText(package, record + ConfigurationNameField, configurations_[i].name, ConfigurationTextWidth);
        PutText(package, record + ConfigurationIdField, configurations_[i].id, ConfigurationTextWidth);
    }
    // Sealing comes last so both CRCs cover the final bytes, including every record.
    SealPackage(package);
    return package;
}

void PackageWriter::writeTo(const std::string& path) const
{
    WriteBytes(path, build());
}

void SealPackage(std::vector<char>& package)
{
    if (package.size() < HeaderSize)
        throw std::runtime_error("SealPackage: fewer bytes than a package header");
    // The package CRC skips bytes 0-7, which hold both CRC fields, so it can be written first. The
    // header CRC then covers bytes 4-1119, which include the new package CRC, so it has to come
    // second.
    PutLE32(package, PackageCrcField, Crc(package.data() + 8, package.size() - 8));
    PutLE32(package, HeaderCrcField, Crc(package.data() + 4, HeaderSize - 4));
}

uint32_t GetLE32(const std::vector<char>& bytes, size_t offset)
{
    // Reads through a raw pointer, so offset+4 must lie within bytes. The unsigned cast keeps
    // high-bit bytes from sign-extending.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(std::vector<char>& bytes, size_t offset, uint32_t value)
{
    // Writes the least significant byte first, so 0x12345678 becomes 78 56 34 12. Going through
    // at() makes an out-of-range field throw std::out_of_range.
    for (size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<char>(value >> (8 * i));
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checked after close, so a failed open, write or flush all surface as the one runtime_error.
    if (!file)
        throw std::runtime_error("Cannot write " + path);
}

TempDirectory::TempDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "packagetest.XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so pattern then holds the
    // created path.
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
}

TempDirectory::~TempDirectory()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

} // namespace PackageTesting
