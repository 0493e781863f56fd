#pragma once
// The emulated QX-0010-01 and the base of the other boards: the memory array
// with its 16-entry page map, the system registers, the embedded processor and
// the wiring to the screen, the sound devices, the debugger and the main frame.
#include "board/BoardHost.h"
#include "board/DebugHooks.h"
#include "common/Device.h"
#include "common/MemoryMap.h"
#include "cpu/CPU.h"
#include "cpu/CpuBus.h"
#include "cpu/ExceptionHalt.h"
#include "disk/FDDController.h"
#include "settings/Configurations.h"
#include "state/BoardState.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CScreen;
class CQxSound;
class CSpeaker;
class CCovox;
class CEMU2149;

// What the board drives and reports to; any of them may be null (a board
// without a screen draws nothing, without a host it runs headless).
struct BOARD_DEVICES
{
    CScreen* pScreen = nullptr;
    CQxSound* pSound = nullptr;
    CSpeaker* pSpeaker = nullptr;
    CCovox* pCovox = nullptr;
    CEMU2149* pAY = nullptr;
    CDebugHooks* pDebugger = nullptr;
    CBoardHost* pHost = nullptr;
};

// The two fields of the memory control that the debugger's controller pane edits.
enum MEMORY_CONTROL_FIELD : int
{
    MEMORY_CONTROL_MODE = 0,
    MEMORY_CONTROL_FLAGS = 1,
};

// What is public on the board is the front end's door onto the machine: the
// calls that change it are made between frames on the emulation thread (or
// while no emulation thread runs); the run-control calls, the STOP key and the
// getters of atomics may come from the UI thread, as they say. The board's
// data are not public.
class CMotherBoard : public CCpuBus, public CDevice
{
public:
    CMotherBoard();
    ~CMotherBoard() override;

    // CDevice
    void OnTick() override;
    void OnReset() override;
    void GetByte(uint16_t address, uint8_t* pValue) override { *pValue = ReadByte(address); }
    void GetWord(uint16_t address, uint16_t* pValue) override { *pValue = ReadWord(address); }
    // CDevice and CCpuBus: the processor's protected accesses.
    void SetByte(uint16_t address, uint8_t value) override;
    void SetWord(uint16_t address, uint16_t value) override;

    // The board's own virtual operations; the variants override some of them.
    [[nodiscard]] virtual bool InitMemoryModules();
    virtual void BuildMemoryMap();
    virtual void FillRamPattern();
    // Machine-state blocks. Each routine moves its blocks between the container
    // and a BOARD_STATE, never the machine itself: it writes them when the
    // container is open for writing and otherwise reads them, with every
    // length, offset and index checked, into the state.
    [[nodiscard]] virtual bool SerializeRegisters(CMSFManager& msf, BOARD_STATE& state);
    [[nodiscard]] virtual bool SerializeMemory(CMSFManager& msf, BOARD_STATE& state);
    [[nodiscard]] virtual bool SerializeMemoryMap(CMSFManager& msf, BOARD_STATE& state);
    // Saving only: the picture (32-bit pixels, rows in memory order; nullptr
    // gives a black one) reduced to the 200 x 200 preview.
    [[nodiscard]] virtual bool SerializePreview(CMSFManager& msf, const uint32_t* pBitmap, int width,
                                                int height);
    [[nodiscard]] virtual bool SerializeConfig(CMSFManager& msf, BOARD_STATE& state);
    uint8_t ReadByte(uint16_t address) override;
    uint16_t ReadWord(uint16_t address) override;
    virtual bool SetSystemRegister(uint16_t address, uint16_t value, bool bByte);
    virtual bool GetSystemRegister(uint16_t address, uint16_t* pValue, bool bByte);
    // After an instruction that ends at a PC where some board hooks a ROM
    // routine: the frame loop's filter (MotherBoardFrame.cpp) knows every such
    // address, so a board's new hook must be added there.
    virtual void InterceptRomCalls();
    // The monitor's tape routine, which the QX-0010 boards hand to the host.
    static constexpr uint16_t kTapeRoutineAddress = 0116076;
    // The 16 KB page of the array the raster shows (asked on every screen tick).
    int GetScreenPage() const
    {
        return (this->*m_pScreenPageRegister & m_nScreenPageBit) ? m_nScreenPageIfSet : m_nScreenPageIfClear;
    }
    virtual BOARD_TYPE GetBoardType() { return BOARD_10; }
    // Every block of the board, in the board's order.
    [[nodiscard]] virtual bool SerializeState(CMSFManager& msf, BOARD_STATE& state, const uint32_t* pBitmap,
                                              int width, int height);
    virtual uint8_t GetByteIndirect(uint16_t address);
    virtual uint16_t GetWordIndirect(uint16_t address);
    virtual void SetByteIndirect(uint16_t address, uint8_t value);
    virtual void SetWordIndirect(uint16_t address, uint16_t value);
    void ResetDevices() override;
    virtual void UpdatePalette() {}
    virtual void SetFDDType(FDD_TYPE type, bool bReset)
    {
        m_nFDDType = type;
        m_FDDController.SetControllerType(type);
    }
    // Drives A to D again from the settings' drive names, after the user has
    // changed them. The boards without a floppy controller have no drives.
    // UI thread, with the emulation thread stopped.
    virtual void RemountDrives() {}
    virtual uint8_t* GetMainMemory() { return m_Memory.data(); }
    virtual uint8_t* GetAddMemory() { return nullptr; }
    // The machine into a state (a save also notes the configuration row in
    // m_MemoryControl); whether a state read from a file fits this board; and
    // the state into the machine, which cannot fail once the check has passed.
    virtual void CaptureState(BOARD_STATE& state);
    [[nodiscard]] virtual bool CheckState(const BOARD_STATE& state);
    virtual void ApplyState(BOARD_STATE& state);
    // Size of the memory array once the board has a controller of the type.
    virtual size_t StateMemorySize([[maybe_unused]] FDD_TYPE fddType) const { return GetMemorySize(); }
    // Reads for the debugger and the memory panes: the same values as the
    // unprotected reads, without the registers' read side effects.
    virtual uint16_t PeekWord(uint16_t address);
    uint8_t PeekByte(uint16_t address);

