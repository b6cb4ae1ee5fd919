/*
 * Tests the scanner that turns a package file into a digest. The file holds a 1120-byte header, a
 * table of 1024-byte manifest records, a table of 1176-byte configuration records, and the image
 * payload. The tests cover header parsing from raw bytes, the text extracted from record fields,
 * table reading with duplicates kept, preview bytes copied into manifests, and the bounds checks
 * that reject tables lying outside the file. Packages are built with PackageWriter and then
 * patched in place with PutLE32 at header offsets taken from PackageHeader.
 */
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/PackageScanning/PackageScanner.h"
#include "PackageWriter.h"
#include "ThrownText.h"

using namespace Brennic::PackageManagement;
using namespace PackageTesting;

namespace {

// Field positions come from the PackageHeader layout, so the patches hit the same bytes the header
// constructor reads.
constexpr size_t ManifestOffsetField = offsetof(PackageHeader, manifestOffset);
constexpr size_t ManifestCountField = offsetof(PackageHeader, manifestCount);
constexpr size_t ConfigurationOffsetField = offsetof(PackageHeader, configurationOffset);
constexpr size_t ConfigurationCountField = offsetof(PackageHeader, configurationCount);
constexpr size_t PayloadOffsetField = offsetof(PackageHeader, payloadOffset);

// Byte i is seed + i * 7, cut to a char; seed 1 gives 1, 8, 15, and so on.
std::vector<char> Bytes(size_t length, char seed)
{
    std::vector<char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

class PackageScannerTest : public testing::Test {
protected:
    // Writes the bytes under the given name in the temporary directory and returns the path. Calls
    // that use the default name all reuse package.FFP.
    std::string write(const std::vector<char>& bytes, const std::string& name = "package.FFP")
    {
        std::string path = dir.file(name);
        WriteBytes(path, bytes);
        return path;
    }

    TempDirectory dir;
};

} // namespace

// The constructor takes exactly 1120 bytes; both one byte short and one byte over are rejected
// with the same message.
TEST(PackageHeader, IsBuiltFromExactly1120Bytes)
{
    std::vector<char> bytes(1121, 0);
    for (size_t size : {0u, 1119u, 1121u})
        EXPECT_EQ(ThrownText([&] { PackageHeader(bytes.data(), size); }),
                  "PackageHeader requires 1120 bytes to initialize")
            << size;

    // Fields are little-endian 32-bit values. The two CRCs are at bytes 0 and 4, and the version
    // text is at byte 268.
    PutLE32(bytes, 0, 0x11223344);
    PutLE32(bytes, 4, 0xA1B2C3D4);
    PutLE32(bytes, ManifestOffsetField, 0x01020304);
    PutLE32(bytes, ManifestCountField, 5);
    PutLE32(bytes, ConfigurationOffsetField, 0x0000FFFF);
    PutLE32(bytes, ConfigurationCountField, 6);
    // A value with the top bit set must come back unchanged as an unsigned value.
    PutLE32(bytes, PayloadOffsetField, 0x80000000);
    // Only 7 bytes are copied; the zero byte that follows in the buffer is what ends versionText.
    memcpy(bytes.data() + 268, "2.5.0.1", 7);
    PackageHeader header(bytes.data(), 1120);
    EXPECT_EQ(header.headerCrc, 0x11223344u);
    EXPECT_EQ(header.packageCrc, 0xA1B2C3D4u);
    EXPECT_EQ(header.manifestOffset, 0x01020304u);
    EXPECT_EQ(header.manifestCount, 5u);
    EXPECT_EQ(header.configurationOffset, 0x0000FFFFu);
    EXPECT_EQ(header.configurationCount, 6u);
    EXPECT_EQ(header.payloadOffset, 0x80000000u);
    EXPECT_EQ(header.versionText(), "2.5.0.1");
}

// Text ends at the first byte outside 0x20 to 0x7E. NUL, 0x1F, 0x7F and 0x80 all stop it, while
// space and '~' are kept.
TEST(RecordFieldText, EndsAtTheFirstUnprintableByteOrTheField)
{
    struct Case { std::string field; std::string text; };
    for (const Case& c : {Case{std::string("ABC\0DEF", 7), "ABC"}, Case{"AB\x1F" "CD", "AB"},
                          Case{"AB\x7F" "CD", "AB"}, Case{"AB\x80" "CD", "AB"}, Case{"~ !", "~ !"},
                          Case{"ABCDEFGH", "ABCDEFGH"}}) {
        EXPECT_EQ(RecordFieldText(c.field.data(), c.field.size()), c.text);
    }
    EXPECT_EQ(RecordFieldText("ABCDEFGH", 4), "ABCD") << "never past the field";
}

TEST_F(PackageScannerTest, ReadsTablesInFileOrderWithValidRecords)
{
    std::vector<char> big = Bytes(600, 1);
    std::string path = write(PackageWriter("2.5.0.1")
                                 .addManifest("A.1.2.vic_fw", big)
                                 .addManifest("dup.vic", Bytes(20, 2))
                                 .addManifest("dup.vic", Bytes(30, 3))
                                 .addConfiguration("First", "100")
                                 .addConfiguration("Second", "200")
                                 .build());

    PackageScanner scanner;
    PackageDigest digest = scanner.scan(path);
    ASSERT_TRUE(digest.hasContents());
    EXPECT_EQ(digest.filePath(), path);
    // The file length is the header plus three 1024-byte manifests, two 1176-byte configurations
    // and 600 + 20 + 30 image bytes: 1120 + 3072 + 2352 + 650 = 7194.
    EXPECT_EQ(digest.fileLength(), 1120u + 3 * 1024 + 2 * 1176 + 650);
    EXPECT_EQ(digest.header().versionText(), "2.5.0.1");

    ASSERT_EQ(digest.manifests().size(), 3u);
    const char* names[] = {"A.1.2.vic_fw", "dup.vic", "dup.vic"};
    // Offsets are relative to the payload and follow each other: 0, 0 + 600, then 600 + 20.
    const uint32_t offsets[] = {0, 600, 620}, lengths[] = {600, 20, 30};
    for (size_t i = 0; i < 3; ++i) {
        const PackageManifest& m = digest.manifests()[i];
        EXPECT_TRUE(m.valid);
        EXPECT_EQ(m.nameText(), names[i]);
        EXPECT_EQ(m.offset, offsets[i]);
        EXPECT_EQ(m.length, lengths[i]);
    }
    ASSERT_EQ(digest.configurations().size(), 2u);
    EXPECT_EQ(digest.configurations()[0].nameText(), "First");
    EXPECT_EQ(digest.configurations()[0].idText(), "100");
    EXPECT_EQ(digest.configurations()[1].nameText(), "Second");
    EXPECT_EQ(digest.configurations()[1].idText(), "200");
    EXPECT_TRUE(digest.configurations()[1].valid);

    // Copies of a digest share its contents.
    PackageDigest copy = digest;
    // The manifest vector's address is the same in both digests, which shows the copy shares the
    // data rather than duplicating it.
    EXPECT_EQ(&copy.manifests(), &digest.manifests());

    // The same scanner goes on to another file with a new digest.
    std::string other = write(PackageWriter("1.0.0.0").build(), "other.FFP");
    // Scanning another file returns a new digest and leaves the first one's three manifests
    // untouched.
    PackageDigest second = scanner.scan(other);
    EXPECT_EQ(second.filePath(), other);
    EXPECT_TRUE(second.manifests().empty());
    EXPECT_EQ(digest.manifests().size(), 3u);

    EXPECT_EQ(digestPackageFile(path).manifests().size(), 3u);
}

// A manifest's preview occupies record bytes 372 to 883 (512 bytes). The scanner fills it from the
// image, and bytes 884 to 1023 keep what the file holds.
TEST_F(PackageScannerTest, PreviewReplacesManifestBytes372To883Only)
{
    std::vector<char> image = Bytes(600, 5);
    std::vector<char> package = PackageWriter().addManifest("big", image).addManifest("small", Bytes(10, 9)).build();
    // Mark the reserved tail of the first manifest in the file.
    const size_t manifest = GetLE32(package, ManifestOffsetField);
    // Fills record bytes 372 to 1023 of the first manifest with 0xEE. The preview must then
    // overwrite the first 512 of these, and the rest must survive.
    memset(package.data() + manifest + 372, '\xEE', 1024 - 372);
    PackageDigest digest = digestPackageFile(write(package));

    const PackageManifest& big = digest.manifests()[0];
    EXPECT_EQ(0, memcmp(big.preview, image.data(), 512));
    for (size_t i = 884; i < 1024; ++i)
        ASSERT_EQ(reinterpret_cast<const unsigned char*>(&big)[i], 0xEE) << i;

    // The last image holds 10 bytes before the end of the file.
    const PackageManifest& small = digest.manifests()[1];
    // Only the 10 bytes present in the file are compared for the last image.
    EXPECT_EQ(0, memcmp(small.preview, Bytes(10, 9).data(), 10));
}

TEST_F(PackageScannerTest, HeaderSizeAndOpenFailures)
{
    std::string missing = dir.file("missing.FFP");
    EXPECT_EQ(ThrownText([&] { PackageScanner().scan(missing); }),
              "Unable to open file: " + missing + " for binary read");
    // A file shorter than the 1120-byte header, including an empty file, fails before any table is
    // read.
    EXPECT_EQ(ThrownText([&] { digestPackageFile(write(std::vector<char>(1119, 0))); }),
              "File is too small to read package header");
    EXPECT_EQ(ThrownText([&] { digestPackageFile(write({})); }), "File is too small to read package header");

    // 1120 zero bytes: no tables, no previews.
    PackageDigest digest = digestPackageFile(write(std::vector<char>(1120, 0)));
    EXPECT_EQ(digest.fileLength(), 1120u);
    EXPECT_TRUE(digest.manifests().empty());
    EXPECT_TRUE(digest.configurations().empty());
}

TEST_F(PackageScannerTest, TablesMustLieInsideTheFile)
{
    // One empty image and one configuration: the configuration table ends
    // exactly at the end of the file, the manifest table just before it.
    const std::vector<char> base = PackageWriter().addManifest("only.vic", {}).addConfiguration("C", "1").build();
    const uint32_t length = static_cast<uint32_t>(base.size());
    const uint32_t configurations = GetLE32(base, ConfigurationOffsetField);
    // The base package is 1120 + 1024 + 1176 bytes with an empty image, so the configuration table
    // ends exactly at the file end.
    ASSERT_EQ(configurations + 1176u, length);

    const std::string manifestError = "File is too small to read package manifests";
    const std::string configurationError = "File is too small to read package configurations";
    struct Patch {
        size_t field;
        uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        std::string error; // empty: the scan succeeds
    };
    // A table passes when offset + count * record size is at most the file length. The sizes must
    // not wrap in 32 bits: 0x00400000 * 1024 and 0x20000000 * 1176 are both multiples of 2^32.
    // Moving the manifest table to length - 1024 makes it overlap the configuration table and
    // still passes, so overlap is not checked. A configuration offset of length + 1 fails even
    // with no records.
    const Case cases[] = {
        {"unchanged", {}, ""},
        {"manifest table ending exactly at the end", {{ManifestOffsetField, length - 1024}}, ""},
        {"manifest table one byte past the end", {{ManifestOffsetField, length - 1023}}, manifestError},
        {"more manifests than the file holds", {{ManifestCountField, 3}}, manifestError},
        {"manifest count whose size wraps to 0 in 32 bits", {{ManifestCountField, 0x00400000}}, manifestError},
        {"manifest table far beyond the file", {{ManifestOffsetField, 0xFFFFFFFF}}, manifestError},
        {"no manifests at an offset inside the file", {{ManifestCountField, 0}, {ManifestOffsetField, 2000}}, ""},
        {"configuration table one byte past the end", {{ConfigurationOffsetField, configurations + 1}},
         configurationError},
        {"configuration table starting inside, running past the end", {{ConfigurationCountField, 2}},
         configurationError},
        {"configuration count whose size wraps to 0 in 32 bits", {{ConfigurationCountField, 0x20000000}},
         configurationError},
        {"no configurations, offset at the very end", {{ConfigurationCountField, 0}, {ConfigurationOffsetField, length}},
         ""},
        {"no configurations, offset past the end", {{ConfigurationCountField, 0}, {ConfigurationOffsetField, length + 1}},
         configurationError},
    };
    for (const Case& c : cases) {
        // Every case starts from an unpatched copy of the base package.
        std::vector<char> package = base;
        for (const Patch& patch : c.patches)
            PutLE32(package, patch.field, patch.value);
        std::string path = write(package);
        if (c.error.empty())
            EXPECT_NO_THROW(digestPackageFile(path)) << c.what;
        else
            EXPECT_EQ(ThrownText([&] { digestPackageFile(path); }), c.error) << c.what;
    }
}

// The scanner checks neither CRCs nor the version text, and it keeps a manifest whose image offset
// lies far past the file.
TEST_F(PackageScannerTest, StoresHeaderAsReadAndToleratesImagesBeyondTheFile)
{
    std::vector<char> package = PackageWriter("not a version").addManifest("x.vic", Bytes(16, 4)).build();
    // Damage both CRCs and point the image far beyond the end of the file.
    PutLE32(package, 0, 0xDEADBEEF);
    PutLE32(package, 4, 0x01234567);
    // Writes into the first manifest record at byte 4; the digest then reports that value as the
    // manifest's offset.
    PutLE32(package, GetLE32(package, ManifestOffsetField) + 4, 0x7FFFFFFF);
    PackageDigest digest = digestPackageFile(write(package));
    EXPECT_EQ(digest.header().headerCrc, 0xDEADBEEFu);
    EXPECT_EQ(digest.header().packageCrc, 0x01234567u);
    EXPECT_EQ(digest.header().versionText(), "not a version");
    ASSERT_EQ(digest.manifests().size(), 1u);
    EXPECT_EQ(digest.manifests()[0].offset, 0x7FFFFFFFu);
}
