// The machine-state container: any bytes opened and every typed block read;
// a settings snapshot that reads, written and read again, is the same snapshot.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "state/MSFManager.h"

#include <cstring>

using namespace qxfuzz;

namespace
{
// Compares member by member, and each loop keeps the result so far, so one difference anywhere
// makes the answer false.
bool SameSnapshot(const MSF_CONFIG_SNAPSHOT& a, const MSF_CONFIG_SNAPSHOT& b)
{
    // The speed is compared by its bits, not with ==: a NaN read from the file then equals its own
    // copy, while 0.0 and -0.0 count as different.
    bool same = a.bUseSavesDir == b.bUseSavesDir && a.strModel == b.strModel &&
                a.nCpuStartAddress == b.nCpuStartAddress && a.nCpuFrequency == b.nCpuFrequency &&
                a.nRegistersDumpInterval == b.nRegistersDumpInterval &&
                a.nScreenshotNumber == b.nScreenshotNumber && a.nSoundVolume == b.nSoundVolume &&
                std::memcmp(&a.dCpuSpeed, &b.dCpuSpeed, sizeof(double)) == 0;
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kRomCount; i++)
        same = same && a.strRomFiles[i] == b.strRomFiles[i];
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kFolderCount; i++)
        same = same && a.strFolders[i] == b.strFolders[i];
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kOptionCount; i++)
        same = same && a.bOptions[i] == b.bOptions[i];
    for (int i = 0; i < MSF_CONFIG_SNAPSHOT::kDriveCount; i++)
        same = same && a.strDrives[i] == b.strDrives[i];
    return same;
}
} // namespace

QX_FUZZ_TARGET(Msf)
{
    const std::string path = WriteScratchFile("container.msf", data, size);
    CMSFManager msf;
    if (!msf.OpenFile(true, path))
        return;
    // One buffer serves all the memory blocks below, each read overwriting the one before, so it
    // has to be as large as the largest of them.
    std::vector<uint8_t> memory(MSF_MEMORY_SMK512_SIZE);
    uint16_t registers[MSF_SYSTEM_REGISTER_COUNT];
    std::vector<uint32_t> preview(MSF_PREVIEW_WIDTH * MSF_PREVIEW_HEIGHT);
    MEMORY_MAP_ENTRY map[16] = {};
    MEMORY_CONTROL control = {};
    uint32_t bank = 0;
    // Each block reads or is refused; neither may crash or overrun.
    (void)msf.SerializeBlockMemory(memory.data());
    (void)msf.SerializeBlockRegisters(registers);
    (void)msf.SerializeBlockPreview(preview.data());
    (void)msf.SerializeBlockDiskMemory(memory.data());
    // The bank number comes out of the file, so it is checked only when the read succeeds.
    if (msf.SerializeBlockExt32Memory(bank, memory.data()))
        QX_FUZZ_CHECK(bank < MSF_EXT32_BANK_COUNT);
    (void)msf.SerializeBlockSystemRegisters(registers);
    if (msf.SerializeBlockMemoryMap(map, control))
        QX_FUZZ_CHECK(CMSFManager::CheckMemoryMap(map, MSF_LARGEST_MEMORY));
    (void)msf.SerializeBlockMemory11M(memory.data());
    (void)msf.SerializeBlockMemorySMK512(memory.data());
    uint32_t bitBytes = 0;
    uint64_t codeBytes = 0;
    // The tape takes two calls: the first, with a null buffer, gives the length of the codes in
    // bytes, and the second fills a buffer of that length. Six bytes make three 16-bit codes. Once
    // the first call succeeds, the second must too.
    if (msf.SerializeBlockTape(bitBytes, nullptr, codeBytes))
    {
        std::vector<uint16_t> codes(static_cast<size_t>(codeBytes / 2));
        QX_FUZZ_CHECK(msf.SerializeBlockTape(bitBytes, codes.data(), codeBytes));
    }
    MSF_CONFIG_SNAPSHOT snapshot;
    if (msf.SerializeConfig(snapshot))
    {
        // The round trip stays in memory: the snapshot is encoded to a payload and decoded into a
        // separate object, so a field lost on the way shows up in the comparison.
        const std::vector<uint8_t> payload = CMSFManager::EncodeConfig(snapshot);
        MSF_CONFIG_SNAPSHOT again;
        QX_FUZZ_CHECK(CMSFManager::DecodeConfig(payload.data(), payload.size(), again));
        QX_FUZZ_CHECK(SameSnapshot(snapshot, again));
    }
}

QX_FUZZ_SEEDS(Msf)
{
    std::vector<std::vector<uint8_t>> seeds = StateFileSeeds();
    // The returned list lives until the loop ends, so its elements can be moved out.
    for (std::vector<uint8_t>& tape : PackedTapeSeeds())
        seeds.push_back(std::move(tape));
    return seeds;
}
