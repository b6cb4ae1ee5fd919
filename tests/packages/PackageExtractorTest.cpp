/*
 * Tests the extractor, which is built from a scanned digest and the package path. Lookups of
 * manifests and configurations answer from that digest, and extract reads image bytes from the
 * file. Each test builds a package with PackageWriter, writes it through the fixture's open
 * helper, and then checks the returned records, the extracted bytes or the thrown message captured
 * by ThrownText. A failed read leaves the extractor's stream unusable, and copies of the extractor
 * share that stream, so only a newly constructed extractor can read the file again. A
 * default-constructed extractor rejects every call.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/PackageScanning/PackageExtractor.h"
#include "Common/PackageScanning/PackageScanner.h"
#include "Common/PackageScanning/PackageValidator.h"
#include "PackageWriter.h"
#include "ThrownText.h"

using namespace Brennic::PackageManagement;
using namespace PackageTesting;

namespace {

// Produces a repeatable image whose byte i is seed XOR (i * 31), cut to a char. For seed 'a'
// (0x61), byte 0 is 0x61 and byte 1 is 0x61 ^ 0x1F = 0x7E, so different seeds or lengths give
// different contents.
std::vector<char> Image(size_t length, char seed)
{
    std::vector<char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed ^ (i * 31));
    return bytes;
}

// Returns true when the first Record::FileSize bytes of the object are all zero. Any members laid
// out after those bytes are not inspected.
template <typename Record>
bool AllZeroFileBytes(const Record& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < Record::FileSize; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

class PackageExtractorTest : public testing::Test {
protected:
    // Writes the package and opens an extractor on it.
    PackageExtractor open(const std::vector<char>& package)
    {
        // Every call reuses the same file name and stores it in path, so later checks can compare
        // against it or reopen the file.
        path = dir.file("package.FFP");
        WriteBytes(path, package);
        // The file is scanned into a digest first; the extractor then keeps that digest and opens
        // the path for reading.
        return PackageExtractor(digestPackageFile(path), path);
    }

    TempDirectory dir;
    std::string path;
};

} // namespace

// Manifest i is given an image of length 10 + i, so the length of the returned record shows which
// name matched.
TEST_F(PackageExtractorTest, FindManifestTakesTheFirstNameContainingTheText)
{
    struct Case {
        std::vector<std::string> names;
        std::string text;
        int found; // index into names, -1 for none
    };
    // Matching is substring containment in file order, not equality. In the second case
    // "XA.1.2.vic_fw" comes first and contains "A.1.2.vic", so index 0 wins. The name text ends at
    // a NUL or an unprintable byte, and only 356 bytes of a name are stored, so "NTAIL" is never
    // seen.
    const Case cases[] = {
        {{"A.1.2.vic_fw", "XA.1.2.vic_fw"}, "A.1.2.vic", 0},
        {{"XA.1.2.vic_fw", "A.1.2.vic_fw"}, "A.1.2.vic", 0},
        {{"XA.1.2.vic_fw", "A.1.2.vic_fw"}, "A.1.2.vic_fw", 0},
        {{"XA.1.2.vic_fw", "A.1.2.vic_fw"}, "B.1.2.vic", -1},
        {{"a.1.2.vic"}, "A.1.2.vic", -1}, // case-sensitive
        {{std::string("ABCDEFGHIJ\0KLMN", 15)}, "HIJ", 0},
        {{std::string("ABCDEFGHIJ\0KLMN", 15)}, "KLMN", -1},
        {{"ABCDEFGHIJ\x01KLMN"}, "J\x01K", -1},
        {{std::string(356, 'N') + "TAIL"}, "NTAIL", -1}, // the name field holds 356 bytes
        {{std::string(356, 'N')}, std::string(356, 'N'), 0},
    };
    for (const Case& c : cases) {
        PackageWriter writer;
        for (size_t i = 0; i < c.names.size(); ++i)
            writer.addManifest(c.names[i], Image(10 + i, 'a'));
        PackageExtractor extractor = open(writer.build());
        PackageManifest manifest = extractor.findManifest(c.text);
        if (c.found < 0) {
            EXPECT_FALSE(manifest.valid) << c.text;
            // A miss returns a record marked invalid whose file bytes are all cleared, not a
            // partial copy of some other record.
            EXPECT_TRUE(AllZeroFileBytes(manifest)) << c.text;
        } else {
            EXPECT_TRUE(manifest.valid) << c.text;
            EXPECT_EQ(manifest.length, 10u + c.found) << c.text;
        }
    }
}

// The mf and firmware helpers look up the prefix combined with a type marker. Q has only a
// firmware image, so its mf lookup finds nothing.
TEST_F(PackageExtractorTest, SuffixFormsAndEmptyText)
{
    PackageExtractor extractor = open(PackageWriter()
                                          .addManifest("P_fw_1.vic", Image(1, 'f'))
                                          .addManifest("P_mf_2.vic", Image(2, 'm'))
                                          .addManifest("Q_fw_3.vic", Image(3, 'q'))
                                          .build());
    EXPECT_EQ(extractor.findMfManifest("P").nameText(), "P_mf_2.vic");
    EXPECT_EQ(extractor.findFirmwareManifest("P").nameText(), "P_fw_1.vic");
    EXPECT_EQ(extractor.findFirmwareManifest("Q").nameText(), "Q_fw_3.vic");
    EXPECT_FALSE(extractor.findMfManifest("Q").valid);
    // The empty prefix searches for the suffix alone.
    EXPECT_EQ(extractor.findMfManifest("").nameText(), "P_mf_2.vic");
    // findManifest itself rejects empty text, while the helpers accept an empty prefix.
    EXPECT_EQ(ThrownText([&] { extractor.findManifest(""); }), "Empty name prefix");
}

// Configuration lookup uses exact equality and returns the first record that matches.
TEST_F(PackageExtractorTest, FindConfigurationByIdOrName)
{
    PackageExtractor extractor = open(PackageWriter()
                                          .addConfiguration("1234", "999")
                                          .addConfiguration("ABC", "1234")
                                          .addConfiguration("ABC", "555")
                                          .addConfiguration("ABCD", "12345")
                                          .build());
    struct Case { std::string text; std::string name; std::string id; };
    // Text made only of digits is compared with ids: "1234" finds the record whose id is 1234
    // (name "ABC"), not the one named "1234". Partial text such as "12" or "AB" finds nothing, and
    // so does any other case of the letters.
    const Case cases[] = {
        {"1234", "ABC", "1234"}, // digits: compared with ids only
        {"999", "1234", "999"},
        {"ABC", "ABC", "1234"},  // the first of two equal names
        {"ABCD", "ABCD", "12345"},
        {"12", "", ""},          // equal, not a prefix
        {"AB", "", ""},
        {"abc", "", ""},
        {" 1234", "", ""},       // a blank first: compared with names
    };
    for (const Case& c : cases) {
        PackageConfiguration configuration = extractor.findConfiguration(c.text);
        EXPECT_EQ(configuration.valid, !c.name.empty()) << c.text;
        EXPECT_EQ(configuration.nameText(), c.name) << c.text;
        EXPECT_EQ(configuration.idText(), c.id) << c.text;
        // As with manifests, a miss must come back with zeroed file bytes.
        if (!configuration.valid) {
            EXPECT_TRUE(AllZeroFileBytes(configuration)) << c.text;
        }
    }
    // An empty search text is an error, not a miss.
    EXPECT_EQ(ThrownText([&] { extractor.findConfiguration(""); }), "Empty configuration ID");
}

TEST_F(PackageExtractorTest, ExtractReturnsEachImageExactly)
{
    const std::vector<char> first = Image(700, 1), second = Image(0, 2), third = Image(4096, 3);
    // 3 * 65536 + 17 bytes is more than one read piece, so this image checks that the pieces are
    // joined without gaps or repeats.
    const std::vector<char> large = Image(3 * 65536 + 17, 4);  // read in several pieces
    PackageExtractor extractor = open(PackageWriter()
                                          .addManifest("one", first)
                                          .addManifest("two", second)
                                          .addManifest("three", third)
                                          .addManifest("large", large)
                                          .build());
    // Out of order, and again: every extract seeks first.
    EXPECT_EQ(extractor.extract(extractor.findManifest("large")), large);
    EXPECT_EQ(extractor.extract(extractor.findManifest("three")), third);
    EXPECT_EQ(extractor.extract(extractor.findManifest("one")), first);
    // A zero-length image extracts to an empty vector rather than failing.
    EXPECT_TRUE(extractor.extract(extractor.findManifest("two")).empty());
    EXPECT_EQ(extractor.extract(extractor.findManifest("three")), third);
    // The extracted bytes must also pass the CRC check against the same manifest.
    EXPECT_TRUE(PackageValidator::verifyManifest(extractor.findManifest("one"), first));

    EXPECT_EQ(extractor.path(), path);
    EXPECT_EQ(extractor.digest().manifests().size(), 4u);
    // A failed lookup's invalid record cannot be extracted.
    EXPECT_EQ(ThrownText([&] { extractor.extract(extractor.findManifest("four")); }), "Invalid PackageManifest");
}

TEST_F(PackageExtractorTest, ExtractPastTheEndFailsTheStreamForGood)
{
    PackageExtractor extractor =
        open(PackageWriter().addManifest("good", Image(100, 1)).addManifest("last", Image(50, 2)).build());
    PackageManifest good = extractor.findManifest("good");
    PackageManifest tooLong = extractor.findManifest("last");
    // The last image ends at the end of the file, so one extra byte makes the read run past it.
    tooLong.length += 1;

    // The seek target is the payload start plus the image's offset; the error message reports that
    // absolute number.
    const uint64_t position = extractor.digest().header().payloadOffset + good.offset;
    EXPECT_EQ(ThrownText([&] { extractor.extract(tooLong); }), "Unable to read complete header from file: " + path);
    PackageExtractor copy = extractor; // shares the failed stream
    // Even a valid manifest now fails at the seek, because the copy uses the same failed stream.
    EXPECT_EQ(ThrownText([&] { copy.extract(good); }),
              "Could not seek to position " + std::to_string(position) + " in file: " + path);

    // A new extractor on the same file reads it again.
    PackageExtractor fresh(extractor.digest(), path);
    // A separate extractor opens its own stream, so the same manifest reads correctly.
    EXPECT_EQ(fresh.extract(good), Image(100, 1));
}

// Offsets and lengths set to 0xFFFFFFFF must end in the ordinary read failure, whichever field is
// large.
TEST_F(PackageExtractorTest, LengthsAndOffsetsFromTheFileAreNotTrusted)
{
    PackageExtractor extractor = open(PackageWriter().addManifest("image", Image(64, 1)).build());
    struct Case { uint32_t offset; uint32_t length; };
    for (Case c : {Case{0, 0xFFFFFFFF}, Case{0xFFFFFFFF, 16}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
        PackageManifest manifest = extractor.findManifest("image");
        manifest.offset = c.offset;
        manifest.length = c.length;
        // Each case gets a fresh extractor, because a failed read would spoil the stream for the
        // next case.
        PackageExtractor fresh(extractor.digest(), path);
        EXPECT_EQ(ThrownText([&] { fresh.extract(manifest); }), "Unable to read complete header from file: " + path)
            << c.offset << " " << c.length;
    }
}

TEST_F(PackageExtractorTest, ConstructionAndEmptyHandles)
{
    const std::string missing = dir.file("missing.FFP");
    // An empty digest is rejected before the path is opened, so the missing file is not what gets
    // reported.
    EXPECT_EQ(ThrownText([&] { PackageExtractor(PackageDigest(), missing); }), "Invalid PackageDigest");

    open(PackageWriter().addManifest("image", Image(8, 1)).build());
    PackageDigest digest = digestPackageFile(path);
    // With a valid digest, the open failure names the missing path.
    EXPECT_EQ(ThrownText([&] { PackageExtractor(digest, missing); }),
              "Unable to open file: " + missing + " for binary read");

    // Every call on a default-constructed extractor, including the plain accessors, throws the
    // same message.
    PackageExtractor empty;
    PackageManifest manifest = digest.manifests()[0];
    const std::string invalid = "Invalid PackageExtractor";
    EXPECT_EQ(ThrownText([&] { empty.findManifest("image"); }), invalid);
    // The empty-text check of findManifest is not reached; the invalid extractor is reported
    // first.
    EXPECT_EQ(ThrownText([&] { empty.findManifest(""); }), invalid);
    EXPECT_EQ(ThrownText([&] { empty.findMfManifest("x"); }), invalid);
    EXPECT_EQ(ThrownText([&] { empty.findFirmwareManifest("x"); }), invalid);
    EXPECT_EQ(ThrownText([&] { empty.findConfiguration("1"); }), invalid);
    EXPECT_EQ(ThrownText([&] { empty.extract(manifest); }), invalid);
    EXPECT_EQ(ThrownText([&] { empty.digest(); }), invalid);
    EXPECT_EQ(ThrownText([&] { empty.path(); }), invalid);
}
