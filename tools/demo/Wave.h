#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace cg::demo {

// Waves are PCM, mono, 16 bits at 22050 Hz, in the plain 44-byte RIFF/WAVE layout.
inline constexpr std::uint32_t kWaveSampleRate = 22050;
inline constexpr std::uint64_t kWaveHeaderBytes = 44;
// RIFF sizes are 32-bit: the largest file whose sizes still fit.
inline constexpr std::uint64_t kMaxWaveFileBytes = 0xFFFFFFFFull + 8;

// The size a wave of about `fileBytes` gets: the header and whole samples, so one byte
// less for an odd request; never below the header alone.
std::uint64_t WaveFileSize(std::uint64_t fileBytes);

// The 44 header bytes for `dataBytes` bytes of samples.
std::string WaveHeader(std::uint64_t dataBytes);

// A sine tone filling a file of WaveFileSize(fileBytes) bytes, generated a chunk at a
// time. Returns the size written. Throws filesystem_error, or invalid_argument above
// kMaxWaveFileBytes.
std::uint64_t WriteToneWave(const std::filesystem::path& path, std::uint64_t fileBytes,
                            double frequencyHz);

// Silence of WaveFileSize(fileBytes) bytes: the header, then a hole in a sparse file.
std::uint64_t WriteSilentWave(const std::filesystem::path& path, std::uint64_t fileBytes);

}  // namespace cg::demo
