// Lists and fetches the custom-data blocks of arbitrary file bytes, as the
// window does with its own executable at start-up.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "FuzzInputFile.h"
#include "app/CustomData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzInputFile(data, size);
    try {
        size_t sum = 0;
        for (const CustomDataRecord& record : ListCustomData(path.c_str()))
            sum += record.dataOffset + record.trailer.dataLength;
        sum += GetCustomData(path.c_str(), CUSTOM_DATA_TYPE_BACKGROUND).size();
        if (sum == size_t(-1))
            abort();
    } catch (std::runtime_error* error) {
        delete error;
    }
    return 0;
}