    // Wiring, done by the main frame before the first frame. AttachDevices
    // replaces every device at once (the host is told to make its
    // oscilloscope context anew); AttachDebugger replaces only the debugger,
    // AttachSound only the sound output (which may open after the machine
    // has started; between two frames).
    void AttachDevices(const BOARD_DEVICES& devices);
    void AttachDebugger(CDebugHooks* pDebugger) { m_pDebugger = pDebugger; }
    void AttachSound(CQxSound* pSound) { m_pSound = pSound; }
    int32_t InitFrameBuffer();
    // Power-on: false when a ROM image cannot be loaded (the board has said which).
    [[nodiscard]] bool InitBoard();
    // The restart with a start-address mask: the processor starts the machine as at
    // power-on (PSW 0340, its internal registers and timer, nothing pending), at the
    // start address with the mask's bits cleared; memory and R0-R6 are kept.
    void Restart(uint16_t mask);
    // False when the image cannot be loaded whole; the box that says why is shown here.
    [[nodiscard]] bool LoadRomModule(int page, const std::string& key);

    // The clock: the model's base frequency and the running one, base * factor.
    void SetClock(int32_t baseFrequency, double factor);
    int32_t GetFrequency() const { return m_nFrequency.load(); }
    int32_t GetBaseFrequency() const { return m_nBaseFrequency; }
    // Whether a memory-access failure stops the machine with a question (the
    // answer Ignore turns it off).
    void SetAccessDialog(bool bOn) { m_bAccessDialog = bOn; }
    bool IsAccessDialogOn() const { return m_bAccessDialog.load(); }

    // The keyboard and the joystick. A key down clears bit 6 of 0177716 (a
    // key is held); when the machine has read the last code (bit 7 of 0177660
    // clear), the code's 7 bits go into 0177662, bit 7 is set and the
    // keyboard interrupt at the vector is requested (unless bit 6 of 0177660
    // masks it). PressKey returns whether the code was taken; HoldKey is the
    // down of a key that has no code. ReleaseKey: no key held; DropKeyCode: a
    // code the machine has not read is forgotten.
    bool PressKey(uint16_t code, uint16_t vector);
    void HoldKey() { m_Reg177716In &= ~0100; }
    void ReleaseKey() { m_Reg177716In |= 0100; }
    void DropKeyCode() { m_Reg177660 &= ~0200; }
    bool IsKeyCodePending() const { return (m_Reg177660 & 0200) != 0; }
    // The joystick's bits of 0177714.
    void SetJoystickBits(uint16_t bits) { m_Reg177714In |= bits; }
    void ClearJoystickBits(uint16_t bits) { m_Reg177714In &= static_cast<uint16_t>(~bits); }
    // The STOP key (any thread; a blocked key does nothing).
    void StopKeyDown();
    void StopKeyUp();
    void KeyboardInterrupt(uint16_t vector);

