#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "Common/PackageScanning/PackageRecords.h"
#include "Common/Utility/CRC32.h"

namespace Brennic::PackageManagement {

// A package version: the four numbers of "%d.%d.%d.%d", in order.
struct PackageVersion {
    std::array<int32_t, 4> numbers{};

    PackageVersion() = default;
    PackageVersion(int32_t a, int32_t b, int32_t c, int32_t d) : numbers{a, b, c, d} {}
    bool operator==(const PackageVersion&) const = default;
};

// Decides whether a file is an intact firmware package: a readable header, a
// version that reads as four numbers (and is supported, when a list is set),
// and, when switched on, matching header and package CRCs. The outcome is a
// truth value with the cause of the failure kept in lastError(); nothing is
// thrown. A shared handle: copies share the settings and the last error.
class PackageValidator {
public:
    PackageValidator();

    // Both checks start switched off.
    void setCrcChecks(bool headerCrc, bool packageCrc);
    // While the list is empty, any version that parses is accepted.
    void addSupportedVersion(PackageVersion version);

    bool validate(const std::string& path);
    // The cause of the last failed validation; empty after a success.
    std::string lastError() const;

    // Whether bytes match the manifest's CRC. Throws std::runtime_error
    // "Invalid PackageManifest" for a record that is not valid.
    static bool verifyManifest(const PackageManifest& manifest, const std::vector<char>& bytes);

    struct Impl {
        bool headerCrcCheck = false;
        bool packageCrcCheck = false;
        std::string lastError;
        std::vector<PackageVersion> supportedVersions;

        bool validate(const std::string& path);
    };

private:
    std::shared_ptr<Impl> impl_;
};

// Adds every byte of a range, or of a stream from its current position to its
// end, to crc and returns the result; take CRC32::value() of it.
CRC32 crc32Update(CRC32 crc, const unsigned char* begin, const unsigned char* end);
CRC32 crc32Update(CRC32 crc, const char* begin, const char* end);
CRC32 crc32Update(CRC32 crc, std::istream& stream);

} // namespace Brennic::PackageManagement
