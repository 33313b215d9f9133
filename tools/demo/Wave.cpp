#include "tools/demo/Wave.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tools/demo/FileBytes.h"

namespace cg::demo {

namespace {

constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint32_t kBlockAlign = kChannels * kBitsPerSample / 8;

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

std::uint64_t CheckedSize(std::uint64_t fileBytes) {
    if (fileBytes > kMaxWaveFileBytes) {
        throw std::invalid_argument("a wave file cannot be larger than 4 GiB");
    }
    return WaveFileSize(fileBytes);
}

}  // namespace

std::uint64_t WaveFileSize(std::uint64_t fileBytes) {
    if (fileBytes <= kWaveHeaderBytes) {
        return kWaveHeaderBytes;
    }
    return kWaveHeaderBytes + (fileBytes - kWaveHeaderBytes) / kBlockAlign * kBlockAlign;
}

std::string WaveHeader(std::uint64_t dataBytes) {
    std::string out;
    out += "RIFF";
    PutLittleEndian(out, static_cast<std::uint32_t>(dataBytes + kWaveHeaderBytes - 8), 4);
    out += "WAVEfmt ";
    PutLittleEndian(out, 16, 4);  // size of the PCM format chunk
    PutLittleEndian(out, 1, 2);   // WAVE_FORMAT_PCM
    PutLittleEndian(out, kChannels, 2);
    PutLittleEndian(out, kWaveSampleRate, 4);
    PutLittleEndian(out, kWaveSampleRate * kBlockAlign, 4);  // bytes per second
    PutLittleEndian(out, kBlockAlign, 2);
    PutLittleEndian(out, kBitsPerSample, 2);
    out += "data";
    PutLittleEndian(out, static_cast<std::uint32_t>(dataBytes), 4);
    return out;
}

std::uint64_t WriteToneWave(const std::filesystem::path& path, std::uint64_t fileBytes,
                            double frequencyHz) {
    const std::uint64_t total = CheckedSize(fileBytes);
    const std::uint64_t samples = (total - kWaveHeaderBytes) / kBlockAlign;
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string header = WaveHeader(samples * kBlockAlign);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    // One period in a table, walked by a 32-bit phase: a sine per sample would make
    // streaming gigabytes slow.
    constexpr int kTableBits = 16;
    std::vector<std::int16_t> table(std::size_t{1} << kTableBits);
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::int16_t>(
            std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(table.size()))));
    }
    const auto increment = static_cast<std::uint32_t>(
        std::llround(frequencyHz / kWaveSampleRate * 4294967296.0) & 0xFFFFFFFFll);
    std::uint32_t phase = 0;
    constexpr std::uint64_t kChunkSamples = 1 << 15;
    std::string chunk;
    for (std::uint64_t first = 0; first < samples && out; first += kChunkSamples) {
        chunk.clear();
        const std::uint64_t end = std::min(samples, first + kChunkSamples);
        for (std::uint64_t n = first; n < end; ++n) {
            PutLittleEndian(chunk, static_cast<std::uint16_t>(table[phase >> (32 - kTableBits)]),
                            2);
            phase += increment;
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    out.close();
    if (!out) {
        throw std::filesystem::filesystem_error(
            "cannot write", path,
            std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
    }
    return total;
}

std::uint64_t WriteSilentWave(const std::filesystem::path& path, std::uint64_t fileBytes) {
    const std::uint64_t total = CheckedSize(fileBytes);
    WriteFileBytes(path, WaveHeader(total - kWaveHeaderBytes));
    std::filesystem::resize_file(path, total);
    return total;
}

}  // namespace cg::demo
