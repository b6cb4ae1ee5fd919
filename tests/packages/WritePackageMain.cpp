// writepackage: writes a firmware package for tests that run whole programs.
//   writepackage OUTPUT NAME=IMAGE_FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PackageWriter.h"

int main(int argc, char** argv)
{
    // Only OUTPUT is required; with no NAME=IMAGE_FILE arguments the package has no manifests and
    // no payload.
    if (argc < 2) {
        fprintf(stderr, "usage: writepackage OUTPUT NAME=IMAGE_FILE...\n");
        return 2;
    }
    PackageTesting::PackageWriter writer;
    for (int i = 2; i < argc; ++i) {
        const std::string entry = argv[i];
        const size_t equals = entry.find('=');
        // Without '=', find gives npos and npos+1 wraps to 0, so the whole argument is opened as a
        // path; the npos test below still rejects it.
        std::ifstream file(entry.substr(equals + 1), std::ios::binary);
        if (equals == std::string::npos || !file) {
            fprintf(stderr, "writepackage: cannot use %s\n", argv[i]);
            return 2;
        }
        writer.addManifest(entry.substr(0, equals),
                           std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
    writer.writeTo(argv[1]);
    return 0;
}
