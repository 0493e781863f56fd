/*
 * Gives tests direct references into a live CMotherBoard: Inside builds a small view object whose
 * members are bound, one by one, to the board's own fields. A read through the view sees the
 * board's current value, and a write changes the board at once, with no setter run and nothing to
 * copy back. The view owns nothing, so the board must outlive it.
 */
#pragma once
// The board's inner state for tests: its processor, register images, clocks,
// run flags, memory map and devices, which the front end reaches only through
// the board's named calls. Inside(board).m_Reg177660 reads and writes the
// board's own field.
#include "board/MotherBoard.h"

// Reference members can't be rebound, so a view can be copied, the copy naming the same board, but
// it can't be assigned to look at another one.
class CBoardInside
{
public:
    // Binds the references and copies no field's value. A reference member must be bound here, so
    // one added below without an entry in this list stops the build.
    explicit CBoardInside(CMotherBoard& b)
        : m_CPU(b.m_CPU), m_Reg177660(b.m_Reg177660), m_Reg177662In(b.m_Reg177662In),
          m_Reg177662Out(b.m_Reg177662Out), m_Reg177664(b.m_Reg177664), m_Reg177714In(b.m_Reg177714In),
          m_Reg177714Out(b.m_Reg177714Out), m_Reg177716In(b.m_Reg177716In), m_Reg177716Out(b.m_Reg177716Out),
          m_PageRegister(b.m_PageRegister), m_nModel(b.m_nModel), m_nSamplesPerFrame(b.m_nSamplesPerFrame),
          m_nCycleCarry(b.m_nCycleCarry), m_nFrequency(b.m_nFrequency), m_nBaseFrequency(b.m_nBaseFrequency),
          m_nMinFrequency(b.m_nMinFrequency), m_nMaxFrequency(b.m_nMaxFrequency), m_nIOStart(b.m_nIOStart),
          m_nStartAddress(b.m_nStartAddress), m_nFDDType(b.m_nFDDType), m_FDDController(b.m_FDDController),
          m_MemoryMap(b.m_MemoryMap), m_MemoryControl(b.m_MemoryControl), m_pScreen(b.m_pScreen),
          m_pSound(b.m_pSound), m_pSpeaker(b.m_pSpeaker), m_pCovox(b.m_pCovox), m_pAY(b.m_pAY),
          m_pDebugger(b.m_pDebugger), m_pMainFrame(b.m_pMainFrame), m_bRunning(b.m_bRunning),
          m_bStopBlocked(b.m_bStopBlocked), m_bAccessDialog(b.m_bAccessDialog), m_nNextPC(b.m_nNextPC),
          m_nStopAddress(b.m_nStopAddress), m_bCheckBreakpoints(b.m_bCheckBreakpoints)
    {
    }

    // decltype takes the type from the board's own declaration, so a field whose type changes
    // there needs no edit here, while a renamed field fails to compile.
    decltype(CMotherBoard::m_CPU)& m_CPU;
    decltype(CMotherBoard::m_Reg177660)& m_Reg177660;
    decltype(CMotherBoard::m_Reg177662In)& m_Reg177662In;
    decltype(CMotherBoard::m_Reg177662Out)& m_Reg177662Out;
    decltype(CMotherBoard::m_Reg177664)& m_Reg177664;
    decltype(CMotherBoard::m_Reg177714In)& m_Reg177714In;
    decltype(CMotherBoard::m_Reg177714Out)& m_Reg177714Out;
    decltype(CMotherBoard::m_Reg177716In)& m_Reg177716In;
    decltype(CMotherBoard::m_Reg177716Out)& m_Reg177716Out;
    decltype(CMotherBoard::m_PageRegister)& m_PageRegister;
    decltype(CMotherBoard::m_nModel)& m_nModel;
    decltype(CMotherBoard::m_nSamplesPerFrame)& m_nSamplesPerFrame;
    decltype(CMotherBoard::m_nCycleCarry)& m_nCycleCarry;
    decltype(CMotherBoard::m_nFrequency)& m_nFrequency;
    decltype(CMotherBoard::m_nBaseFrequency)& m_nBaseFrequency;
    decltype(CMotherBoard::m_nMinFrequency)& m_nMinFrequency;
    decltype(CMotherBoard::m_nMaxFrequency)& m_nMaxFrequency;
    decltype(CMotherBoard::m_nIOStart)& m_nIOStart;
    decltype(CMotherBoard::m_nStartAddress)& m_nStartAddress;
    decltype(CMotherBoard::m_nFDDType)& m_nFDDType;
    decltype(CMotherBoard::m_FDDController)& m_FDDController;
    decltype(CMotherBoard::m_MemoryMap)& m_MemoryMap;
    decltype(CMotherBoard::m_MemoryControl)& m_MemoryControl;
    // This is a reference to the board's pointer field, not to the object behind it: if the board
    // later puts another object there, a view made earlier sees the new one.
    decltype(CMotherBoard::m_pScreen)& m_pScreen;
    decltype(CMotherBoard::m_pSound)& m_pSound;
    decltype(CMotherBoard::m_pSpeaker)& m_pSpeaker;
    decltype(CMotherBoard::m_pCovox)& m_pCovox;
    decltype(CMotherBoard::m_pAY)& m_pAY;
    decltype(CMotherBoard::m_pDebugger)& m_pDebugger;
    decltype(CMotherBoard::m_pMainFrame)& m_pMainFrame;
    decltype(CMotherBoard::m_bRunning)& m_bRunning;
    decltype(CMotherBoard::m_bStopBlocked)& m_bStopBlocked;
    decltype(CMotherBoard::m_bAccessDialog)& m_bAccessDialog;
    decltype(CMotherBoard::m_nNextPC)& m_nNextPC;
    decltype(CMotherBoard::m_nStopAddress)& m_nStopAddress;
    decltype(CMotherBoard::m_bCheckBreakpoints)& m_bCheckBreakpoints;
};

inline CBoardInside Inside(CMotherBoard& board)
{
    // The result is usually a temporary that dies at the end of the statement; a reference taken
    // from one of its members stays good, because it names the board's field.
    return CBoardInside(board);
}