    // The debugger's reads and edits. The register images are numbered as in
    // the state block (STATE_REG_...): 0177660, 0177662 in and out, 0177664,
    // the processor's six at 0177700-0177712, 0177714 in and out, 0177716 in
    // and out, the page register. An edit writes an image as it stands,
    // without a bus write's side effects; the processor's six go through the
    // unprotected write, 0177662 out is followed by the palette. Other
    // numbers read 0 and change nothing.
    const CCPU& Cpu() const { return m_CPU; }
    // R0-R7 (R7 = PC); other numbers change nothing.
    void SetCpuRegister(int n, uint16_t value);
    void SetPSW(uint16_t value) { m_CPU.m_nPSW = value; }
    uint16_t GetRegisterImage(int number) const;
    void SetRegisterImage(int number, uint16_t value);
    // The unprotected word write: also into ROM pages, never throws.
    void WriteMemoryWord(uint16_t address, uint16_t value) { SetWordIndirect(address, value); }
    // The memory mode or the page code of the memory control, then the map
    // laid again; other fields change nothing. True when it wrote.
    bool SetMemoryControl(MEMORY_CONTROL_FIELD field, uint16_t value);
    const MEMORY_CONTROL& GetMemoryControl() const { return m_MemoryControl; }
    const MEMORY_MAP_ENTRY& GetMemoryMapEntry(int page) const { return m_MemoryMap[page & 15]; }
    const CFDDController& GetFDDController() const { return m_FDDController; }
    FDD_TYPE GetFDDType() const { return m_nFDDType; }
    int32_t GetModel() const { return m_nModel; }

    // Machine-state files (UI thread, emulation stopped or the board paused).
    // A save writes every block into a container open for writing, whose
    // header board type is this board's; SaveStateFile does the whole file
    // (a failure leaves an older file of that name as it was). A load reads a
    // container open for reading whose header names this board's type: every
    // block is read and checked before anything changes, then the board, the
    // settings snapshot, the configured model and controller type are set;
    // on any failure the board and g_Config stay as they were. MSF_OK or why not.
    [[nodiscard]] bool SaveState(CMSFManager& msf, const uint32_t* pBitmap, int width, int height);
    [[nodiscard]] MSF_ERROR SaveStateFile(const std::string& path, const uint32_t* pBitmap, int width,
                                          int height);
    [[nodiscard]] MSF_ERROR LoadState(CMSFManager& msf);
    [[nodiscard]] MSF_ERROR LoadStateFile(const std::string& path);

    // The frame loop (emulation thread).
    void RunFrame();
    int32_t RunInstruction();
    void ScreenTick();
    void ScreenTicks(int n);
    void RedrawScreen();
    // Run control (UI thread); the emulation thread sees them at its next test.
    void RunCPU();
    // Stops the processor after the instruction under way, silently (atomics only).
    void BreakCPU();
    // Stops it and reports the stop to the host, once, on the caller's thread:
    // called on the emulation thread (a breakpoint, a stop address) or while
    // no frame runs, so that the report finds a processor standing still. The
    // front end stops a running machine through its session, which calls
    // this between two frames.
    void StopCPU();
    void StepInto();
    void StepOver();
    void StepOut();
    void RunToAddress(uint16_t address);
    bool IsRunning() const { return m_bRunning.load(); }
    // -1 none, -2 one step, -3 step out, else the address to stop at.
    int32_t GetStopAddress() const { return m_nStopAddress.load(); }
    void IncreaseFrequency();
    void DecreaseFrequency();
    bool CanIncreaseFrequency() const { return m_nFrequency < m_nMaxFrequency; }
    bool CanDecreaseFrequency() const { return m_nFrequency > m_nMinFrequency; }
    // The debugger sets this while breakpoints exist, so the frame loop asks
    // CheckBreakpoint only then (any thread).
    void SetBreakpointChecks(bool bOn) { m_bCheckBreakpoints.store(bOn, std::memory_order_release); }
    bool AreBreakpointsChecked() const { return m_bCheckBreakpoints.load(); }

    // Size of the memory array in bytes.
    size_t GetMemorySize() const { return m_Memory.size(); }
    // Rebuilds the processor's direct page pointers from m_MemoryMap; every
    // change of the map must end with it.
    void UpdateDirectPages();

protected:
    // The floppy boards' link works on the board's map, memory and processor.
    friend class CFDDBoardLink;
    // Tests reach the board's inner state through this accessor.
    friend class CBoardInside;

    std::atomic<bool> m_bCheckBreakpoints{false};

    // RunInstruction's body, in line in the frame loop.
    int32_t StepInstruction();
    // The frame loop's parts: whether the instructions must go one at a time
    // (a stop address, breakpoints, anything the checks after an instruction
    // would act on); the cycles the next stretch may run; the sample and
    // screen ticks due once the frame has ticked that many cycles; and the
    // devices brought up to the processor inside a stretch, before the bus
    // answers it.
    bool NeedsSingleSteps() const;
    int32_t StretchLimit() const;
    void RunDueTicks(int32_t ticked);
    void CatchUp();
    // The frame under way: its budget, the cycles done (failed instructions
    // counted) and ticked (not counted), the ticks run and when the next fall due.
    int32_t m_nFrameBudget = 1;
    int32_t m_nFrameDone = 0;
    int32_t m_nFrameTicked = 0;
    int64_t m_nSamplesDone = 0, m_nScreenDone = 0;
    int64_t m_nNextSampleDue = 1, m_nNextScreenDue = 1;
    bool m_bInStretch = false;
    class CRegisterWriteWatch;

