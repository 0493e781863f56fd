// Script files: any bytes are typed into the machine key by key until the
// script ends; each byte takes at most a few frames.
#include "FuzzSeeds.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "board/BoardFactory.h"
#include "board/MotherBoard.h"
#include "input/ScriptRunner.h"
#include "support/BoardInside.h"

#include <memory>

using namespace qxfuzz;

QX_FUZZ_TARGET(ScriptFile)
{
    InstallFixtureRoms();
    static std::unique_ptr<CMotherBoard> board = []
    {
        std::unique_ptr<CMotherBoard> made = CreateConfigurationBoard(0);
        return made && made->InitBoard() ? std::move(made) : nullptr;
    }();
    QX_FUZZ_CHECK(board);
    WriteScratchFile("script.txt", data, size);
    uint32_t now = 0;
    CScriptRunner runner;
    runner.SetClock([&now] { return now; });
    runner.SetBoard(board.get());
    runner.Start(ScratchFolder(), "script.txt");
    // A character per frame, two for a letter of the other alphabet, and a line
    // end per line: three frames a byte and the start are plenty.
    size_t frames = 0;
    const size_t limit = 3 * size + 8;
    for (runner.Tick(); runner.IsRunning() && frames < limit; frames++)
    {
        now += 6000; // past the start's wait and every pause
        // The monitor takes the code, with the keyboard interrupt open.
        Inside(*board).m_Reg177660 &= static_cast<uint16_t>(~0200);
        Inside(*board).m_CPU.m_nPSW = 0;
        runner.Tick();
    }
    QX_FUZZ_CHECK(!runner.IsRunning());
    runner.SetBoard(nullptr);
}

QX_FUZZ_SEEDS(ScriptFile)
{
    const std::string text = "10 PRINT \"ПРИВЕТ\"\r\n20 GOTO 10\r\n|RUN\n\xC0\xC1 latin";
    return {std::vector<uint8_t>(text.begin(), text.end()), {}};
}
