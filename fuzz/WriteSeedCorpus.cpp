// Writes the seed corpus of the package fuzz targets (a few small packages
// made by the test package writer) into corpus/<target>/ under the folder
// given as the only argument. Run by hand when the seeds need renewing:
//   cmake --build build --target write_seed_corpus && build/fuzz/write_seed_corpus fuzz/corpus

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PackageWriter.h"

using namespace PackageTesting;

namespace {

std::vector<char> Image(size_t length, char seed)
{
    std::vector<char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed + i);
    return bytes;
}

std::vector<char> Sample()
{
    return PackageWriter("2.5.0.1")
        .addManifest("CFG1.1.2.vic_fw_", Image(40, 'a'))
        .addManifest("CFG1.1.2.vic_mf", Image(600, 'b'))
        .addConfiguration("Alpha", "1234")
        .addConfiguration("Beta", "5678")
        .build();
}

void Write(const std::filesystem::path& folder, const std::string& name, const std::vector<char>& bytes)
{
    std::filesystem::create_directories(folder);
    WriteBytes((folder / name).string(), bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];

    const std::vector<char> sample = Sample();
    const std::vector<char> headerOnly = PackageWriter("1.0.0.0").build();
    std::vector<char> truncated(sample.begin(), sample.begin() + 1119);
    std::vector<char> tablesPastEnd = sample;
    PutLE32(tablesPastEnd, 308, 7); // more manifests than the file holds
    SealPackage(tablesPastEnd);
    std::vector<char> damaged = sample;
    damaged[damaged.size() - 3] ^= 0x40;
    std::vector<char> imagePastEnd = sample;
    PutLE32(imagePastEnd, 1120 + 1024 + 8, 5000); // second image's length
    SealPackage(imagePastEnd);

    Write(root / "scanner", "sample.FFP", sample);
    Write(root / "scanner", "header-only.FFP", headerOnly);
    Write(root / "scanner", "truncated-header.FFP", truncated);
    Write(root / "scanner", "tables-past-end.FFP", tablesPastEnd);

    Write(root / "validator", "sample.FFP", sample);
    Write(root / "validator", "damaged-payload.FFP", damaged);
    Write(root / "validator", "short-version.FFP", PackageWriter("2.5.0").build());
    Write(root / "validator", "truncated-header.FFP", truncated);

    Write(root / "extractor", "sample.FFP", sample);
    Write(root / "extractor", "image-past-end.FFP", imagePastEnd);
    Write(root / "extractor", "header-only.FFP", headerOnly);
    return 0;
}