    // Register images.
    uint16_t m_Reg177660 = 0;
    uint16_t m_Reg177662In = 0;
    uint16_t m_Reg177662Out = 0;
    uint16_t m_Reg177664 = 0;
    uint16_t m_Reg177714In = 0, m_Reg177714Out = 0;
    uint16_t m_Reg177716In = 0, m_Reg177716Out = 0;
    uint16_t m_PageRegister = 0;
    // The screen page is m_nScreenPageIfSet while the register has the bit
    // set, else m_nScreenPageIfClear (page 1 throughout on the QX-0010 boards).
    uint16_t CMotherBoard::*m_pScreenPageRegister = &CMotherBoard::m_Reg177662Out;
    uint16_t m_nScreenPageBit = 0;
    int32_t m_nScreenPageIfSet = 1, m_nScreenPageIfClear = 1;

    int32_t m_nModel = 10;
    int32_t m_nSamplesPerFrame = 882;
    int32_t m_nCycleCarry = 0;
    std::atomic<int32_t> m_nFrequency{3000000};
    int32_t m_nBaseFrequency = 3000000;
    int32_t m_nMinFrequency = 300000, m_nMaxFrequency = 30000000;
    uint16_t m_nIOStart = 0177600;
    uint16_t m_nStartAddress = 0100000;
    // The floppy controller's type (the controller keeps its own copy).
    FDD_TYPE m_nFDDType = FDD_NONE;

    // Every board carries one; only the floppy boards route registers to it,
    // and it turns only while the machine has its motor on.
    CFDDController m_FDDController;

    CCPU m_CPU;
    std::vector<uint8_t> m_Memory;
    MEMORY_MAP_ENTRY m_MemoryMap[16] = {};
    MEMORY_CONTROL m_MemoryControl = {0, 0, 0, MEMORY_MODE_060};

    CScreen* m_pScreen = nullptr;
    CQxSound* m_pSound = nullptr;
    CSpeaker* m_pSpeaker = nullptr;
    CCovox* m_pCovox = nullptr;
    CEMU2149* m_pAY = nullptr;
    CDebugHooks* m_pDebugger = nullptr;
    CBoardHost* m_pMainFrame = nullptr;

    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopBlocked{false};
    std::atomic<bool> m_bAccessDialog{false};
    std::atomic<uint16_t> m_nNextPC{0};
    std::atomic<int32_t> m_nStopAddress{-1};

    // The array of the board's size, zeroed, then the power-on pattern.
    void AllocateMemory(size_t size);
    uint16_t ReadArrayWord(int32_t offset) const;
    void WriteArrayWord(int32_t offset, uint16_t value);
    // The array offset the page's map entry points to for the address.
    int32_t ArrayOffset(uint16_t address) const
    {
        return m_MemoryMap[address >> 12].offset + (address & 07777);
    }
    // The bytes [offset, offset + size) of the state's array; nullptr when
    // they do not lie inside it.
    static uint8_t* StateMemory(BOARD_STATE& state, size_t offset, size_t size);
    // The configuration row a save records: the configured one when it is a
    // configuration of this board, else the row of this board and controller.
    int32_t StateConfigurationRow();
    // The register-area windows of the A16M and SMK512 memory modes.
    bool RegisterWindowReadable(uint16_t address) const;
    bool RegisterWindowWritable() const;
    // The protected access of a byte or a word: on the register page the
    // memory modes' windows and the system registers first, then the page map.
    template <bool bByte>
    uint16_t ProtectedRead(uint16_t address);
    template <bool bByte>
    void ProtectedWrite(uint16_t address, uint16_t value);
    template <bool bByte>
    uint16_t ReadArray(int32_t offset) const;
    template <bool bByte>
    void WriteArray(int32_t offset, uint16_t value);

    // Frame-buffer state.
    int32_t m_nSampleIndex = 0;
    std::vector<int16_t> m_FrameBuffer;
    int32_t m_nFramePos = 0;
    int16_t m_nMixedLeft = 0, m_nMixedRight = 0;
    double m_fSampleLeft = 0, m_fSampleRight = 0;

    // Screen-tick state.
    int32_t m_nVideoPos = 0;
    int32_t m_nFrameTick = 0;
    int32_t m_nLine = 0;
    int32_t m_nColumn = 0;
    int32_t m_nPhase = 0;
    int32_t m_nLinePhase = 0;
    int32_t m_nLineTick = 0;
    uint64_t m_nScreenTicks = 0; // screen ticks since construction
};
