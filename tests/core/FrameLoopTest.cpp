// The frame loop: cycle budget and carry, sample and screen ticks, the raster
// and its interrupt, the run modes and their stop reports, the memory-access
// question, and frames that must end whatever the machine does.
#include "common/StringTable.h"
#include "screen/Screen.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"
#include "sound/NullWaveDevice.h"
#include "sound/QxSound.h"
#include "sound/Speaker.h"
#include "support/BoardFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

using namespace qxtest;

namespace
{
class CountingHost : public CBoardHost
{
public:
    void OnCpuStopped(CMotherBoard&) override { m_nStopped++; }
    void PlayTapeFrame(int16_t*, int n) override
    {
        m_nPlayed++;
        m_nSamples = n;
    }
    void RecordTapeFrame(const int16_t*, int) override { m_nRecorded++; }
    int m_nStopped = 0, m_nPlayed = 0, m_nRecorded = 0, m_nSamples = 0;
};

// Exposes the raster position for the tests.
class TestBoard : public CMotherBoard
{
public:
    int FrameTick() const { return m_nFrameTick; }
    uint64_t ScreenTicks() const { return m_nScreenTicks; }
    int Phase() const { return m_nPhase; }
    std::array<int64_t, 8> Raster() const
    {
        return {m_nFrameTick, m_nPhase,    m_nLine,     m_nColumn,
                m_nLinePhase, m_nLineTick, m_nVideoPos, static_cast<int64_t>(m_nScreenTicks)};
    }
};

// A program board running `words`, the frame interrupt on.
struct FrameMachine
{
    explicit FrameMachine(const std::vector<uint16_t>& words)
    {
        SetUpProgramBoard(board, words);
        board.AttachDevices({.pHost = &host});
        Inside(board).m_Reg177662Out = 047400;
        board.RunCPU();
    }
    TestBoard board;
    CountingHost host;
};
} // namespace

TEST(FrameLoop, TicksPerFrame)
{
    // BR . costs 16 cycles. At 3 MHz the screen step of 4 cycles is met
    // exactly, and the strict comparison leaves the last tick to the next
    // frame: 14999 ticks. At the other clocks the overshoot of a frame's last
    // instruction still runs ticks, so a frame holds a few more or less.
    const int frequencies[] = {3000000, 4000000, 441000, 44100000};
    for (int frequency : frequencies)
    {
        FrameMachine m({000777});
        Inside(m.board).m_nFrequency = frequency;
        uint64_t samples = m.board.m_nTicks, screen = m.board.ScreenTicks();
        for (int f = 0; f < 10; f++)
            m.board.RunFrame();
        EXPECT_NEAR((m.board.m_nTicks - samples) / 10.0, 882, 1.0) << frequency;
        EXPECT_NEAR((m.board.ScreenTicks() - screen) / 10.0, 15000, 30) << frequency;
        EXPECT_TRUE(m.board.IsRunning());
    }
    // The exact counts at 3 MHz.
    FrameMachine m({000777});
    m.board.RunFrame();
    EXPECT_EQ(m.board.m_nTicks, 882u);
    EXPECT_EQ(m.board.ScreenTicks(), 14999u);
    EXPECT_EQ(m.board.FrameTick(), 14999);
    EXPECT_EQ(m.host.m_nPlayed, 1);
    EXPECT_EQ(m.host.m_nRecorded, 1);
    EXPECT_EQ(m.host.m_nSamples, 882);
    EXPECT_EQ(Inside(m.board).m_nCycleCarry, 0);
}

