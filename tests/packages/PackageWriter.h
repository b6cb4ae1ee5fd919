#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Test-only writer of firmware package files (.FFP). The system itself only
// reads packages; tests and fixtures build theirs with this. The CRCs are
// computed with zlib, independently of the code under test.
namespace PackageTesting {

// Builds a package: the 1120-byte header, the manifest table right after it,
// the configuration table after that, then the images back to back in the
// order added (the payload). build() seals it: package CRC, then header CRC.
class PackageWriter {
public:
    explicit PackageWriter(std::string version = "2.5.0.1");

    // An image and its manifest; the name is cut to its 356-byte field.
    PackageWriter& addManifest(std::string name, std::vector<char> bytes);
    // A configuration; name and id are cut to their 64-byte fields.
    PackageWriter& addConfiguration(std::string name, std::string id);

    std::vector<char> build() const;
    // Writes build() to path.
    void writeTo(const std::string& path) const;

private:
    struct Image {
        std::string name;
        std::vector<char> bytes;
    };
    struct Configuration {
        std::string name;
        std::string id;
    };

    std::string version_;
    std::vector<Image> images_;
    std::vector<Configuration> configurations_;
};

// Recomputes the package CRC (bytes 8 to the end), then the header CRC (bytes
// 4-1119), in place. Use after changing the bytes of a built package.
void SealPackage(std::vector<char>& package);

// Little-endian 32-bit fields of package bytes, such as header fields.
uint32_t GetLE32(const std::vector<char>& bytes, size_t offset);
void PutLE32(std::vector<char>& bytes, size_t offset, uint32_t value);

// Writes bytes to path, replacing the file; throws std::runtime_error on failure.
void WriteBytes(const std::string& path, const std::vector<char>& bytes);

// A new directory in the system's temporary folder, removed with everything in
// it when the object goes away.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file in the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace PackageTesting
