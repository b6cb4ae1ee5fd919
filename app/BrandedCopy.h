#pragma once

#include <QString>

// The name and type of the custom-data block that holds a copy's background.
extern const char* const BrandingBlockName;

// Writes a copy of the executable to outputPath with the picture appended as
// its one background block (a block of that type that the executable carried
// is replaced). The copy is written beside outputPath and moved there only
// when complete, so a failure leaves no partial file behind and an existing
// file at outputPath untouched. The copy ends up rwxr-xr-x. Failures are
// thrown as a pointer to a new std::runtime_error, which the catcher deletes.
void WriteBrandedCopy(const QString& executablePath, const QString& outputPath, const QString& imagePath);
