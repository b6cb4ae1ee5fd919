// Scans arbitrary file bytes as a firmware package and, when that succeeds,
// looks up and extracts everything the package lists.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Common/PackageScanning/PackageExtractor.h"
#include "Common/PackageScanning/PackageScanner.h"
#include "Common/PackageScanning/PackageValidator.h"
#include "FuzzInputFile.h"

using namespace Brennic::PackageManagement;

namespace {

template <typename Call>
void Try(Call call)
{
    try {
        call();
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzInputFile(data, size);
    PackageDigest digest;
    try {
        digest = digestPackageFile(path);
    } catch (const std::runtime_error&) {
        return 0;
    }

    PackageExtractor extractor(digest, path);
    for (const PackageManifest& listed : digest.manifests()) {
        const std::string name = listed.nameText();
        Try([&] {
            PackageManifest found = extractor.findManifest(name.empty() ? "vic" : name);
            std::vector<char> bytes = extractor.extract(found);
            PackageValidator::verifyManifest(found, bytes);
        });
        // A fresh extractor per image, since a failed read fails the stream.
        Try([&] { PackageExtractor(digest, path).extract(listed); });
    }
    for (const PackageConfiguration& listed : digest.configurations()) {
        Try([&] { extractor.findConfiguration(listed.idText()); });
        Try([&] { extractor.findConfiguration(listed.nameText()); });
    }
    Try([&] { extractor.findMfManifest("A"); });
    Try([&] { extractor.findFirmwareManifest("A"); });
    return 0;
}
