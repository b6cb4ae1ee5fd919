// Throughput of the CRC-32 beside zlib's crc32 on the same buffer, and of a
// full package validation (header and package CRC) on a 64 MiB package.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "Common/PackageScanning/PackageValidator.h"
#include "Common/Utility/CRC32.h"
#include "PackageWriter.h"

namespace {

// Each CRC benchmark hashes this many bytes per iteration: 64 << 20 = 67,108,864.
constexpr size_t BufferSize = 64u << 20;

const std::vector<unsigned char>& Buffer()
{
    // Built once on the first call and then shared by all four benchmarks. Each benchmark calls
    // Buffer() before its timing loop, so generating the bytes is never timed.
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> bytes(BufferSize);
        // A shift-and-xor sequence from a fixed seed, so every run hashes the same bytes; each
        // byte is the low 8 bits of the state.
        uint32_t x = 0x9E3779B9u;
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x);
        }
        return bytes;
    }();
    return buffer;
}

void BM_CRC32(benchmark::State& state)
{
    const auto& buffer = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32().update(buffer.data(), buffer.size()).value());
    // Bytes per iteration times iterations lets the library report throughput, which is comparable
    // across the three CRC benchmarks because they share one buffer.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto& buffer = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, buffer.data(), static_cast<uInt>(buffer.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

// The one-byte step of CRC32, for reference.
void BM_CRC32ByteStep(benchmark::State& state)
{
    const auto& buffer = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::for_each(buffer.begin(), buffer.end(), CRC32()).value());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void BM_ValidatePackage(benchmark::State& state)
{
    PackageTesting::TempDirectory dir;
    const std::string path = dir.file("bench.FFP");
    const auto& buffer = Buffer();
    PackageTesting::PackageWriter writer("2.5.0.1");
    // The package carries the whole 64 MiB buffer as its one manifest entry.
    writer.addManifest("image.vic", std::vector<char>(buffer.begin(), buffer.end()));
    writer.writeTo(path);
    // Throughput counts the buffer plus 1120 + 1024 = 2144 more bytes per validation, not only the
    // payload.
    const int64_t fileSize = int64_t(buffer.size()) + 1120 + 1024;

    Brennic::PackageManagement::PackageValidator validator;
    // Both checks are enabled, the same as in ReadPackageImage in the firmware update code.
    validator.setCrcChecks(true, true);
    for (auto _ : state)
        if (!validator.validate(path))
            state.SkipWithError(validator.lastError().c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * fileSize);
}

} // namespace

BENCHMARK(BM_CRC32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CRC32ByteStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidatePackage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
