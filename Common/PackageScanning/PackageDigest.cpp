/*
 * Read-only accessors of a scanned package, each returning a reference into the shared contents
 * through contents(), which asserts that a handle is present; the references stay valid while any
 * copy of the digest holds the contents.
 */
#include "Common/PackageScanning/PackageDigest.h"

#include <cassert>

namespace Brennic::PackageManagement {

const PackageDigest::Impl& PackageDigest::contents() const
{
    assert(impl_ && "PackageDigest used without contents");
    return *impl_;
}

const std::string& PackageDigest::filePath() const
{
    return contents().filePath;
}

unsigned int PackageDigest::fileLength() const
{
    return contents().fileLength;
}

const PackageHeader& PackageDigest::header() const
{
    return contents().header;
}

const std::vector<PackageManifest>& PackageDigest::manifests() const
{
    return contents().manifests;
}

const std::vector<PackageConfiguration>& PackageDigest::configurations() const
{
    return contents().configurations;
}

} // namespace Brennic::PackageManagement
