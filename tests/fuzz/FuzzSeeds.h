#pragma once
// Seeds that several fuzz targets share, made by the program's own writers.
#include <cstdint>
#include <vector>

namespace qxfuzz
{
// The fixture ROM folder every board of the targets runs from (installed once).
void InstallFixtureRoms();
// A machine state of every configuration, saved by its board after two frames.
std::vector<std::vector<uint8_t>> StateFileSeeds();
// Packed tapes of programs, saved by the tape.
std::vector<std::vector<uint8_t>> PackedTapeSeeds();
// Programs as the coder turns them into a tape signal, as 16-bit stereo frames.
std::vector<std::vector<int16_t>> ProgramSignals();
// The program bytes that ProgramSignals codes, one set each.
std::vector<std::vector<uint8_t>> SeedPrograms();
} // namespace qxfuzz