TEST(FrameLoop, ScreenTicksFallDueAtExactCycleCounts)
{
    // BR . at 16 cycles: a frame runs T = 16 * ceil(budget / 16) cycles, and
    // tick k falls due once 15000 * T > k * budget, so k runs up to
    // (15000 * T - 1) / budget. Budgets that divide evenly and ones that do
    // not, a carry, and a clock far beyond the menu's range.
    const struct
    {
        int frequency, carry;
    } cases[] = {{3000000, 0}, {441000, 0}, {4100000, 7}, {2999000, 3}, {44100000, 0}, {900000000, 0}};
    for (const auto& c : cases)
    {
        FrameMachine m({000777});
        Inside(m.board).m_nFrequency = c.frequency;
        Inside(m.board).m_nCycleCarry = c.carry;
        const int64_t budget = c.frequency / 50 - c.carry;
        const int64_t cycles = (budget + 15) / 16 * 16;
        const uint64_t before = m.board.ScreenTicks();
        m.board.RunFrame();
        EXPECT_EQ(m.board.ScreenTicks() - before, static_cast<uint64_t>((15000 * cycles - 1) / budget))
            << c.frequency;
        EXPECT_EQ(Inside(m.board).m_nCycleCarry, cycles - budget) << c.frequency;
    }
    // One instruction (16 cycles) into a frame: ticks up to (15000 * 16 - 1) /
    // budget are due. 240000 = 4 x 60000 = 1 x 240000 sit exactly on a due
    // point and must wait; 239999 divides 15000 * 16 + 239998 exactly.
    const struct
    {
        int frequency, carry, ticks;
    } steps[] = {{3000000, 0, 3}, {12000000, 0, 0},  {12000000, 1, 1},
                 {441000, 0, 27}, {900000000, 0, 0}, {600000, 0, 19}};
    for (const auto& c : steps)
    {
        FrameMachine m({000777});
        Inside(m.board).m_nFrequency = c.frequency;
        Inside(m.board).m_nCycleCarry = c.carry;
        const uint64_t before = m.board.ScreenTicks();
        m.board.StepInto();
        m.board.RunFrame();
        EXPECT_EQ(m.board.ScreenTicks() - before, static_cast<uint64_t>(c.ticks))
            << c.frequency << " carry " << c.carry;
    }
}

TEST(FrameLoop, BatchedScreenTicksMatchTickByTick)
{
    // After every instruction the frame loop runs the ticks that fell due in
    // one batch; they must leave the raster and the picture exactly as the same
    // ticks taken one at a time. Single steps at five clocks give batches of 1,
    // 3, 5, 11 and 27 ticks, each over more than two pictures.
    const struct
    {
        int frequency, ticksPerStep;
    } clocks[] = {{6000000, 1}, {3000000, 3}, {2000000, 5}, {1000000, 11}, {441000, 27}};
    for (const auto& clock : clocks)
    {
        const int frequency = clock.frequency;
        FrameMachine batched({000777}), single({000777});
        CScreen screens[2];
        TestBoard* boards[2] = {&batched.board, &single.board};
        for (int i = 0; i < 2; i++)
        {
            Inside(*boards[i]).m_pScreen = &screens[i];
            Inside(*boards[i]).m_Reg177664 = 01330;
            screens[i].LatchScroll(01330);
            for (int p = 0; p < 16384; p++)
                boards[i]->GetMainMemory()[16384 + p] = static_cast<uint8_t>(p * 13 + (p >> 7));
        }
        Inside(batched.board).m_nFrequency = frequency;
        for (int step = 0; step < 36000 / clock.ticksPerStep; step++)
        {
            const uint64_t before = batched.board.ScreenTicks();
            batched.board.StepInto();
            batched.board.RunFrame();
            for (uint64_t t = before; t < batched.board.ScreenTicks(); t++)
                single.board.ScreenTick();
            ASSERT_EQ(batched.board.Raster(), single.board.Raster()) << frequency << " step " << step;
        }
        EXPECT_EQ(batched.board.ScreenTicks(), 36000u / clock.ticksPerStep * clock.ticksPerStep) << frequency;
        EXPECT_GE(screens[0].GetFrameNumber(), 2u) << frequency;
        EXPECT_EQ(screens[0].GetFrameNumber(), screens[1].GetFrameNumber()) << frequency;
        std::vector<uint32_t> a(SCREEN_PIXELS), b(SCREEN_PIXELS);
        screens[0].CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(a.data(), SCREEN_PIXELS));
        screens[1].CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(b.data(), SCREEN_PIXELS));
        EXPECT_TRUE(a == b) << frequency;
    }
}

TEST(FrameLoop, CarryTakesTheOvershootOffTheNextFrame)
{
    // SOB R1 with R1 = 0 loops at 21 cycles: 2858 * 21 = 60018, so the
    // frame overshoots by 18.
    FrameMachine m({077101});
    m.board.RunFrame();
    EXPECT_EQ(Inside(m.board).m_nCycleCarry, 18);
    m.board.RunFrame();
    EXPECT_EQ(Inside(m.board).m_nCycleCarry, 15) << "budget 59982: 2857 * 21 = 59997";
    // A carry at least as large as the budget runs nothing and is reduced by it.
    Inside(m.board).m_nCycleCarry = 70000;
    uint16_t pc = Inside(m.board).m_CPU.m_R[7];
    uint16_t r1 = Inside(m.board).m_CPU.m_R[1];
    m.board.RunFrame();
    EXPECT_EQ(Inside(m.board).m_nCycleCarry, 10000);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], pc);
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[1], r1);
}

