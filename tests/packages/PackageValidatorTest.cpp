/*
 * Tests the validator and the CRC helpers. The validator opens a package and reads its header,
 * parses the embedded version, compares it with an optional supported list, and can check a header
 * CRC over bytes 4 to 1119 and a package CRC over bytes 8 to the end. validate returns false on
 * failure and leaves the reason in lastError, and copies of a validator share that text and their
 * settings. Expected CRCs come from zlib's crc32 starting at 0, so the validator's CRC must be
 * standard CRC-32. The version is checked before the header CRC, and the header CRC before the
 * package CRC. verifyManifest and crc32Update are checked against the same reference.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Common/PackageScanning/PackageValidator.h"
#include "PackageWriter.h"
#include "ThrownText.h"

using namespace Brennic::PackageManagement;
using namespace PackageTesting;

namespace {

// Reference CRC-32 over the given bytes, starting from zlib's initial value 0.
uint32_t ZlibCrc(const char* data, size_t length)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

// Eight upper-case hex digits with leading zeros, the form used in the validator's CRC messages.
std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Byte i is i * 13 + (i >> 8), cut to a char. At i = 256 this gives 3328 + 1, so the pattern does
// not repeat every 256 bytes.
std::vector<char> Payload(size_t length)
{
    std::vector<char> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 13 + (i >> 8));
    return bytes;
}

// Two manifests and one configuration, with the version text as the only thing that changes.
std::vector<char> SamplePackage(const std::string& version = "2.5.0.1")
{
    return PackageWriter(version)
        .addManifest("CFG1.1.2.vic_fw_", Payload(3000))
        .addManifest("CFG2.1.2.vic_mf", Payload(100))
        .addConfiguration("Config", "1")
        .build();
}

class PackageValidatorTest : public testing::Test {
protected:
    std::string write(const std::vector<char>& bytes)
    {
        std::string path = dir.file("package.FFP");
        WriteBytes(path, bytes);
        return path;
    }

    // Validates bytes with the given checks; returns the last error, or "OK"
    // after a success (whose last error must be empty).
    std::string outcome(const std::vector<char>& bytes, bool headerCrc = true, bool packageCrc = true)
    {
        PackageValidator validator;
        validator.setCrcChecks(headerCrc, packageCrc);
        if (!validator.validate(write(bytes)))
            return validator.lastError();
        // A successful validation must leave lastError empty.
        EXPECT_EQ(validator.lastError(), "");
        return "OK";
    }

    TempDirectory dir;
};

} // namespace

TEST_F(PackageValidatorTest, VersionText)
{
    struct Case { std::string version; std::string outcome; };
    // Valid text starts with four dot-separated integers. A sign, a leading blank and trailing
    // text are accepted, and 32 printable bytes fit. The message shows the text only up to its
    // first unprintable byte.
    const Case cases[] = {
        {"2.5.0.1", "OK"},
        {"2.5.0.1-beta", "OK"},
        {" 2.5.0.1", "OK"},
        {"-1.+2.3.4", "OK"},
        {std::string("10.20.30.40") + std::string(21, 'x'), "OK"}, // all 32 bytes printable
        {"2.5.0", "Unabled to parse embedded version: 2.5.0"},
        {"2.5.0.", "Unabled to parse embedded version: 2.5.0."},
        {"v2.5.0.1", "Unabled to parse embedded version: v2.5.0.1"},
        {"2 .5.0.1", "Unabled to parse embedded version: 2 .5.0.1"},
        {"", "Unabled to parse embedded version: "},
        {std::string("2.5\0.0.1", 8), "Unabled to parse embedded version: 2.5"},
        {"2.5\n.0.1", "Unabled to parse embedded version: 2.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(SamplePackage(c.version)), c.outcome) << c.version;
}

TEST_F(PackageValidatorTest, SupportedVersionList)
{
    const std::string path = write(SamplePackage("2.5.0.1"));
    PackageValidator validator;
    validator.setCrcChecks(true, true);
    validator.addSupportedVersion(PackageVersion(2, 5, 0, 2));
    EXPECT_FALSE(validator.validate(path));
    // A version that parses but is not in the list gets its own message.
    EXPECT_EQ(validator.lastError(), "No matched for embbeded version: 2.5.0.1");

    validator.addSupportedVersion(PackageVersion(2, 5, 0, 1));
    EXPECT_TRUE(validator.validate(path));
    // Once the matching version is added the same file passes, and the earlier error is cleared.
    EXPECT_EQ(validator.lastError(), "") << "a new validation starts from an empty last error";

    // An unparsable version is reported as such even with a list set.
    EXPECT_FALSE(validator.validate(write(SamplePackage("2.5.0"))));
    EXPECT_EQ(validator.lastError(), "Unabled to parse embedded version: 2.5.0");
}

// The version passes when any entry of the list equals it, wherever it stands.
TEST_F(PackageValidatorTest, SupportedVersionListOrder)
{
    const std::string path = write(SamplePackage("2.5.0.1"));
    const std::string noMatch = "No matched for embbeded version: 2.5.0.1";
    struct Case { std::vector<PackageVersion> list; std::string outcome; };
    const Case cases[] = {
        {{PackageVersion(2, 5, 0, 1), PackageVersion(2, 5, 0, 2)}, ""},
        {{PackageVersion(2, 5, 0, 2), PackageVersion(2, 5, 0, 1), PackageVersion(3, 0, 0, 0)}, ""},
        {{PackageVersion(1, 5, 0, 1), PackageVersion(2, 4, 0, 1), PackageVersion(2, 5, 1, 1),
          PackageVersion(2, 5, 0, 0)}, noMatch},
    };
    for (const Case& c : cases) {
        PackageValidator validator;
        for (const PackageVersion& version : c.list)
            validator.addSupportedVersion(version);
        EXPECT_EQ(validator.validate(path), c.outcome.empty()) << c.list.size();
        EXPECT_EQ(validator.lastError(), c.outcome) << c.list.size();
    }
}

TEST_F(PackageValidatorTest, FlippedPayloadByteWithEachCheck)
{
    std::vector<char> package = SamplePackage();
    const uint32_t stored = GetLE32(package, 4);
    package[package.size() - 50] ^= 0x01;
    // The flipped byte lies in the payload, so the expected message combines the package CRC
    // recomputed over bytes 8 to the end with the unchanged stored value.
    const uint32_t computed = ZlibCrc(package.data() + 8, package.size() - 8);
    const std::string packageFailure =
        "Package CRC check failed: Computed CRC 0x" + Hex(computed) + " != Embedded CRC 0x" + Hex(stored);

    struct Case { bool headerCrc; bool packageCrc; std::string outcome; };
    // The header CRC is unaffected, so only the package check decides the result.
    for (const Case& c : {Case{false, true, packageFailure}, Case{true, true, packageFailure},
                          Case{true, false, "OK"}, Case{false, false, "OK"}})
        EXPECT_EQ(outcome(package, c.headerCrc, c.packageCrc), c.outcome) << c.headerCrc << c.packageCrc;
}

TEST_F(PackageValidatorTest, DamagedHeaderFailsTheHeaderCheckFirst)
{
    struct Case { const char* what; size_t offset; };
    // Bytes 1 and 5 fall in the stored CRC fields. Byte 5 is inside the header CRC's range, and
    // byte 1 changes the stored value the check compares against.
    for (Case c : {Case{"reserved byte", 500}, Case{"table offset", 305}, Case{"package CRC field", 5},
                   Case{"stored header CRC", 1}, Case{"last header byte", 1119}}) {
        std::vector<char> package = SamplePackage();
        package[c.offset] ^= 0x20;
        const uint32_t computed = ZlibCrc(package.data() + 4, 1116);
        const std::string expected = "Header CRC check failed: Computed CRC 0x" + Hex(computed)
            + " != Embedded CRC 0x" + Hex(GetLE32(package, 0));
        EXPECT_EQ(outcome(package), expected) << c.what;
        // With both checks off, the same damaged header validates.
        EXPECT_EQ(outcome(package, false, false), "OK") << c.what;
    }

    // A damaged version text is reported as a version failure, not a CRC one.
    std::vector<char> package = SamplePackage();
    package[268] = 'X';
    // Byte 268 is inside the header CRC's range, yet the version failure is what gets reported,
    // because the version is checked first.
    EXPECT_EQ(outcome(package), "Unabled to parse embedded version: X.5.0.1");
}

TEST_F(PackageValidatorTest, UnreadableFiles)
{
    const std::string missing = dir.file("missing.FFP");
    PackageValidator validator;
    EXPECT_FALSE(validator.validate(missing));
    // A missing file fails validate and reports the path.
    EXPECT_EQ(validator.lastError(), "Unabled to open file: " + missing + " for reading");

    const std::string path = write(std::vector<char>(1119, '1'));
    EXPECT_FALSE(validator.validate(path));
    // A file shorter than the header fails with a short-read message.
    EXPECT_EQ(validator.lastError(), "Unable to read complete header from file: " + path);

    // Copies share the last error and the settings.
    PackageValidator copy = validator;
    EXPECT_EQ(copy.lastError(), validator.lastError());
    copy.setCrcChecks(true, true);
    std::vector<char> package = SamplePackage();
    package[2000] ^= 1;
    // The original validator is used, but the result shows in the copy: the copy's setCrcChecks
    // call turned the check on for both, and the error text is shared.
    EXPECT_FALSE(validator.validate(write(package)));
    EXPECT_EQ(copy.lastError().rfind("Package CRC check failed", 0), 0u) << copy.lastError();
}

TEST_F(PackageValidatorTest, ExactHeaderSizedPackageAndLargePayload)
{
    // Header only: the package CRC covers bytes 8-1119.
    EXPECT_EQ(outcome(PackageWriter().build()), "OK");
    // A payload spanning several read chunks of the package CRC stream.
    EXPECT_EQ(outcome(PackageWriter().addManifest("big", Payload(300000)).build()), "OK");
}

TEST(PackageValidator, VerifyManifest)
{
    std::vector<char> bytes = Payload(777);
    PackageManifest manifest;
    // A default manifest is invalid and is refused before any CRC is computed.
    EXPECT_EQ(ThrownText([&] { PackageValidator::verifyManifest(manifest, bytes); }), "Invalid PackageManifest");

    manifest.valid = true;
    manifest.crc = ZlibCrc(bytes.data(), bytes.size());
    EXPECT_TRUE(PackageValidator::verifyManifest(manifest, bytes));
    bytes[776] ^= 0x80;
    EXPECT_FALSE(PackageValidator::verifyManifest(manifest, bytes));

    // No bytes: the CRC of nothing is 0.
    manifest.crc = 0;
    // An empty image has CRC 0, so it passes only against a stored 0.
    EXPECT_TRUE(PackageValidator::verifyManifest(manifest, {}));
    manifest.crc = 1;
    EXPECT_FALSE(PackageValidator::verifyManifest(manifest, {}));
}

TEST(Crc32Update, RangesAndStreamsMatchZlib)
{
    const std::vector<char> data = Payload(200003);
    // Lengths on either side of 65536, plus 0 and 1, must give the same result through both
    // pointer forms and the stream form.
    for (size_t length : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(200003)}) {
        const uint32_t expected = ZlibCrc(data.data(), length);
        const char* begin = data.data();
        const auto* ubegin = reinterpret_cast<const unsigned char*>(begin);
        EXPECT_EQ(crc32Update(CRC32(), begin, begin + length).value(), expected) << length;
        EXPECT_EQ(crc32Update(CRC32(), ubegin, ubegin + length).value(), expected) << length;

        std::istringstream stream(std::string(begin, length));
        EXPECT_EQ(crc32Update(CRC32(), stream).value(), expected) << length;
    }

    // A stream is taken from its current position; a range continues a CRC.
    std::istringstream stream(std::string(data.begin(), data.end()));
    stream.seekg(8);
    // A stream is read from its current position, so seeking to 8 covers bytes 8 to the end.
    EXPECT_EQ(crc32Update(CRC32(), stream).value(), ZlibCrc(data.data() + 8, data.size() - 8));
    CRC32 firstHalf = crc32Update(CRC32(), data.data(), data.data() + 1000);
    // Passing an earlier CRC32 continues it, so two ranges give the CRC of the whole.
    EXPECT_EQ(crc32Update(firstHalf, data.data() + 1000, data.data() + data.size()).value(),
              ZlibCrc(data.data(), data.size()));
}
