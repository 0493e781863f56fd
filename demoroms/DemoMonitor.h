#pragma once
// The demo ROM set's monitor: a small program of our own, in the machine's
// words, that the demo "Monitor" images of the three models carry. It draws a
// picture (three colour bars and a few lines of text), types each key it is
// given on the screen (Enter starts a new line, Backspace and the left arrow
// go back one), beeps through the speaker bit of 0177716 at start and at every
// key, and otherwise waits for the keyboard, polling 0177660. The processor
// keeps priority 7 throughout: the program needs no interrupt.
//
// The screen is the machine's 512 x 256 raster of 64 bytes a line at 040000;
// the text is set in cells of 8 colour pixels (two bytes) by 10 lines, 32 to
// a row, 25 rows. The QX-0011 models first map the screen's page there
// through the page register and choose palette 15.
#include <array>
#include <cstdint>
#include <vector>

enum DEMO_MODEL : int
{
    DEMO_QX10,  // the QX-0010 boards: monitor at 0100000
    DEMO_QX11,  // the QX-0011: at 0140000, the speaker written with the page register
    DEMO_QX11M, // the QX-0011M: at 0140000
};

class CDemoMonitor
{
public:
    // The program, to be placed at the model's start address.
    static std::vector<uint16_t> Words(DEMO_MODEL model);
    static uint16_t Origin(DEMO_MODEL model) { return model == DEMO_QX10 ? 0100000 : 0140000; }

    // The eight words (lines top to bottom) of a character's cell in colour 3,
    // as the program draws them; the characters 040 to 0137, others as a blank.
    static const std::array<uint16_t, 8>& Glyph(int character);
    // A cell's words in one colour (1 to 3) instead.
    static uint16_t InColor(uint16_t word, int color);

    // The layout, for those who look at the screen.
    static constexpr uint16_t kScreen = 040000;
    static constexpr int kLineBytes = 64;
    static constexpr int kColumns = 32;
    // The first video line of a text row.
    static constexpr int RowLine(int row) { return row * 10 + 1; }
    // The rows the keys are typed into, and the colour they are typed in.
    static constexpr int kEchoFirstRow = 9;
    static constexpr int kEchoLastRow = 23;
    static constexpr int kEchoColor = 2;
    // The three colour bars: lines, and the first byte and width in bytes of each.
    static constexpr int kBarFirstLine = 4;
    static constexpr int kBarLines = 32;
    static constexpr int kBarFirstByte[3] = {4, 24, 44};
    static constexpr int kBarBytes = 16;
    // The title row.
    static constexpr int kTitleRow = 4;
};
