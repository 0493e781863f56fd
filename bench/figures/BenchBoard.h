#pragma once
// The devices a board figure runs with, and the timing of its frames, shared by
// the frame figures of every board.
#include "board/MotherBoard.h"
#include "screen/Screen.h"
#include "sound/Covox.h"
#include "sound/EMU2149.h"
#include "sound/NullWaveDevice.h"
#include "sound/QxSound.h"
#include "sound/Speaker.h"

#include <chrono>
#include <memory>

// The screen always; with sound, the sound chain with the default options
// (speaker and AY on, Covox off) into a wave device that never waits.
struct BenchDevices
{
    BenchDevices()
    {
        for (CSpeaker* s : {&speaker, static_cast<CSpeaker*>(&covox), static_cast<CSpeaker*>(&ay)})
            s->InitTapeInput(882);
        speaker.SetEnabled(true);
        covox.SetEnabled(false);
        ay.SetEnabled(true);
    }

    // Wires the board and powers it on; false when it did not start.
    bool Start(CMotherBoard& board, bool withSound)
    {
        BOARD_DEVICES wiring;
        wiring.pScreen = &screen;
        if (withSound)
        {
            wiring.pSound = &sound;
            wiring.pSpeaker = &speaker;
            wiring.pCovox = &covox;
            wiring.pAY = &ay;
        }
        board.AttachDevices(wiring);
        board.InitFrameBuffer();
        return board.InitBoard();
    }

    CScreen screen;
    CQxSound sound{std::make_unique<CNullWaveDevice>()};
    CSpeaker speaker;
    CCovox covox;
    CEMU2149 ay;
};

// Frames per second of the board over `frames` frames, after five to warm up.
inline double TimeFrames(CMotherBoard& board, int frames)
{
    board.RunCPU();
    for (int i = 0; i < 5; i++)
        board.RunFrame();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        board.RunFrame();
    return frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
