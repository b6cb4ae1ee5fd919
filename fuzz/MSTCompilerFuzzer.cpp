// Compiles arbitrary text as a self-test command string and lists the stream;
// also lists the input bytes themselves as a word stream.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mst/MSTWordStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Copied into a std::string so that c_str() gives a terminated string; the compiler takes no
    // length, so it sees the text only up to the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    unsigned int* words = nullptr;
    unsigned int count = 0;
    // On success the caller owns the returned words and frees them with delete[], as the
    // unique_ptr does. The stream must be non-empty, end with the sentinel and list as exactly one
    // line per word.
    if (QZ_CompileMSTCommandString(text.c_str(), &words, &count) == 0) {
        std::unique_ptr<unsigned int[]> owned(words);
        if (count == 0 || words[count - 1] != MSTWordStreamSentinel)
            abort();
        const std::vector<std::string> lines = describeMSTWordStream(std::vector<unsigned int>(words, words + count));
        if (lines.size() != count)
            abort();
    } else if (words || count) {
        // On failure both outputs must stay as set here: null and zero.
        abort();
    }

    // Only whole words are taken: 10 bytes give 2 words, and the last 2 bytes are dropped.
    std::vector<unsigned int> raw(size / sizeof(unsigned int));
    if (!raw.empty())
        memcpy(raw.data(), data, raw.size() * sizeof(unsigned int));
    const std::vector<std::string> lines = describeMSTWordStream(raw);
    // Arbitrary words list as one line per word, or at most one line more.
    if (lines.size() < raw.size() || lines.size() > raw.size() + 1)
        abort();
    return 0;
}