TEST(FrameLoop, RasterDrawsThePageAndPresentsOnce)
{
    class Presenter : public CScreenPresenter
    {
    public:
        explicit Presenter(TestBoard& b) : board(b) {}
        void Present(ScreenFrameSpan, uint64_t) override
        {
            presented++;
            tick = board.FrameTick();
        }
        TestBoard& board;
        int presented = 0, tick = -1;
    };
    FrameMachine m({000777});
    CScreen screen;
    Presenter presenter(m.board);
    screen.SetPresenter(&presenter);
    Inside(m.board).m_pScreen = &screen;
    Inside(m.board).m_Reg177664 = 01330;
    screen.LatchScroll(01330);
    // A reference screen drawn in one go from the same video page.
    for (int i = 0; i < 16384; i++)
        m.board.GetMainMemory()[16384 + i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    CScreen reference;
    reference.LatchScroll(01330);
    reference.DrawScreen(m.board.GetMainMemory() + 16384, 01330);
    reference.PresentFrame();

    m.board.RunFrame();
    EXPECT_EQ(presenter.presented, 1);
    EXPECT_EQ(presenter.tick, 13044);
    std::vector<uint32_t> a(SCREEN_PIXELS), b(SCREEN_PIXELS);
    screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(a.data(), SCREEN_PIXELS));
    reference.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(b.data(), SCREEN_PIXELS));
    EXPECT_TRUE(a == b) << "the raster drew the whole page as DrawScreen does";
    for (int f = 0; f < 4; f++)
        m.board.RunFrame();
    EXPECT_EQ(presenter.presented, 5) << "one picture per 15000 ticks";
}

TEST(FrameLoop, FrameInterruptOnlyWithBit14Clear)
{
    for (bool bit14 : {true, false})
    {
        // INC R0 / BR .-2 ; the frame handler increments R3.
        FrameMachine m({005200, 000776});
        LoadWords(m.board, 03100, {005203, 000002});
        Inside(m.board).m_Reg177662Out = bit14 ? 047400 : 007400;
        for (int f = 0; f < 5; f++)
            m.board.RunFrame();
        if (bit14)
            EXPECT_EQ(Inside(m.board).m_CPU.m_R[3], 0) << "the QX-0010 boards get no frame interrupt";
        else
            EXPECT_NEAR(Inside(m.board).m_CPU.m_R[3], 5, 1) << "one interrupt per frame";
    }
}

TEST(FrameLoop, RunModesStopAndReport)
{
    {
        FrameMachine m({000240, 000240, 000240, 000777});
        m.board.RunToAddress(01004);
        m.board.RunFrame();
        EXPECT_FALSE(m.board.IsRunning());
        EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01004) << "stops before executing the address";
        EXPECT_EQ(m.host.m_nStopped, 1) << "one stop, reported once";
        EXPECT_EQ(Inside(m.board).m_nCycleCarry, 0);
    }
    {
        FrameMachine m({000240, 000240});
        m.board.StepInto();
        m.board.RunFrame();
        EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01002) << "exactly one instruction";
        EXPECT_EQ(m.host.m_nStopped, 1) << "one stop, reported once";
    }
    {
        // Step into a trapping instruction: the trap entry belongs to the step.
        FrameMachine m({000003});
        m.board.SetWordIndirect(014, 03000);
        m.board.StepInto();
        m.board.RunFrame();
        EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 03000);
    }
    {
        FrameMachine m({000777});
        m.board.StopCPU();
        EXPECT_EQ(m.host.m_nStopped, 1);
        m.board.BreakCPU();
        EXPECT_EQ(m.host.m_nStopped, 1) << "BreakCPU is silent";
        m.board.RunFrame();
        EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 01000) << "a stopped machine runs one call at most and stops";
    }
}

