#pragma once
// What the board asks of the program around it (the main frame). Every call
// is made on the emulation thread; the blocking ones are answered before the
// board goes on. The defaults do nothing, so a board runs headless.
#include <cstdint>

class CMotherBoard;

class CBoardHost
{
public:
    virtual ~CBoardHost() = default;
    // The processor reached the monitor's tape routine; the host emulates it
    // (or not) before the board executes the next instruction.
    virtual void OnTapeRoutine(CMotherBoard& board) {}
    // The machine stopped (sent by StopCPU and again when a frame ends stopped).
    virtual void OnCpuStopped(CMotherBoard& board) {}
    // Once per frame of samples: the tape writes its playback into the frame
    // (pairs of int16; leave it silent when no tape plays).
    virtual void PlayTapeFrame(int16_t* pFrame, int nSamples) {}
    // Once per finished frame of samples: the tape records it, the oscilloscope draws it.
    virtual void RecordTapeFrame(const int16_t* pFrame, int nSamples) {}
    virtual void DrawWave(const int16_t* pFrame, int nSamples) {}
    // The board was attached: the oscilloscope makes its drawing context anew.
    virtual void RecreateScopeContext() {}
};
