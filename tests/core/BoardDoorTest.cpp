// The board's named calls for the front end: the key and joystick protocol in
// the keyboard registers, and the debugger's register-image reads and edits,
// which write an image as it stands, without a bus access's side effects.
#include "board/MotherBoard_11M.h"
#include "screen/Screen.h"
#include "support/BoardFixture.h"

#include <gtest/gtest.h>

using namespace qxtest;

TEST(BoardDoor, KeyAndJoystickProtocol)
{
    CMotherBoard board;
    board.BuildMemoryMap();
    CCPU& cpu = Inside(board).m_CPU;
    board.ResetDevices(); // 0177660 = 0100: the keyboard interrupt masked
    board.ReleaseKey();

    // Masked: the code is taken, no interrupt.
    EXPECT_TRUE(board.PressKey(0301, 060));
    EXPECT_EQ(Inside(board).m_Reg177662In, 0101) << "7 bits of the code";
    EXPECT_TRUE(board.IsKeyCodePending());
    EXPECT_EQ(Inside(board).m_Reg177716In & 0100, 0) << "a key is held";
    EXPECT_EQ(cpu.m_nQueued.load(), 0);
    // While the machine has not read it, a second code is refused but the
    // key still shows as held.
    board.ReleaseKey();
    EXPECT_FALSE(board.PressKey(0102, 060));
    EXPECT_EQ(Inside(board).m_Reg177662In, 0101);
    EXPECT_EQ(Inside(board).m_Reg177716In & 0100, 0);
    // The machine reads 0177662: the next code goes in, now with its interrupt.
    board.ReleaseKey();
    EXPECT_EQ(board.ReadWord(0177662), 0101);
    EXPECT_FALSE(board.IsKeyCodePending());
    board.SetWord(0177660, 0);
    EXPECT_TRUE(board.PressKey(0103, 0274));
    EXPECT_EQ(cpu.m_nQueued.load(), 1);
    EXPECT_EQ(cpu.m_Queue[0], 0274);
    // HoldKey and DropKeyCode touch only their bits.
    board.ReleaseKey();
    board.HoldKey();
    EXPECT_EQ(Inside(board).m_Reg177716In & 0100, 0);
    EXPECT_TRUE(board.IsKeyCodePending());
    board.DropKeyCode();
    EXPECT_FALSE(board.IsKeyCodePending());
    EXPECT_EQ(Inside(board).m_Reg177662In, 0103);

    // Joystick bits of 0177714 come and go one by one.
    board.SetJoystickBits(01);
    board.SetJoystickBits(0400);
    EXPECT_EQ(board.ReadWord(0177714), 0401);
    board.ClearJoystickBits(01);
    EXPECT_EQ(board.ReadWord(0177714), 0400);
}

TEST(BoardDoor, RegisterImagesEditAsTheyStand)
{
    // The bits an edit changes: all of the board's own images, the
    // processor's six through their write masks (the counter is read-only).
    const uint16_t changes[15] = {0177777, 0177777, 0177777, 0177777, 07,      0177777, 0377,   0177777,
                                  0,       0377,    0177777, 0177777, 0177777, 0177777, 0177777};
    for (int n = 0; n < 15; n++)
    {
        SCOPED_TRACE(n);
        CMotherBoard board;
        board.BuildMemoryMap();
        board.ResetDevices();
        uint16_t before[15];
        for (int i = 0; i < 15; i++)
            before[i] = board.GetRegisterImage(i);
        board.SetRegisterImage(n, 0177777);
        EXPECT_EQ(board.GetRegisterImage(n), before[n] | changes[n]);
        // A write of the timer control reloads the counter, as the processor's own write does.
        const int reloaded = n == STATE_REG_177700 + 5 ? STATE_REG_177700 + 4 : -1;
        for (int i = 0; i < 15; i++)
        {
            if (i != n && i != reloaded)
            {
                EXPECT_EQ(board.GetRegisterImage(i), before[i]) << "image " << i;
            }
        }
    }
    // Reading the images clears nothing, numbers outside the table do nothing.
    CMotherBoard board;
    Inside(board).m_Reg177660 = 0200;
    Inside(board).m_Reg177716In = 04;
    EXPECT_EQ(board.GetRegisterImage(STATE_REG_177662_IN), 0);
    EXPECT_EQ(board.GetRegisterImage(STATE_REG_177716_IN), 04);
    EXPECT_EQ(board.GetRegisterImage(STATE_REG_177660), 0200);
    board.SetRegisterImage(-1, 1);
    board.SetRegisterImage(15, 1);
    EXPECT_EQ(board.GetRegisterImage(-1), 0);
    EXPECT_EQ(board.GetRegisterImage(15), 0);
    EXPECT_EQ(board.GetRegisterImage(STATE_REG_177660), 0200);
}

TEST(BoardDoor, PaletteFollowsAnEditOf0177662)
{
    CMotherBoard_11M board;
    CScreen screen;
    board.AttachDevices({.pScreen = &screen});
    board.SetRegisterImage(STATE_REG_177662_OUT, 0x0500);
    EXPECT_EQ(screen.m_nPalette, 5);
}

TEST(BoardDoor, CpuRegisterEdits)
{
    CMotherBoard board;
    for (int n = 0; n < 8; n++)
        board.SetCpuRegister(n, static_cast<uint16_t>(0100 + n));
    board.SetCpuRegister(8, 1);
    board.SetCpuRegister(-1, 1);
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(board.Cpu().m_R[n], 0100 + n);
    board.SetPSW(0123);
    EXPECT_EQ(board.Cpu().m_nPSW, 0123);
    // The memory word goes in on the unprotected path: into ROM too.
    board.BuildMemoryMap();
    board.WriteMemoryWord(0100000, 012345);
    EXPECT_EQ(board.ReadWord(0100000), 012345);
}
