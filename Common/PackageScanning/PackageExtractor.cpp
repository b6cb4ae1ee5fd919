/*
 * Looks up records in a digest's tables and reads image bytes from an open file at the header's
 * payload offset plus the manifest's offset. The constructor fills an Impl with the digest, the
 * path and a binary stream, and stores it only once the file has opened. Each method reaches the
 * Impl through contents(), which throws when there is none. Lookups scan in file order and return
 * a default record, whose valid is false, when nothing matches; extract moves the stream position
 * shared by all copies.
 */
#include "Common/PackageScanning/PackageExtractor.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace Brennic::PackageManagement {

namespace {

// Images are read in pieces of this size, so that memory grows with the bytes
// that really arrive, not with a length taken from the file.
constexpr uint64_t ReadChunk = 64 * 1024;

[[noreturn]] void Fail(const std::string& text)
{
    throw std::runtime_error(text);
}

// Called only after an empty check, so text[0] is a real character: "7" or "7abc" counts as an id,
// "abc7" does not.
bool StartsWithDigit(const std::string& text)
{
    return text[0] >= '0' && text[0] <= '9';
}

} // namespace

struct PackageExtractor::Impl {
    PackageDigest digest;
    std::string path;
    std::ifstream stream;
};

PackageExtractor::PackageExtractor(const PackageDigest& digest, const std::string& path)
{
    if (!digest.hasContents())
        Fail("Invalid PackageDigest");
    auto contents = std::make_shared<Impl>();
    contents->digest = digest;
    contents->path = path;
    contents->stream.open(path, std::ios::in | std::ios::binary);
    if (!contents->stream.is_open())
        Fail("Unable to open file: " + path + " for binary read");
    impl_ = std::move(contents);
}

// Marked const, yet returns a mutable Impl because the shared_ptr owns a non-const Impl; extract
// needs the stream writable.
PackageExtractor::Impl& PackageExtractor::contents() const
{
    if (!impl_)
        Fail("Invalid PackageExtractor");
    return *impl_;
}

PackageManifest PackageExtractor::findManifest(const std::string& text) const
{
    const Impl& impl = contents();
    if (text.empty())
        Fail("Empty name prefix");
    // Substring match, not prefix: with text "ab_mf" a name "xab_mf2" also matches, and the first
    // such manifest in file order wins.
    for (const PackageManifest& manifest : impl.digest.manifests())
        if (manifest.nameText().find(text) != std::string::npos)
            return manifest;
    return PackageManifest();
}

PackageManifest PackageExtractor::findMfManifest(const std::string& prefix) const
{
    return findManifest(prefix + "_mf");
}

PackageManifest PackageExtractor::findFirmwareManifest(const std::string& prefix) const
{
    return findManifest(prefix + "_fw_");
}

PackageConfiguration PackageExtractor::findConfiguration(const std::string& text) const
{
    const Impl& impl = contents();
    if (text.empty())
        Fail("Empty configuration ID");
    const bool byId = StartsWithDigit(text);
    for (const PackageConfiguration& configuration : impl.digest.configurations())
        if ((byId ? configuration.idText() : configuration.nameText()) == text)
            return configuration;
    return PackageConfiguration();
}

std::vector<char> PackageExtractor::extract(const PackageManifest& manifest)
{
    Impl& impl = contents();
    if (!manifest.valid)
        Fail("Invalid PackageManifest");

    // Summed in 64 bits so two 32-bit fields cannot wrap: 0xFFFFFFF0 plus 0x20 gives 0x100000010,
    // not 0x10.
    const uint64_t position = uint64_t(impl.digest.header().payloadOffset) + manifest.offset;
    if (!impl.stream.seekg(static_cast<std::streamoff>(position)))
        Fail("Could not seek to position " + std::to_string(position) + " in file: " + impl.path);

    std::vector<char> bytes;
    for (uint64_t remaining = manifest.length; remaining > 0;) {
        // Example: a length of 150000 is read as 65536, 65536 and 18928 bytes; a length of 0 skips
        // the loop and returns an empty vector.
        const size_t piece = static_cast<size_t>(std::min(remaining, ReadChunk));
        const size_t done = bytes.size();
        bytes.resize(done + piece);
        if (!impl.stream.read(bytes.data() + done, static_cast<std::streamsize>(piece)))
            Fail("Unable to read complete header from file: " + impl.path);
        remaining -= piece;
    }
    return bytes;
}

const PackageDigest& PackageExtractor::digest() const
{
    return contents().digest;
}

const std::string& PackageExtractor::path() const
{
    return contents().path;
}

} // namespace Brennic::PackageManagement
