// The disk ROM's routine done by the host: any parameter block in the
// machine's memory, on any disk image, reads or writes inside the image and
// the machine's memory, or answers with an error code.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "board/BoardFactory.h"
#include "board/FDDBoardLink.h"
#include "board/MotherBoard.h"
#include "cpu/ExceptionHalt.h"
#include "disk/FDDController.h"
#include "support/BoardInside.h"

#include <memory>

using namespace qxfuzz;

namespace
{
constexpr uint16_t kBlockAddress = 02000;
constexpr size_t kBlockBytes = 54;
} // namespace

QX_FUZZ_TARGET(RomDisk)
{
    // Input: the parameter block, a byte of R3's place, then the image.
    InstallFixtureRoms();
    std::unique_ptr<CMotherBoard> board = CreateConfigurationBoard(3); // QX-0010-01_FDD
    QX_FUZZ_CHECK(board && board->InitBoard());
    CFuzzInput input(data, size);
    for (size_t i = 0; i < kBlockBytes; i += 2)
        board->SetWord(static_cast<uint16_t>(kBlockAddress + i), input.Word());
    Inside(*board).m_CPU.m_R[3] = static_cast<uint16_t>(kBlockAddress - 64 + 2 * (input.Byte() % 64));
    const std::string image = WriteScratchFile("disk.img", input.Rest(), input.RestSize());
    CFDDController controller;
    controller.SetControllerType(FDD_KNGMD);
    for (int drive = 0; drive < CFDDController::kDrives; drive++)
        QX_FUZZ_CHECK(controller.MountImage(drive, image));
    CFDDBoardLink link; // the host's run of the routine, on the controller's drives
    link.Attach(&controller);
    try
    {
        link.EmulateRomDiskCall(*board);
    }
    catch (const CExceptionHalt&)
    {
        // A buffer on an address the machine cannot write: the frame loop makes it a bus error.
    }
    controller.UnmountAll();
}

QX_FUZZ_SEEDS(RomDisk)
{
    // Read two sectors of drive 0, track 1, side 0, sector 3 into 04000; and
    // write one sector of drive 1 from 04000 (a negative word count).
    std::vector<std::vector<uint8_t>> seeds;
    for (int16_t count : {int16_t{512}, int16_t{-256}})
    {
        std::vector<uint8_t> block(kBlockBytes, 0);
        block[22] = 0;
        block[23] = 010; // buffer 04000
        block[24] = static_cast<uint8_t>(count);
        block[25] = static_cast<uint8_t>(count >> 8);
        block[26] = 0;                 // side
        block[27] = 1;                 // track
        block[28] = count > 0 ? 0 : 1; // drive
        block[29] = 3;                 // sector
        std::vector<uint8_t> seed = block;
        seed.push_back(32); // R3 at the block
        for (int i = 0; i < 4 * 5120; i++)
            seed.push_back(static_cast<uint8_t>(i / 512));
        seeds.push_back(seed);
    }
    return seeds;
}
