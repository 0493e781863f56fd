#pragma once
// Tape signals and program files made by the tests themselves: the machine's
// tape signal of a program as our coder makes it, the same as a PC's line input
// hears it (centred on zero), and the program files they come from.
#include "tape/Tape.h"
#include "text/MachineCharset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qxtest
{
// A program file: load address, length, data.
inline std::vector<uint8_t> ProgramFileBytes(uint16_t address, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The coder's signal of the program under the tape name (frames left, right;
// levels 0 and 0x7FFF), empty when it cannot be made.
inline std::vector<int16_t> CoderSignal(uint16_t address, const std::vector<uint8_t>& data,
                                        const std::string& name)
{
    CTape tape;
    TAPE_RECORD_INFO record{};
    record.nAddress = address;
    record.nLength = static_cast<uint16_t>(data.size());
    StringToMachineBytes(name, record.name, sizeof(record.name));
    tape.SetProgramData(data.data(), data.size());
    if (!tape.WriteRecord(record) || !tape.ResizeWaveBuffer(int64_t{tape.GetSignalPosition()} * 4) ||
        !tape.WriteRecord(record))
        return {};
    const int16_t* s = tape.GetSamples();
    return std::vector<int16_t>(s, s + size_t(tape.GetSampleCount()) * 2);
}

// The coder's signal with its high frames at high and its low ones at low
// (high below low: the signal upside down, as some recorders give it back).
inline std::vector<int16_t> TapeLevels(const std::vector<int16_t>& coder, int16_t high, int16_t low)
{
    std::vector<int16_t> values(coder.size());
    for (size_t i = 0; i < coder.size(); i++)
        values[i] = coder[i] != 0 ? high : low;
    return values;
}

// The same signal centred on zero, as a sound card's line input gives it.
inline std::vector<int16_t> LineSignal(uint16_t address, const std::vector<uint8_t>& data,
                                       const std::string& name)
{
    std::vector<int16_t> values = CoderSignal(address, data, name);
    for (int16_t& v : values)
        v = static_cast<int16_t>(v - 16384);
    return values;
}

inline void AppendSilence(std::vector<int16_t>& values, int64_t frames)
{
    values.insert(values.end(), static_cast<size_t>(frames) * 2, int16_t{0});
}

inline void AppendSignal(std::vector<int16_t>& values, const std::vector<int16_t>& signal)
{
    values.insert(values.end(), signal.begin(), signal.end());
}
} // namespace qxtest
