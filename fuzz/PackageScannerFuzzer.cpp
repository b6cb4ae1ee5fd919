// Scans arbitrary file bytes as a firmware package.

#include <cstdint>
#include <stdexcept>

#include "Common/PackageScanning/PackageScanner.h"
#include "FuzzInputFile.h"

using namespace Brennic::PackageManagement;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        // Bytes that are no package throw runtime_error, caught below, which ends the input
        // without a failure.
        PackageDigest digest = digestPackageFile(FuzzInputFile(data, size));
        // Touch every record read.
        size_t sum = digest.header().versionText().size();
        for (const PackageManifest& manifest : digest.manifests())
            sum += manifest.nameText().size() + manifest.preview[511];
        for (const PackageConfiguration& configuration : digest.configurations())
            sum += configuration.nameText().size() + configuration.idText().size();
        // The sum only keeps these reads from being dropped as unused; it is not expected to reach
        // size_t(-1).
        if (sum == size_t(-1))
            abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
