// Splits arbitrary bytes into log files as the unbundler does with a bundle
// file: every section name, into one scratch folder of the process.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "corelib/LogBundle.h"

namespace {

// Created at the first input and removed when the process ends.
const char* ScratchFolder()
{
    static char folder[] = "/tmp/logbundle-fuzz-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(folder)) {
            perror("mkdtemp");
            abort();
        }
        atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)made;
    return folder;
}

const char* const kNames[] = {
    "EXTENDED_EVENT_LOG", "IDENTIFY_RECORD",    "DIAG_IDENTIFY_RECORD",      "DIAG_INFO_RECORD",
    "FORMAT_INFO_RECORD", "SMART_DATA_RECORD",  "MANUFACTURING_DEFECT_LIST", "CONFIG_UNIQUE_DRIVE",
    "GROWN_DEFECT_LIST",  "PANIC_LOG_DIRECTORY_LISTING", "PANIC_LOG_0",      "PANIC_LOG_1",
    "PANIC_LOG_10",       "PANIC_LOG_15",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    for (const char* name : kNames)
        if (ExtractBundleSection(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), name,
                                 ScratchFolder(), nullptr) != 0)
            abort();  // the scratch folder is always writable
    return 0;
}