TEST(FrameLoop, FrequencySteps)
{
    CMotherBoard board;
    board.InitFrameBuffer();
    Inside(board).m_nFrequency = 44099000;
    board.IncreaseFrequency();
    EXPECT_EQ(Inside(board).m_nFrequency.load(), 44100000);
    EXPECT_FALSE(board.CanIncreaseFrequency());
    board.IncreaseFrequency();
    EXPECT_EQ(Inside(board).m_nFrequency.load(), 44100000);
    Inside(board).m_nFrequency = 441000;
    EXPECT_FALSE(board.CanDecreaseFrequency());
    board.DecreaseFrequency();
    EXPECT_EQ(Inside(board).m_nFrequency.load(), 441000);
    Inside(board).m_nFrequency = 3000000;
    board.DecreaseFrequency();
    EXPECT_EQ(Inside(board).m_nFrequency.load(), 2999000);
}

TEST(FrameLoop, AccessQuestionAnswers)
{
    // MOV R0,@#100000 writes to ROM; the trap-4 handler is BR . at 03000.
    const std::vector<uint16_t> program = {010037, 0100000, 000777};
    {
        CRecordingMessageBoxHost boxes;
        boxes.m_answers = {IDABORT};
        FrameMachine m(program);
        Inside(m.board).m_bAccessDialog = 1;
        m.board.RunFrame();
        ASSERT_EQ(boxes.m_texts.size(), 1u);
        char expected[512];
        std::snprintf(expected, sizeof expected, LoadQxString(IDS_ACCESS_VIOLATION).c_str(), 0100000u, 01000u,
                      "Can't write this address.");
        EXPECT_EQ(boxes.m_texts[0], expected);
        EXPECT_EQ(boxes.m_flags[0], unsigned(MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2));
        EXPECT_FALSE(m.board.IsRunning()) << "Abort leaves the machine stopped";
        EXPECT_EQ(Inside(m.board).m_nCycleCarry, 0);
    }
    for (int answer : {IDRETRY, IDIGNORE})
    {
        CRecordingMessageBoxHost boxes;
        boxes.m_answers = {answer};
        FrameMachine m(program);
        Inside(m.board).m_bAccessDialog = 1;
        m.board.RunFrame();
        EXPECT_TRUE(m.board.IsRunning());
        EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 03000) << "went on through trap 4";
        EXPECT_EQ(Inside(m.board).m_bAccessDialog.load(), answer == IDRETRY ? 1 : 0);
        // The same fault again: asked again only after Retry.
        Inside(m.board).m_CPU.m_R[7] = 01000;
        m.board.RunFrame();
        EXPECT_EQ(boxes.m_texts.size(), answer == IDRETRY ? 2u : 1u);
    }
}

TEST(FrameLoop, RetryKeepsTheStepThatWasUnderWay)
{
    CRecordingMessageBoxHost boxes;
    boxes.m_answers = {IDRETRY};
    FrameMachine m({010037, 0100000, 000240, 000777});
    LoadWords(m.board, 03000, {000240, 000777});
    Inside(m.board).m_bAccessDialog = 1;
    m.board.RunToAddress(03002);
    m.host.m_nStopped = 0;
    m.board.RunFrame();
    EXPECT_FALSE(m.board.IsRunning()) << "the run to 03002 went on after Retry and stopped there";
    EXPECT_EQ(Inside(m.board).m_CPU.m_R[7], 03002);
    EXPECT_EQ(boxes.m_texts.size(), 1u);
}

TEST(FrameLoop, FramesEndWhenNothingCanExecute)
{
    // No page mapped: every fetch and every trap entry fails.
    {
        CountingHost host;
        CMotherBoard board;
        board.InitFrameBuffer();
        board.AttachDevices({.pHost = &host});
        board.RunCPU();
        for (int f = 0; f < 3; f++)
            board.RunFrame();
        EXPECT_TRUE(board.IsRunning());
    }
    // JMP R0 as the trap-4 handler: zero-cost calls forever.
    {
        FrameMachine m({000100});
        m.board.SetWordIndirect(4, 01000);
        for (int f = 0; f < 3; f++)
            m.board.RunFrame();
        EXPECT_TRUE(m.board.IsRunning());
    }
}

namespace
{
// Everything a frame reaches: the screen, the sound chain into a device that
// never waits, and a host that keeps every frame of samples.
struct WiredMachine
{
    class SampleHost : public CBoardHost
    {
    public:
        void RecordTapeFrame(const int16_t* pFrame, int n) override
        {
            frames.insert(frames.end(), pFrame, pFrame + 2 * n);
        }
        std::vector<int16_t> frames;
    };

