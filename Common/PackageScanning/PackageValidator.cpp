/*
 * Validates a package file in a fixed order: open it, read the 1120-byte header, parse and match
 * the version, then check the header CRC, then the package CRC. It stops at the first failure and
 * keeps that failure's text in the shared Impl's lastError. The public validate wraps
 * Impl::validate and turns any exception into a false result with an "Unexpected error: " text.
 * The crc32Update overloads feed byte ranges or the rest of a stream into a CRC32, and
 * verifyManifest uses them to check extracted image bytes against a manifest's crc.
 */
#include "Common/PackageScanning/PackageValidator.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>

namespace Brennic::PackageManagement {

namespace {

// The package CRC streams the file through this much memory at a time.
constexpr size_t StreamChunk = 64 * 1024;

std::string Hex32(uint32_t value)
{
    // Eight hex digits plus the terminating null; "%08X" pads, so 0x1A prints as 0000001A.
    char text[9];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string CrcMismatch(const char* what, uint32_t computed, uint32_t embedded)
{
    return std::string(what) + " CRC check failed: Computed CRC 0x" + Hex32(computed) + " != Embedded CRC 0x"
        + Hex32(embedded);
}

} // namespace

CRC32 crc32Update(CRC32 crc, const unsigned char* begin, const unsigned char* end)
{
    return crc.update(begin, static_cast<size_t>(end - begin));
}

CRC32 crc32Update(CRC32 crc, const char* begin, const char* end)
{
    return crc.update(begin, static_cast<size_t>(end - begin));
}

CRC32 crc32Update(CRC32 crc, std::istream& stream)
{
    std::vector<char> chunk(StreamChunk);
    // Each pass adds only what was read: 150000 remaining bytes go in as 65536, 65536 and 18928.
    // The short read sets failbit and ends the loop, and a stream that has already failed adds
    // nothing.
    while (stream) {
        stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        crc.update(chunk.data(), static_cast<size_t>(stream.gcount()));
    }
    return crc;
}

PackageValidator::PackageValidator() : impl_(std::make_shared<Impl>()) {}

void PackageValidator::setCrcChecks(bool headerCrc, bool packageCrc)
{
    impl_->headerCrcCheck = headerCrc;
    impl_->packageCrcCheck = packageCrc;
}

void PackageValidator::addSupportedVersion(PackageVersion version)
{
    impl_->supportedVersions.push_back(version);
}

bool PackageValidator::validate(const std::string& path)
{
    try {
        return impl_->validate(path);
    } catch (const std::exception& e) {
        impl_->lastError = std::string("Unexpected error: ") + e.what();
        return false;
    }
}

std::string PackageValidator::lastError() const
{
    return impl_->lastError;
}

bool PackageValidator::verifyManifest(const PackageManifest& manifest, const std::vector<char>& bytes)
{
    if (!manifest.valid)
        throw std::runtime_error("Invalid PackageManifest");
    const char* data = bytes.data();
    return crc32Update(CRC32(), data, data + bytes.size()).value() == manifest.crc;
}

bool PackageValidator::Impl::validate(const std::string& path)
{
    // Cleared first, so a success leaves lastError empty rather than holding an earlier failure.
    lastError.clear();
    auto fail = [this](std::string text) {
        lastError = std::move(text);
        return false;
    };

    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        return fail("Unabled to open file: " + path + " for reading");

    char bytes[PackageHeader::FileSize] = {};
    if (!file.read(bytes, sizeof bytes))
        return fail("Unable to read complete header from file: " + path);
    const PackageHeader header(bytes, sizeof bytes);

    // Read with the C library's scan rules: leading blanks skipped, signed
    // numbers, anything after the fourth number ignored.
    const std::string versionText = header.versionText();
    PackageVersion version;
    auto& n = version.numbers;
    if (sscanf(versionText.c_str(), "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]) != 4)
        return fail("Unabled to parse embedded version: " + versionText);
    if (!supportedVersions.empty()) {
        bool supported = false;
        for (const PackageVersion& candidate : supportedVersions)
            supported = supported || candidate == version;
        if (!supported)
            return fail("No matched for embbeded version: " + versionText);
    }

    // Covers bytes 4 to 1119, packageCrc included, so a file's package CRC has to be in place
    // before its header CRC is computed.
    if (headerCrcCheck) {
        const char* covered = bytes + PackageHeader::HeaderCrcStart;
        uint32_t computed = crc32Update(CRC32(), covered, bytes + sizeof bytes).value();
        if (computed != header.headerCrc)
            return fail(CrcMismatch("Header", computed, header.headerCrc));
    }

    if (packageCrcCheck) {
        // Offset 8 skips only the two CRC fields, so the rest of the header is covered as well. A
        // failed seek throws, and validate() reports that as an unexpected error.
        if (!file.seekg(PackageHeader::PackageCrcStart))
            throw std::runtime_error("Unable to seek to offset 8 in file: " + path);
        uint32_t computed = crc32Update(CRC32(), file).value();
        if (computed != header.packageCrc)
            return fail(CrcMismatch("Package", computed, header.packageCrc));
    }
    return true;
}

} // namespace Brennic::PackageManagement
