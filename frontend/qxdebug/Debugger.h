#pragma once
// The emulator's debugger: address breakpoints, the board's per-instruction
// tests, the step-over questions, the listing's walk through memory and the
// values the register and memory panes show. One lives as long as the main
// frame; the board of the moment is attached to it.
#include "board/DebugHooks.h"
#include "qxdebug/Disassembler.h"
#include "qxdebug/MachineReader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CMotherBoard;

class CDebugger : public CDebugHooks, private CMachineReader
{
public:
    CDebugger();
    ~CDebugger() override;
    CDebugger(const CDebugger&) = delete;
    CDebugger& operator=(const CDebugger&) = delete;

    // Stores the board (may be null) and, when there is one, wires this
    // debugger into it with the breakpoint test on while breakpoints exist.
    void AttachBoard(CMotherBoard* pBoard);
    CMotherBoard* GetBoard() const { return m_pBoard; }
    // Counts the boards attached so far, so that a view can tell a new machine
    // from the one it showed (a new board may lie where the old one lay).
    unsigned GetBoardAttachCount() const { return m_nBoardAttachCount; }

    // CDebugHooks: the emulation thread's tests ...
    bool CheckBreakpoint(uint16_t pc) override;
    bool CheckStepOut(uint16_t instruction) override;
    void ResetStepOutDepth() override;
    // The call depth counted while the board steps out.
    int GetStepOutDepth() const { return m_nStepOutDepth.load(std::memory_order_relaxed); }
    // ... and the step command's questions (UI thread).
    bool NeedsStepOver(uint16_t instruction) override;
    int GetInstructionLength(uint16_t instruction) override;
    std::optional<uint16_t> PredictNextPC(uint16_t pc) override;
    bool PredictNextPC(uint16_t address, uint16_t& next);

    // Breakpoints (any thread; the emulation thread's test never waits for them).
    bool IsBreakpoint(uint16_t address) const;
    bool AddBreakpoint(uint16_t address);
    bool RemoveBreakpoint(uint16_t address);
    // In the order they were added.
    std::vector<uint16_t> GetBreakpoints() const;
    // Result of the last breakpoint test.
    bool IsAtBreakpoint() const { return m_bAtBreakpoint.load(std::memory_order_relaxed); }

    // The listing (UI thread). Row 0 starts at the top address; the pane
    // reports its row count and the row holding the selection mark.
    uint16_t m_wTopAddress = 0100000;
    void SetListingRows(int rows) { m_nListingRows = rows; }
    void SetCursorRow(int row) { m_nCursorRow = row; }
    bool HasCursor() const { return m_nCursorRow >= 0; }
    uint16_t GetRowAddress(int row);
    // The selected row's address; 0 without a selection mark.
    uint16_t GetCursorAddress();
    uint16_t GetPageEndAddress();
    bool SetBreakpointAtCursor() { return AddBreakpoint(GetCursorAddress()); }
    bool RemoveBreakpointAtCursor() { return RemoveBreakpoint(GetCursorAddress()); }
    void ScrollDown();
    void ScrollUp() { m_wTopAddress = static_cast<uint16_t>(m_wTopAddress - 2); }

    // The disassembler on the attached board's memory (UI thread). Returns
    // 0 and leaves the outputs empty without a board.
    int Disassemble(uint16_t address, std::string& mnemonic, std::string& arguments, uint16_t words[3]);
    int Disassemble(uint16_t address, bool afterCompare, std::string& mnemonic, std::string& arguments,
                    uint16_t words[3]);
    const CDisassembler& GetDisassembler() const { return m_Disassembler; }

    // The panes' values, 0 (or the buffer untouched) without a board. The
    // reads have no side effects on the machine's registers.
    uint16_t GetPSW();
    uint16_t GetRegister(int n);
    // System register numbers 0-14 (0177660 ... the page register).
    uint16_t GetPortValue(int number);
    // 256 words from address & 0177776, wrapping past 0177776 to 0.
    void ReadMemory(uint16_t* buffer, uint16_t address);
    // The floppy controller's registers: 0 and 1 what the machine reads from
    // and last wrote to 0177130, 2 and 3 the same for 0177132; 0 for other
    // rows and without a board.
    uint16_t GetFddRegister(int row);
    // The A16M/SMK512 memory control: 0 the memory mode, 1 the page code.
    uint16_t GetMemoryControl(int which);

    // Edits of the machine from the register and memory panes. They change the
    // board, so they run only between frames (on the emulation thread, or
    // while none runs). False, nothing changed, for a number out of range or
    // without a board.
    // R0-R5, SP, PC for 0-7; 8 sets the PSW's bits 0-7 and keeps its bits
    // 8-15 (the HALT-mode bits an edit must not lose).
    [[nodiscard]] bool SetRegister(int n, uint16_t value);
    // The register numbers of GetPortValue. The register images are written
    // without the side effects of a bus write, except what keeps the machine
    // consistent with them: the palette follows 0177662, the memory map the
    // page register; 0177700-0177712 are written through the bus.
    [[nodiscard]] bool SetPortValue(int number, uint16_t value);
    // Into any page, ROM included.
    [[nodiscard]] bool SetMemoryWord(uint16_t address, uint16_t value);
    // 0 the memory mode, 1 the page code; the memory map is rebuilt.
    [[nodiscard]] bool SetMemoryControl(int which, uint16_t value);

    // The panes' reads of a board that may be running: read runs where the
    // board holds still, between two frames on the emulation thread while one
    // runs the board. The front end sets the runner; without one, read runs at
    // once (a board no thread runs).
    void SetBoardReader(std::function<void(const std::function<void()>&)> runner)
    {
        m_BoardReader = std::move(runner);
    }
    void ReadBoard(const std::function<void()>& read)
    {
        if (m_BoardReader)
            m_BoardReader(read);
        else
            read();
    }

private:
    // CMachineReader, through the board's peek.
    uint16_t ReadWord(uint16_t address) override;
    uint16_t ReadRegister(int n) override { return GetRegister(n); }
    uint16_t ReadPSW() override { return GetPSW(); }

    void UpdateBoardFlag();

    CMotherBoard* m_pBoard = nullptr;
    std::function<void(const std::function<void()>&)> m_BoardReader;
    unsigned m_nBoardAttachCount = 0;
    CDisassembler m_Disassembler;

    // One bit per address for the emulation thread, read without a lock;
    // the ordered list beside it under the lock, for the UI.
    std::array<std::atomic<uint64_t>, 1024> m_BreakpointBits{};
    mutable std::mutex m_BreakpointLock;
    std::vector<uint16_t> m_Breakpoints;
    std::atomic<bool> m_bAtBreakpoint{false};

    std::atomic<int> m_nStepOutDepth{0};
    // SP when the present step out began, -1 when not known.
    std::atomic<int32_t> m_nStepOutSP{-1};

    int m_nListingRows = 0;
    int m_nCursorRow = -1;
};