    explicit WiredMachine(const std::vector<uint16_t>& words)
    {
        for (CSpeaker* s : {&speaker, static_cast<CSpeaker*>(&covox), static_cast<CSpeaker*>(&ay)})
            s->InitTapeInput(882);
        covox.SetStereo(true);
        SetUpProgramBoard(board, words);
        board.AttachDevices({.pScreen = &screen,
                             .pSound = &sound,
                             .pSpeaker = &speaker,
                             .pCovox = &covox,
                             .pAY = &ay,
                             .pDebugger = &debugger,
                             .pHost = &host});
        Inside(board).m_Reg177662Out = 0; // the frame interrupt on
        Inside(board).m_Reg177664 = 01330;
        screen.LatchScroll(01330);
        board.RunCPU();
    }
    std::vector<uint32_t> Picture() const
    {
        std::vector<uint32_t> p(SCREEN_PIXELS);
        screen.CopyFrontBuffer(std::span<uint32_t, SCREEN_PIXELS>(p.data(), SCREEN_PIXELS));
        return p;
    }

    CScreen screen;
    CQxSound sound{std::make_unique<CNullWaveDevice>()};
    CSpeaker speaker;
    CCovox covox;
    CEMU2149 ay;
    CDebugHooks debugger; // never stops: it only makes the board test after every instruction
    SampleHost host;
    TestBoard board;
};
} // namespace

TEST(FrameLoop, StretchesOfInstructionsRunAsOneInstructionAtATime)
{
    // Interrupts, video memory, the speaker, the Covox, the timer and the
    // port's read side effects, all in one loop; one machine runs its frames
    // in stretches, the other tests after every instruction (as it does with
    // breakpoints set). They must stay the same in everything.
    // clang-format off
    const std::vector<uint16_t> program = {
        012737, 000007, 0177706, // MOV #7, @#177706: timer reload
        012737, 000020, 0177712, // MOV #20, @#177712: the timer counts
        012701, 040000,          // MOV #40000, R1
        010221,                  // loop: MOV R2, (R1)+
        042701, 0140000,         // BIC #140000, R1
        052701, 040000,          // BIS #40000, R1
        005202,                  // INC R2
        010237, 0177716,         // MOV R2, @#177716: the speaker
        013704, 0177716,         // MOV @#177716, R4
        010237, 0177714,         // MOV R2, @#177714: the Covox
        013705, 0177710,         // MOV @#177710, R5: the timer's counter
        060503,                  // ADD R5, R3
        000760,                  // BR loop
    };
    // clang-format on
    WiredMachine stretches(program), steps(program);
    for (WiredMachine* m : {&stretches, &steps})
    {
        LoadWords(m->board, 03100, {005200, 000002}); // the frame interrupt: INC R0, RTI
        m->covox.SetEnabled(true);
    }
    steps.board.SetBreakpointChecks(true);
    for (int frame = 0; frame < 12; frame++)
    {
        SCOPED_TRACE(frame);
        stretches.board.RunFrame();
        steps.board.RunFrame();
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(stretches.board.Cpu().m_R[i], steps.board.Cpu().m_R[i]) << "R" << i;
        ASSERT_EQ(stretches.board.Cpu().m_nPSW, steps.board.Cpu().m_nPSW);
        ASSERT_EQ(stretches.board.Cpu().m_nTimerCycles, steps.board.Cpu().m_nTimerCycles);
        for (int r = STATE_REG_177660; r <= STATE_REG_PAGE; r++)
            ASSERT_EQ(stretches.board.GetRegisterImage(r), steps.board.GetRegisterImage(r))
                << "register " << r;
        ASSERT_EQ(Inside(stretches.board).m_nCycleCarry, Inside(steps.board).m_nCycleCarry);
        ASSERT_EQ(stretches.board.Raster(), steps.board.Raster());
        ASSERT_EQ(stretches.board.m_nTicks, steps.board.m_nTicks);
        ASSERT_TRUE(stretches.host.frames == steps.host.frames) << "the samples";
        ASSERT_TRUE(stretches.Picture() == steps.Picture()) << "the picture";
        ASSERT_TRUE(std::equal(stretches.board.GetMainMemory(), stretches.board.GetMainMemory() + 0x10000,
                               steps.board.GetMainMemory()))
            << "the memory";
    }
    EXPECT_GT(stretches.board.Cpu().m_R[0], 5) << "the frame interrupts were taken";
    EXPECT_EQ(stretches.host.frames.size(), 12u * 882 * 2);
}
