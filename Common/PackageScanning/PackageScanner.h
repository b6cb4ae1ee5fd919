#pragma once

#include <memory>
#include <string>

#include "Common/PackageScanning/PackageDigest.h"

namespace Brennic::PackageManagement {

// Reads package files into digests: the header, the manifest and
// configuration tables and a 512-byte preview of each image. It checks that
// the tables lie inside the file, but neither CRC nor version (that is
// PackageValidator's job). A shared handle; one scanner can scan many files.
class PackageScanner {
public:
    PackageScanner();

    // Scans the file at path into a new digest. Throws std::runtime_error
    // with a full-sentence text when the file cannot be read as a package.
    PackageDigest scan(const std::string& path);

    struct Impl {
        std::string path; // the file being or last scanned
        void scan(const std::string& path, PackageDigest::Impl& digest);
    };

private:
    std::shared_ptr<Impl> impl_;
};

// Scans one package file with a scanner of its own.
PackageDigest digestPackageFile(const std::string& path);

} // namespace Brennic::PackageManagement
