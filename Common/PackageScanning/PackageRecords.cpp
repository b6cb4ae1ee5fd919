/*
 * Decodes the fixed-size package records from raw file bytes. Each record is first copied byte for
 * byte over its packed layout, then every multi-byte number is re-read little-endian, so the
 * result does not depend on the host's byte order. RecordFieldText turns text fields into strings
 * and needs no terminator inside the field.
 */
#include "Common/PackageScanning/PackageRecords.h"

#include <cstring>
#include <stdexcept>

namespace Brennic::PackageManagement {

namespace {

uint32_t ReadLittleEndian32(const char* bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes) + offset;
    // Bytes 78 56 34 12 give 0x12345678; reading through unsigned char keeps high bytes from
    // sign-extending.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::string RecordFieldText(const char* field, size_t width)
{
    size_t length = 0;
    // A field full of printable bytes yields all width bytes; "fw" followed by a zero byte yields
    // "fw". Bytes from 80h up stop the scan whether char is signed or not.
    while (length < width && field[length] >= 0x20 && field[length] <= 0x7E)
        ++length;
    return std::string(field, length);
}

PackageHeader::PackageHeader(const char* bytes, size_t size)
{
    if (size != FileSize)
        throw std::runtime_error("PackageHeader requires 1120 bytes to initialize");
    // The byte fields first, then every number decoded little-endian.
    memcpy(static_cast<void*>(this), bytes, FileSize);
    headerCrc = ReadLittleEndian32(bytes, offsetof(PackageHeader, headerCrc));
    packageCrc = ReadLittleEndian32(bytes, offsetof(PackageHeader, packageCrc));
    manifestOffset = ReadLittleEndian32(bytes, offsetof(PackageHeader, manifestOffset));
    manifestCount = ReadLittleEndian32(bytes, offsetof(PackageHeader, manifestCount));
    configurationOffset = ReadLittleEndian32(bytes, offsetof(PackageHeader, configurationOffset));
    configurationCount = ReadLittleEndian32(bytes, offsetof(PackageHeader, configurationCount));
    payloadOffset = ReadLittleEndian32(bytes, offsetof(PackageHeader, payloadOffset));
}

PackageManifest PackageManifest::fromFileBytes(const char* bytes)
{
    PackageManifest manifest;
    // valid lies just past the first FileSize bytes, so this copy leaves it false until the next
    // steps set it.
    memcpy(static_cast<void*>(&manifest), bytes, FileSize);
    manifest.crc = ReadLittleEndian32(bytes, offsetof(PackageManifest, crc));
    manifest.offset = ReadLittleEndian32(bytes, offsetof(PackageManifest, offset));
    manifest.length = ReadLittleEndian32(bytes, offsetof(PackageManifest, length));
    manifest.valid = true;
    return manifest;
}

PackageConfiguration PackageConfiguration::fromFileBytes(const char* bytes)
{
    PackageConfiguration configuration;
    memcpy(static_cast<void*>(&configuration), bytes, FileSize);
    configuration.valid = true;
    return configuration;
}

} // namespace Brennic::PackageManagement
