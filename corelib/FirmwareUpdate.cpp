/*
 * Downloads a firmware image to one discovered drive, taking the image either from a raw file or
 * by extracting it from a validated package. QZ_UpdateFlashware picks the route from substrings of
 * the path and builds the expected image name from the drive's configuration, OEM and customer
 * ids. It gathers the bytes into an Image and only then opens the drive for the download. Every
 * route writes its outcome into one message buffer of QZ_UPDATE_MESSAGE_SIZE characters through
 * SetMessage, whether or not the caller keeps that buffer.
 */
#include "corelib/FirmwareUpdate.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Common/PackageScanning/PackageExtractor.h"
#include "Common/PackageScanning/PackageScanner.h"
#include "Common/PackageScanning/PackageValidator.h"
#include "Common/Utility/DebugFlags.h"
#include "Common/Utility/ErrorCodes.h"
#include "Common/Utility/FileAccess.h"
#include "drive/QZ_DriveIO.h"

using namespace Brennic::PackageManagement;

namespace {

// The bytes to download; owned here whichever route produced them.
struct Image {
    // Owns the image bytes: either the buffer filled by ReadFileToBuffer or a copy of the
    // extracted payload.
    std::unique_ptr<char[]> bytes;
    uint32_t length = 0;
};

// Writes the message, cut to the buffer and always terminated.
void SetMessage(char* message, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetMessage(char* message, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Any buffer handed here must hold at least QZ_UPDATE_MESSAGE_SIZE characters, because that
    // size is fixed here rather than passed in.
    vsnprintf(message, QZ_UPDATE_MESSAGE_SIZE, format, args);
    va_end(args);
}

bool Contains(const char* text, const char* piece)
{
    return strstr(text, piece) != nullptr;
}

bool IsPackagePath(const char* path)
{
    // A substring test anywhere in the path, in two casings only: "fw.ffp" and "fw.FFP" match, but
    // "fw.Ffp" does not.
    return Contains(path, ".ffp") || Contains(path, ".FFP");
}

void PrintRule()
{
    printf("%s\n", std::string(74, '~').c_str());
}

void PrintFirstBanner(const char* imageName, const char* path)
{
    PrintRule();
    printf(" QZ_UpdateFlashware:\n");
    PrintRule();
    printf(" Actual Flashware Filename: %s\n", imageName);
    printf("               File To Use: %s\n", path);
    PrintRule();
}

void PrintSecondBanner(const char* label, const Image& image)
{
    PrintRule();
    printf(" QZ_UpdateFlashware:\n");
    PrintRule();
    printf(" TargetDrive->DriveLabel: %s\n", label);
    printf("                  Buffer: %d\n", static_cast<int>(reinterpret_cast<intptr_t>(image.bytes.get())));
    printf("           Buffer Length: %d\n", image.length);
    PrintRule();
}

Image ReadRawImage(const char* path)
{
    Image image;
    char* buffer = nullptr;
    uint32_t length = 0;
    ReadFileToBuffer(path, &buffer, &length, 1);
    image.bytes.reset(buffer);
    // A null buffer means the file could not be read. Length is then forced to 0, which the caller
    // reports as a file with no data.
    image.length = buffer ? length : 0;
    return image;
}

// Validates the package, scans it and extracts the drive's image. Returns
// false with the message set when the package cannot give an image.
bool ReadPackageImage(const char* path, const char* imageName, Image& image, char* message)
{
    try {
        // Order matters: the package is validated with both CRC checks before it is digested and
        // searched, and the manifest must be valid before extraction.
        PackageValidator validator;
        validator.setCrcChecks(true, true);
        if (!validator.validate(path)) {
            SetMessage(message,
                       "FATAL_ERROR: The package supplied: %s is not a valid Manufacturing Firmware Package (*.mfp) "
                       "type. %s",
                       path, validator.lastError().c_str());
            return false;
        }
        PackageDigest digest = digestPackageFile(path);
        PackageExtractor extractor(digest, path);
        const PackageManifest manifest = extractor.findManifest(imageName);
        if (!manifest.valid) {
            SetMessage(message, "FATAL_ERROR: Could not extract flashware image: %s", imageName);
            return false;
        }
        const std::vector<char> payload = extractor.extract(manifest);
        if (payload.empty()) {
            SetMessage(message, "FATAL_ERROR: Could not extract final flashware image: %s", imageName);
            return false;
        }
        // The payload vector is freed when this function returns, so its bytes are copied into a
        // buffer that the Image owns.
        image.bytes.reset(new char[payload.size()]);
        memcpy(image.bytes.get(), payload.data(), payload.size());
        image.length = static_cast<uint32_t>(payload.size());
        return true;
    } catch (const std::exception& e) {
        SetMessage(message, "FATAL_EROR: Unexpected error %s", e.what());
        return false;
    }
}

}  // namespace

uint32_t QZ_UpdateFlashware(QZ_DiscoveredDrive* TargetDrive, const char* file, char** message)
{
    // The caller owns the message when it asks for one; otherwise it is
    // written here and dropped.
    std::unique_ptr<char[]> owned(new char[QZ_UPDATE_MESSAGE_SIZE]());
    // text stays valid after release(): ownership passes to the caller, but it is the same
    // zero-filled buffer.
    char* text = owned.get();
    if (message)
        *message = owned.release();
    if (!file) {
        SetMessage(text, "No firmware file was specified.  Please correct this and try again....\n");
        return QZ_PACKAGE_INVALID_ERROR;
    }

    char imageName[512];
    // Example: ConfigId "ABC", OemId 3 and CustomerId 7 give "ABC.3.7.vic".
    snprintf(imageName, sizeof imageName, "%s.%d.%d.vic", TargetDrive->ConfigId, static_cast<int>(TargetDrive->OemId),
             static_cast<int>(TargetDrive->CustomerId));
    const bool verbose = DebugEnabled(DEBUG_CORE_TRACE);
    if (verbose)
        PrintFirstBanner(imageName, file);

    Image image;
    // The raw test comes first, so a path containing both ".vic" and ".ffp" is read as a raw
    // image.
    if (Contains(file, ".vic") || Contains(file, ".VIC")) {
        image = ReadRawImage(file);
    } else if (IsPackagePath(file)) {
        // Without a configuration id the image name ".<oem>.<customer>.vic"
        // would match another configuration's image.
        if (TargetDrive->ConfigId[0] == '\0') {
            SetMessage(text,
                       "FATAL_ERROR: Could not choose a flashware image: the drive %s reported no configuration id.",
                       TargetDrive->DriveLabel);
            return QZ_PACKAGE_INVALID_ERROR;
        }
        if (!ReadPackageImage(file, imageName, image, text))
            return QZ_PACKAGE_INVALID_ERROR;
    } else {
        SetMessage(text,
                   "The specified firmware file: %s is niether a Field Update Firmware Package (*.FFP) or VIC file "
                   "(*.vic).  Please correct this and try again....\n",
                   file);
        return QZ_PACKAGE_INVALID_ERROR;
    }

    // Both routes meet here; the wording depends on whether the path looks like a package.
    if (image.length == 0) {
        if (IsPackagePath(file))
            SetMessage(text,
                       "The specified firmware package file: %s does not contain a firmware file for the selected "
                       "drive...\n",
                       file);
        else
            SetMessage(text, "The specified firmware file: %s contains no data!\n", file);
        return QZ_PACKAGE_INVALID_ERROR;
    }

    if (verbose)
        PrintSecondBanner(TargetDrive->DriveLabel, image);

    // The drive is opened only once an image with bytes is in hand, using the device path stored
    // as DriveLabel.
    QZ_DriveIO drive(TargetDrive->DriveLabel);
    const uint32_t result = drive.sata->Feature3_DownloadMicroCode(
        reinterpret_cast<const uint8_t*>(image.bytes.get()), image.length);
    // A nonzero result is returned unchanged and described with GetErrorText and the drive's
    // extended error.
    if (result == 0)
        SetMessage(text, "Firmware download process completed successfully...");
    else
        SetMessage(text, "FATAL_ERROR: Firmware download failed with error: %s. ",
                   GetErrorText(result, drive.sata->extendedError));
    return result;
}
