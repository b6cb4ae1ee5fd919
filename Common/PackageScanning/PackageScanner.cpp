#include "Common/PackageScanning/PackageScanner.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace Brennic::PackageManagement {

namespace {

#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr size_t ScratchReserve = 1024 * 1024;
#endif

[[noreturn]] void Fail(const std::string& text)
{
    throw std::runtime_error(text);
}

// Reads count records of RecordSize bytes from offset, after checking that
// they lie inside the file; each table is one read, then cut into records.
template <typename Record>
void ReadTable(std::ifstream& file, uint64_t fileLength, uint32_t offset, uint32_t count,
               std::vector<char>& scratch, std::vector<Record>& records, const char* tableName)
{
    const std::string tooSmall = std::string("File is too small to read package ") + tableName;
    uint64_t tableBytes = uint64_t(count) * Record::FileSize;
    if (fileLength < uint64_t(offset) + tableBytes)
        Fail(tooSmall);
    if (!file.seekg(offset))
        Fail(std::string("Unable to seek to package ") + tableName + " offset: " + std::to_string(offset));
    if (count == 0)
        return;
    scratch.resize(tableBytes);
    if (!file.read(scratch.data(), static_cast<std::streamsize>(tableBytes)))
        Fail(tooSmall); // the file shrank since its length was taken
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        records.push_back(Record::fromFileBytes(scratch.data() + uint64_t(i) * Record::FileSize));
}

// Copies the first bytes of each image into its manifest. An image that lies
// (partly) beyond the end of the file gets what could be read, zeros after.
void ReadPreviews(std::ifstream& file, const PackageHeader& header, std::vector<PackageManifest>& manifests)
{
    for (PackageManifest& manifest : manifests) {
        char preview[PackageManifest::PreviewSize] = {};
        file.clear();
        if (file.seekg(uint64_t(header.payloadOffset) + manifest.offset))
            file.read(preview, sizeof preview);
        memcpy(manifest.preview, preview, sizeof preview);
    }
}

} // namespace

PackageScanner::PackageScanner() : impl_(std::make_shared<Impl>()) {}

PackageDigest PackageScanner::scan(const std::string& path)
{
    auto contents = std::make_shared<PackageDigest::Impl>();
    impl_->scan(path, *contents);
    return PackageDigest(std::move(contents));
}

void PackageScanner::Impl::scan(const std::string& filePath, PackageDigest::Impl& digest)
{
    path = filePath;
    std::ifstream file(filePath, std::ios::in | std::ios::binary);
    if (!file.is_open())
        Fail("Unable to open file: " + filePath + " for binary read");

    digest.filePath = filePath;
    file.seekg(0, std::ios::end);
    std::streamoff end = file.tellg();
    uint64_t fileLength = end > 0 ? uint64_t(end) : 0;
    digest.fileLength = static_cast<unsigned int>(fileLength);
    std::vector<char> scratch;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Under the sanitizers this reserve costs more than a whole scan of a
    // small input, so the fuzzing build (scripts/fuzz.sh) goes without it.
    scratch.reserve(ScratchReserve);
#endif

    if (fileLength < PackageHeader::FileSize)
        Fail("File is too small to read package header");
    if (!file.seekg(0))
        Fail("Unable to seek to package header offset: 0");
    scratch.resize(PackageHeader::FileSize);
    file.read(scratch.data(), PackageHeader::FileSize);
    digest.header = PackageHeader(scratch.data(), static_cast<size_t>(file.gcount()));
    const PackageHeader& header = digest.header;

    ReadTable(file, fileLength, header.manifestOffset, header.manifestCount, scratch, digest.manifests,
              "manifests");
    ReadTable(file, fileLength, header.configurationOffset, header.configurationCount, scratch,
              digest.configurations, "configurations");
    ReadPreviews(file, header, digest.manifests);
}

PackageDigest digestPackageFile(const std::string& path)
{
    PackageScanner scanner;
    return scanner.scan(path);
}

} // namespace Brennic::PackageManagement
