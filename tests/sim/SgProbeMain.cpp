// sgprobe: a small client of simulated drives, used to test the launcher.
//   sgprobe NODE_PATH...            IDENTIFY DEVICE on each node; prints
//                                   "<node> <result code in hex> <model>"
//   sgprobe --download NODE_PATH FILE   downloads FILE as firmware; prints the code
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Utility/AtaStrings.h"
#include "drive/QZ_SATA.h"

namespace {

int Download(const char* node, const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    QZ_SATA sata(node);
    const uint32_t result = sata.Feature3_DownloadMicroCode(image.data(), static_cast<uint32_t>(image.size()));
    printf("%s %X\n", node, result);
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "--download") == 0)
        return Download(argv[2], argv[3]);
    for (int i = 1; i < argc; ++i) {
        QZ_SATA sata(argv[i]);
        uint8_t identify[512];
        const uint32_t result = sata.Identify(identify);
        char model[41] = {};
        SwapWordBytes(identify + 54, 20, model);
        printf("%s %X %s\n", argv[i], result, std::string(model).substr(0, 13).c_str());
    }
    return 0;
}
