#include "demoroms/DemoMonitor.h"

#include "demoroms/WordAssembler.h"

#include <string>

namespace
{
// The characters 040 to 0137 in five columns by seven lines, drawn for this
// program ('#' lit).
// clang-format off
const char* const kFont[64][7] = {
    {".....", ".....", ".....", ".....", ".....", ".....", "....."}, // space
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}, // !
    {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."}, // "
    {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}, // #
    {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}, // $
    {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}, // %
    {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}, // &
    {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}, // '
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}, // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}, // )
    {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}, // *
    {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}, // +
    {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}, // ,
    {".....", ".....", ".....", "#####", ".....", ".....", "....."}, // -
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}, // .
    {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}, // /
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}, // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}, // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}, // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}, // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}, // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}, // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}, // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}, // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}, // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}, // 9
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}, // :
    {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}, // ;
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}, // <
    {".....", ".....", "#####", ".....", "#####", ".....", "....."}, // =
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}, // >
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}, // ?
    {".###.", "#...#", "....#", ".##.#", "#.#.#", "#.#.#", ".###."}, // @
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}, // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}, // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}, // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}, // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}, // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}, // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}, // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}, // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}, // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}, // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}, // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}, // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}, // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}, // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}, // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."}, // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}, // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}, // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}, // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}, // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}, // Z
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}, // [
    {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."}, // backslash
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}, // ]
    {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}, // ^
    {".....", ".....", ".....", ".....", ".....", ".....", "#####"}, // _
};
// clang-format on

// Colour masks: the bits BIC clears from a colour-3 cell to leave colour 1
// (the low bit of each pixel's pair) or colour 2 (the high bit).
constexpr uint16_t kMaskColor[4] = {0177777, 0125252, 052525, 0};

const std::array<std::array<uint16_t, 8>, 64>& Font()
{
    static const std::array<std::array<uint16_t, 8>, 64> font = []
    {
        std::array<std::array<uint16_t, 8>, 64> cells{};
        for (int c = 0; c < 64; c++)
            for (int line = 0; line < 7; line++)
            {
                uint16_t word = 0;
                // Column x of the glyph is the cell's pixel x + 1, leftmost in bits 0-1.
                for (int x = 0; x < 5; x++)
                    if (kFont[c][line][x] == '#')
                        word |= static_cast<uint16_t>(3u << (2 * (x + 1)));
                cells[c][line] = word;
            }
        return cells;
    }();
    return font;
}

// Where the program keeps its few variables: above the stack, in the RAM every
// model maps at 0.
constexpr uint16_t kCursorX = 01000;
constexpr uint16_t kCursorY = 01002;
constexpr uint16_t kColorMask = 01004;
constexpr uint16_t kStack = 01000;
} // namespace

const std::array<uint16_t, 8>& CDemoMonitor::Glyph(int character)
{
    if (character < 040 || character > 0137)
        character = 040;
    return Font()[character - 040];
}

uint16_t CDemoMonitor::InColor(uint16_t word, int color)
{
    return static_cast<uint16_t>(word & ~kMaskColor[color & 3]);
}

