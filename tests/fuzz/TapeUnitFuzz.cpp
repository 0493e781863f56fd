// The tape manager's files: any bytes, taken as a file of the kind its name
// says or as a capture, are described, analysed and saved as every kind. A
// save name is one safe component of the folder; a save writes one new file
// there or nothing; and a program the analysis found comes back from every
// kind it is saved as with the same address and length, and with the same
// name from every kind that keeps one.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "tapetools/TapeUnit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

using namespace qxfuzz;

namespace
{
const char* const kNames[] = {"prog.bin", "tape.wav", "tape.tap", "capture.raw"};

std::set<std::string> FilesOf(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool IsOneSafeComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.front() == '.' || name.size() > 255)
        return false;
    for (const char c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}
} // namespace

QX_FUZZ_TARGET(TapeUnit)
{
    CFuzzInput input(data, size);
    const uint8_t form = input.Byte() % 4;
    ClearScratchFolder();
    const std::string path = WriteScratchFile(kNames[form], input.Rest(), input.RestSize());
    CTapeUnit unit;
    if (!(form == 3 ? unit.SetCaptured(path) : unit.SetFile(path)))
        return;
    const bool analysed = unit.Analyse();
    if (analysed)
    {
        QX_FUZZ_CHECK(unit.GetAddress() >= 0 && unit.GetAddress() <= 0xFFFF);
        QX_FUZZ_CHECK(unit.GetLength() >= 0 && unit.GetLength() <= 0xFFFF);
        QX_FUZZ_CHECK(unit.GetTime() >= 0 && unit.GetWaveLength() >= 0);
    }

    const std::string folder = ScratchFolder() + "saved/";
    std::filesystem::create_directory(folder);
    for (const TAPE_UNIT_KIND kind : {TAPE_UNIT_BIN, TAPE_UNIT_WAV, TAPE_UNIT_TAP})
    {
        const std::string name = CTapeUnit::MakeSaveName(unit.GetName(), path, kind);
        QX_FUZZ_CHECK(IsOneSafeComponent(name));
        const std::set<std::string> before = FilesOf(folder);
        std::string written;
        const bool saved = unit.SaveAs(folder, kind, &written);
        const std::set<std::string> after = FilesOf(folder);
        if (!saved)
        {
            QX_FUZZ_CHECK(after == before);
            continue;
        }
        QX_FUZZ_CHECK(written == folder + name);
        QX_FUZZ_CHECK(after.size() == before.size() + 1 && after.count(name) == 1 && before.count(name) == 0);
        if (!analysed)
            continue;
        // What was found must survive the conversion.
        CTapeUnit back;
        QX_FUZZ_CHECK(back.SetFile(written));
        QX_FUZZ_CHECK(back.GetKind() == kind);
        QX_FUZZ_CHECK(back.Analyse());
        QX_FUZZ_CHECK(back.GetAddress() == unit.GetAddress() && back.GetLength() == unit.GetLength());
        // A program file keeps no name: the machine's name comes from the file's.
        if (kind != TAPE_UNIT_BIN)
            QX_FUZZ_CHECK(back.GetName() == unit.GetName());
    }
}

QX_FUZZ_SEEDS(TapeUnit)
{
    std::vector<std::vector<uint8_t>> seeds;
    const auto add = [&seeds](uint8_t form, const std::vector<uint8_t>& file)
    {
        std::vector<uint8_t> seed = {form};
        seed.insert(seed.end(), file.begin(), file.end());
        seeds.push_back(std::move(seed));
    };
    // Program files of the short programs, plain and with a name.
    for (const std::vector<uint8_t>& program : SeedPrograms())
    {
        if (program.size() > 16)
            continue; // each byte is 300 frames of signal: keep the inputs short
        std::vector<uint8_t> file;
        PutLE16(file, 01000);
        PutLE16(file, static_cast<uint16_t>(program.size()));
        file.insert(file.end(), program.begin(), program.end());
        add(0, file);
    }
    // The shortest program's signal as a WAV file of 8-bit mono at 22050 Hz
    // (the loader's conversion, and an input small enough to mutate quickly),
    // and the start of its pilot as a capture.
    const std::vector<std::vector<int16_t>> signals = ProgramSignals();
    if (!signals.empty())
    {
        const std::vector<int16_t>& signal = signals.front();
        std::vector<uint8_t> samples;
        for (size_t i = 0; i + 1 < signal.size(); i += 4)
            samples.push_back(static_cast<uint8_t>((signal[i] >> 8) + 128));
        std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                                     'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
        const auto put32 = [&wave](uint32_t value)
        {
            PutLE16(wave, static_cast<uint16_t>(value));
            PutLE16(wave, static_cast<uint16_t>(value >> 16));
        };
        put32(22050);
        put32(22050);
        PutLE16(wave, 1);
        PutLE16(wave, 8);
        wave.insert(wave.end(), {'d', 'a', 't', 'a'});
        put32(static_cast<uint32_t>(samples.size()));
        wave.insert(wave.end(), samples.begin(), samples.end());
        const uint32_t riff = static_cast<uint32_t>(wave.size() - 8);
        for (int b = 0; b < 4; b++)
            wave[4 + size_t(b)] = static_cast<uint8_t>(riff >> (8 * b));
        add(1, wave);
        const size_t pilot = std::min<size_t>(signal.size(), 4096);
        std::vector<uint8_t> raw(pilot * 2);
        std::memcpy(raw.data(), signal.data(), raw.size());
        add(3, raw);
    }
    for (const std::vector<uint8_t>& packed : PackedTapeSeeds())
        add(2, packed);
    return seeds;
}
