#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/PackageScanning/PackageDigest.h"

namespace Brennic::PackageManagement {

// Takes things out of a scanned package: manifests by a piece of their name,
// configurations by id or name, and image bytes. Keeps the package file open
// for reading. A shared handle: copies share the open file and its position.
// Every failure is a std::runtime_error with a full-sentence text.
class PackageExtractor {
public:
    // An extractor without contents: every operation throws.
    PackageExtractor() = default;
    // Opens path (which need not be the file the digest was scanned from).
    PackageExtractor(const PackageDigest& digest, const std::string& path);

    // The first manifest whose name contains text; an empty, not-valid record
    // when none does.
    PackageManifest findManifest(const std::string& text) const;
    PackageManifest findMfManifest(const std::string& prefix) const;       // prefix + "_mf"
    PackageManifest findFirmwareManifest(const std::string& prefix) const; // prefix + "_fw_"

    // The first configuration whose id (text starting with a digit) or name
    // (otherwise) equals text; an empty, not-valid record when none does.
    PackageConfiguration findConfiguration(const std::string& text) const;

    // The manifest's image bytes. After a failed read the file stays failed
    // and every later extract fails; a new extractor is needed.
    std::vector<char> extract(const PackageManifest& manifest);

    const PackageDigest& digest() const;
    const std::string& path() const;

    struct Impl;

private:
    Impl& contents() const;

    std::shared_ptr<Impl> impl_;
};

} // namespace Brennic::PackageManagement