std::vector<uint16_t> CDemoMonitor::Words(DEMO_MODEL model)
{
    CWordAssembler a(Origin(model));
    const int fill = a.NewLabel(), puts = a.NewLabel(), glyph = a.NewLabel(), rowAddress = a.NewLabel();
    const int clearRow = a.NewLabel(), newLine = a.NewLabel(), cursor = a.NewLabel(), tone = a.NewLabel();
    const int echo = a.NewLabel(), trap = a.NewLabel(), speakerOn = a.NewLabel(), speakerOff = a.NewLabel();
    const int font = a.NewLabel();
    struct TEXT
    {
        int row, column, color;
        std::string text;
        int label;
    };
    const std::string name = model == DEMO_QX10 ? "QX-0010" : model == DEMO_QX11 ? "QX-0011" : "QX-0011M";
    std::vector<TEXT> texts = {
        {kTitleRow, 10, 3, "QX DEMO ROM", -1},
        {5, 4, 1, "OUR OWN " + name + " MONITOR", -1},
        {7, 0, 2, "TYPE ON THE KEYBOARD:", -1},
        {24, 1, 1, "REPLACE IT WITH YOUR OWN ROMS", -1},
    };
    for (TEXT& t : texts)
        t.label = a.NewLabel();

    // Start: no interrupts, a stack, the model's screen page and palette.
    a.Mtps(Imm(0340));
    a.Mov(Imm(kStack), R(SP));
    if (model != DEMO_QX10)
    {
        // Page register (a write with bit 11): RAM page 5, the one the raster
        // shows, at 040000. 0177662: palette 15, no frame interrupt.
        a.Mov(Imm(014000), Abs(0177716));
        a.Mov(Imm(047400), Abs(0177662));
    }
    // Bus errors and reserved instructions go on after the instruction.
    a.Mov(ImmLabel(trap), Abs(4));
    a.Mov(Imm(0340), Abs(6));
    a.Mov(ImmLabel(trap), Abs(010));
    a.Mov(Imm(0340), Abs(012));
    // The keyboard is polled: its interrupt stays masked.
    a.Mov(Imm(0100), Abs(0177660));

    // The picture: a black screen, three bars, the texts.
    a.Mov(Imm(kScreen), R(0));
    a.Mov(Imm(020000), R(1));
    const int clear = a.NewLabel();
    a.Bind(clear);
    a.Clr(AutoInc(0));
    a.Sob(1, clear);
    for (int bar = 0; bar < 3; bar++)
    {
        a.Mov(Imm(static_cast<uint16_t>(kScreen + kBarFirstLine * kLineBytes + kBarFirstByte[bar])), R(0));
        a.Mov(Imm(kBarLines), R(1));
        a.Mov(Imm(kBarBytes / 2), R(2));
        a.Mov(Imm(static_cast<uint16_t>(~kMaskColor[bar + 1])), R(3));
        a.Call(AbsLabel(fill));
    }
    for (const TEXT& t : texts)
    {
        a.Mov(Imm(static_cast<uint16_t>(t.row)), Abs(kCursorY));
        a.Mov(Imm(static_cast<uint16_t>(t.column)), Abs(kCursorX));
        a.Mov(Imm(kMaskColor[t.color]), Abs(kColorMask));
        a.Mov(ImmLabel(t.label), R(4));
        a.Call(AbsLabel(puts));
    }
    a.Mov(Imm(kEchoFirstRow), Abs(kCursorY));
    a.Clr(Abs(kCursorX));
    a.Mov(Imm(kMaskColor[kEchoColor]), Abs(kColorMask));
    a.Call(AbsLabel(cursor));
    // A rising two-note chime.
    a.Mov(Imm(100), R(1));
    a.Mov(Imm(150), R(2));
    a.Call(AbsLabel(tone));
    a.Mov(Imm(150), R(1));
    a.Mov(Imm(100), R(2));
    a.Call(AbsLabel(tone));

    // The keyboard: each code typed, then a click of the speaker.
    const int idle = a.NewLabel();
    a.Bind(idle);
    a.Tstb(Abs(0177660));
    a.Bpl(idle);
    a.Movb(Abs(0177662), R(0));
    a.Call(AbsLabel(echo));
    a.Mov(Imm(40), R(1));
    a.Mov(Imm(120), R(2));
    a.Call(AbsLabel(tone));
    a.Br(idle);

    // echo: the code in R0 on the screen at the cursor.
    {
        const int back = a.NewLabel(), line = a.NewLabel(), shown = a.NewLabel(), done = a.NewLabel();
        const int upper = a.NewLabel();
        a.Bind(echo);
        a.Bic(Imm(0177600), R(0));
        a.Cmp(R(0), Imm(012));
        a.Beq(line);
        a.Cmp(R(0), Imm(030));
        a.Beq(back);
        a.Cmp(R(0), Imm(010));
        a.Beq(back);
        a.Cmp(R(0), Imm(040));
        a.Blo(done);
        // Small letters and the four signs after them as the cells before them.
        a.Cmp(R(0), Imm(0140));
        a.Blo(upper);
        a.Sub(Imm(040), R(0));
        a.Bind(upper);
        a.Call(AbsLabel(glyph));
        a.Inc(Abs(kCursorX));
        a.Cmp(Abs(kCursorX), Imm(kColumns));
        a.Blo(shown);
        a.Call(AbsLabel(newLine));
        a.Bind(shown);
        a.Call(AbsLabel(cursor));
        a.Bind(done);
        a.Return();
        a.Bind(back);
        a.Tst(Abs(kCursorX));
        a.Beq(done);
        a.Mov(Imm(040), R(0));
        a.Call(AbsLabel(glyph));
        a.Dec(Abs(kCursorX));
        a.Br(shown);
        a.Bind(line);
        a.Mov(Imm(040), R(0));
        a.Call(AbsLabel(glyph));
        a.Call(AbsLabel(newLine));
        a.Br(shown);
    }

    // newLine: the cursor to the start of the next echo row (after the last,
    // the first), which is cleared.
    {
        const int inside = a.NewLabel();
        a.Bind(newLine);
        a.Clr(Abs(kCursorX));
        a.Inc(Abs(kCursorY));
        a.Cmp(Abs(kCursorY), Imm(kEchoLastRow + 1));
        a.Blo(inside);
        a.Mov(Imm(kEchoFirstRow), Abs(kCursorY));
        a.Bind(inside);
        a.Call(AbsLabel(clearRow));
        a.Return();
    }

    // cursor: an underline in colour 3 at the cursor.
    a.Bind(cursor);
    a.Mov(Abs(kColorMask), AutoDec(SP));
    a.Clr(Abs(kColorMask));
    a.Mov(Imm(0137), R(0));
    a.Call(AbsLabel(glyph));
    a.Mov(AutoInc(SP), Abs(kColorMask));
    a.Return();

    // puts: the text at R4 from the cursor on.
    {
        const int next = a.NewLabel(), end = a.NewLabel();
        a.Bind(puts);
        a.Bind(next);
        a.Movb(AutoInc(4), R(0));
        a.Beq(end);
        a.Call(AbsLabel(glyph));
        a.Inc(Abs(kCursorX));
        a.Br(next);
        a.Bind(end);
        a.Return();
    }

    // glyph: the cell of character R0 (040-0137) at the cursor, in the colour
    // of the mask.
    {
        const int line = a.NewLabel();
        a.Bind(glyph);
        a.Mov(R(1), AutoDec(SP));
        a.Mov(R(2), AutoDec(SP));
        a.Mov(R(3), AutoDec(SP));
        a.Sub(Imm(040), R(0));
        for (int i = 0; i < 4; i++)
            a.Asl(R(0)); // 16 bytes a cell
        a.Add(ImmLabel(font), R(0));
        a.Mov(Abs(kCursorY), R(1));
        a.Call(AbsLabel(rowAddress));
        a.Mov(Abs(kCursorX), R(2));
        a.Asl(R(2));
        a.Add(R(2), R(1));
        a.Mov(Imm(8), R(2));
        a.Bind(line);
        a.Mov(AutoInc(0), R(3));
        a.Bic(Abs(kColorMask), R(3));
        a.Mov(R(3), Deferred(1));
        a.Add(Imm(kLineBytes), R(1));
        a.Sob(2, line);
        a.Mov(AutoInc(SP), R(3));
        a.Mov(AutoInc(SP), R(2));
        a.Mov(AutoInc(SP), R(1));
        a.Return();
    }

    // rowAddress: R1 = the screen address of text row R1's first line.
    a.Bind(rowAddress);
    a.Mov(R(2), AutoDec(SP));
    a.Mov(R(1), R(2));
    a.Asl(R(1));
    a.Asl(R(1));
    a.Add(R(2), R(1));
    a.Asl(R(1)); // x 10
    a.Inc(R(1));
    for (int i = 0; i < 6; i++)
        a.Asl(R(1)); // x 64
    a.Add(Imm(kScreen), R(1));
    a.Mov(AutoInc(SP), R(2));
    a.Return();

    // clearRow: the eight lines of the cursor's row.
    {
        const int word = a.NewLabel();
        a.Bind(clearRow);
        a.Mov(R(1), AutoDec(SP));
        a.Mov(R(2), AutoDec(SP));
        a.Mov(Abs(kCursorY), R(1));
        a.Call(AbsLabel(rowAddress));
        a.Mov(Imm(8 * kLineBytes / 2), R(2));
        a.Bind(word);
        a.Clr(AutoInc(1));
        a.Sob(2, word);
        a.Mov(AutoInc(SP), R(2));
        a.Mov(AutoInc(SP), R(1));
        a.Return();
    }

    // fill: R1 lines of R2 words of R3 from R0 on.
    {
        const int line = a.NewLabel(), word = a.NewLabel();
        a.Bind(fill);
        a.Bind(line);
        a.Mov(R(0), R(4));
        a.Mov(R(2), R(5));
        a.Bind(word);
        a.Mov(R(3), AutoInc(4));
        a.Sob(5, word);
        a.Add(Imm(kLineBytes), R(0));
        a.Sob(1, line);
        a.Return();
    }

    // tone: R1 periods of the speaker, each half R2 turns of a loop long.
    {
        const int period = a.NewLabel(), high = a.NewLabel(), low = a.NewLabel();
        a.Bind(tone);
        a.Mov(R(3), AutoDec(SP));
        a.Bind(period);
        a.Mov(AbsLabel(speakerOn), Abs(0177716));
        a.Mov(R(2), R(3));
        a.Bind(high);
        a.Sob(3, high);
        a.Mov(AbsLabel(speakerOff), Abs(0177716));
        a.Mov(R(2), R(3));
        a.Bind(low);
        a.Sob(3, low);
        a.Sob(1, period);
        a.Mov(AutoInc(SP), R(3));
        a.Return();
    }

    a.Bind(trap);
    a.Rti();

    // The speaker is bit 6 of 0177716 (bit 7, the tape motor, stays as reset
    // leaves it); the QX-0011 takes it only with the page register (bit 11).
    const uint16_t page = model == DEMO_QX11 ? 014000 : 0;
    a.Bind(speakerOn);
    a.Word(static_cast<uint16_t>(page | 0300));
    a.Bind(speakerOff);
    a.Word(static_cast<uint16_t>(page | 0200));
    for (const TEXT& t : texts)
    {
        a.Bind(t.label);
        a.Text(t.text);
    }
    a.Bind(font);
    for (const std::array<uint16_t, 8>& cell : Font())
        a.Words(std::vector<uint16_t>(cell.begin(), cell.end()));
    return a.Finish();
}
