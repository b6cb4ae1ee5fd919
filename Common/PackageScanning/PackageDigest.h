#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/PackageScanning/PackageRecords.h"

namespace Brennic::PackageManagement {

// The result of scanning a package file: a shared handle, copies share the
// same contents, which are never changed once the scan has returned. A
// default-constructed digest has no contents; its accessors must not be used.
class PackageDigest {
public:
    struct Impl {
        std::string filePath;
        unsigned int fileLength = 0;
        PackageHeader header;
        std::vector<PackageManifest> manifests;          // in file order
        std::vector<PackageConfiguration> configurations; // in file order
    };

    PackageDigest() = default;
    explicit PackageDigest(std::shared_ptr<const Impl> contents) : impl_(std::move(contents)) {}

    bool hasContents() const { return impl_ != nullptr; }

    const std::string& filePath() const;
    unsigned int fileLength() const;
    const PackageHeader& header() const;
    const std::vector<PackageManifest>& manifests() const;
    const std::vector<PackageConfiguration>& configurations() const;

private:
    const Impl& contents() const;

    std::shared_ptr<const Impl> impl_;
};

} // namespace Brennic::PackageManagement
