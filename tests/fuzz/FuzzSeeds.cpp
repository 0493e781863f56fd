/*
 * Builds inputs for the fuzz targets by running the emulator's own writers and reading back what
 * they saved. Tape seeds come in stages: SeedPrograms gives bytes, ProgramSignals turns them into
 * samples, and PackedTapeSeeds saves those samples as tape files. State seeds come from boards
 * that have run two frames. Each saved file reuses one scratch name, so its bytes are collected
 * before the next save. An item that cannot be made is skipped, so callers may get fewer seeds
 * than there are configurations or programs.
 */
#include "FuzzSeeds.h"

#include "FuzzSupport.h"

#include "board/BoardFactory.h"
#include "board/MotherBoard.h"
#include "settings/Config.h"
#include "support/VariantRoms.h"
#include "tape/Tape.h"

#include <cstring>
#include <memory>

namespace qxfuzz
{
void InstallFixtureRoms()
{
    // The initializer runs on the first call only. The object is never deleted, so its destructor
    // cannot run at exit.
    static qxtest::CFixtureRoms* roms = []
    {
        auto* made = new qxtest::CFixtureRoms;
        for (const std::string& key : qxtest::AllRomKeys())
            made->Add(key, qxtest::MarkedRom(key));
        return made;
    }();
    (void)roms;
    QuietMessageBoxes();
}

std::vector<std::vector<uint8_t>> StateFileSeeds()
{
    InstallFixtureRoms();
    std::vector<std::vector<uint8_t>> seeds;
    // Both settings are put back after the loop, so the caller's configuration survives whatever
    // creating the boards does to it.
    const std::string savedModel = g_Config.m_strModel;
    const FDD_TYPE savedFdd = g_Config.m_nFDDType;
    for (int row = 0; row < CONFIGURATION_COUNT; row++)
    {
        std::unique_ptr<CMotherBoard> board = CreateConfigurationBoard(row);
        if (!board || !board->InitBoard())
            continue;
        board->RunCPU();
        board->RunFrame();
        board->RunFrame();
        const std::string path = ScratchFolder() + "seed.msf";
        if (board->SaveStateFile(path, nullptr, 0, 0) == MSF_OK)
            seeds.push_back(ReadFileBytes(path));
    }
    g_Config.m_strModel = savedModel;
    g_Config.m_nFDDType = savedFdd;
    return seeds;
}

std::vector<std::vector<uint8_t>> SeedPrograms()
{
    std::vector<std::vector<uint8_t>> programs = {{}, {0x01}, std::vector<uint8_t>(40, 0xFF)};
    std::vector<uint8_t> counting(64);
    // The product wraps at 256: index 7 gives 259, stored as 3. As 37 is odd, all 64 bytes differ.
    for (size_t i = 0; i < counting.size(); i++)
        counting[i] = static_cast<uint8_t>(i * 37);
    programs.push_back(counting);
    return programs;
}

std::vector<std::vector<int16_t>> ProgramSignals()
{
    std::vector<std::vector<int16_t>> signals;
    for (const std::vector<uint8_t>& program : SeedPrograms())
    {
        CTape tape;
        TAPE_RECORD_INFO record;
        std::memset(&record, 0xFF, sizeof(record));
        record.nAddress = 01000;
        record.nLength = static_cast<uint16_t>(program.size());
        std::memcpy(record.name, "SEED  .COD\0\0\0\0\0\0", 16);
        tape.SetProgramData(program.data(), program.size());
        // The first write shows how far the signal reaches. The buffer then gets 4 bytes per
        // stereo frame, so position 1000 asks for 4000 bytes, and the second write fills it.
        if (!tape.WriteRecord(record) || !tape.ResizeWaveBuffer(int64_t{tape.GetSignalPosition()} * 4) ||
            !tape.WriteRecord(record))
            continue;
        signals.emplace_back(tape.GetSamples(), tape.GetSamples() + 2 * int64_t{tape.GetSampleCount()});
    }
    return signals;
}

std::vector<std::vector<uint8_t>> PackedTapeSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::vector<int16_t>& signal : ProgramSignals())
    {
        CTape tape;
        // The signal counts single 16-bit samples, hence two bytes for each.
        if (!tape.ResizeWaveBuffer(static_cast<int64_t>(signal.size()) * 2))
            continue;
        std::copy(signal.begin(), signal.end(), tape.GetSamples());
        tape.SetThreshold(0x3FFF);
        const std::string path = ScratchFolder() + "seed.tap";
        if (tape.SaveTapFile(path))
            seeds.push_back(ReadFileBytes(path));
    }
    return seeds;
}
} // namespace qxfuzz
