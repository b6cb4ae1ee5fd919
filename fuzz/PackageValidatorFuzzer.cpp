// Validates arbitrary file bytes as a firmware package; validation reports
// every failure as a result and must never throw.

#include <cstdint>
#include <cstdlib>

#include "Common/PackageScanning/PackageValidator.h"
#include "FuzzInputFile.h"

using namespace Brennic::PackageManagement;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzInputFile(data, size);

    PackageValidator validator;
    validator.setCrcChecks(true, true);
    if (validator.validate(path) != validator.lastError().empty())
        abort();

    // With the CRC checks off and a version list set, the version path runs.
    PackageValidator versions;
    versions.addSupportedVersion(PackageVersion(2, 5, 0, 1));
    if (versions.validate(path) != versions.lastError().empty())
        abort();
    return 0;
}
