/*
 * Precomputes pixels for video bytes, so that drawing a byte later is only a copy of eight table
 * entries. Both builders overwrite the caller's whole table, eight pixels for each palette and
 * value, and leave the top byte of each pixel zero. The colour builder reads g_Palettes; the other
 * uses four fixed pixel pairs.
 */
#include "picture/Palettes.h"

const uint32_t g_Palettes[PALETTE_COUNT][4] = {
    {0x000000, 0x0000FF, 0x00FF00, 0xFF0000}, // 0
    {0x000000, 0xFFFF00, 0xFF00FF, 0xFF0000}, // 1
    {0x000000, 0x00FFFF, 0x0000FF, 0xFF00FF}, // 2
    {0x000000, 0x00FF00, 0x00FFFF, 0xFFFF00}, // 3
    {0x000000, 0xFF00FF, 0x00FFFF, 0xFFFFFF}, // 4
    {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, // 5
    {0x000000, 0xCC0000, 0x800000, 0xFF0000}, // 6
    {0x000000, 0x80FF00, 0x00FF00, 0xFFFF00}, // 7
    {0x000000, 0x8000FF, 0x3333CC, 0xFF00FF}, // 8
    {0x000000, 0x80FF00, 0x3333CC, 0x800000}, // 9
    {0x000000, 0x00FF00, 0x8000FF, 0xCC0000}, // 10
    {0x000000, 0x00FFFF, 0xFFFF00, 0xFF0000}, // 11
    {0x000000, 0xFF0000, 0x00FF00, 0x00FFFF}, // 12
    {0x000000, 0x00FFFF, 0xFFFF00, 0xFFFFFF}, // 13
    {0x000000, 0xFFFF00, 0x00FF00, 0xFFFFFF}, // 14
    {0x000000, 0x00FFFF, 0x00FF00, 0xFFFFFF}, // 15
};

void BuildColorPixelTable(PixelTableSpan table)
{
    for (int p = 0; p < PALETTE_COUNT; p++)
    {
        for (int v = 0; v < 256; v++)
        {
            uint32_t* pixels = table.data() + PixelTableIndex(p, static_cast<uint8_t>(v));
            for (int k = 0; k < 4; k++)
            {
                // Value 0x1B holds the pairs 3, 2, 1, 0 from its lowest bits up, so palette 0
                // gives two red, two green, two blue and two black pixels.
                const uint32_t color = g_Palettes[p][(v >> (2 * k)) & 3];
                pixels[2 * k] = color;
                pixels[2 * k + 1] = color;
            }
        }
    }
}

void BuildBlackWhitePixelTable(PixelTableSpan table, bool bAdaptiveGrey)
{
    // Pixel pair for each value of a bit pair, the low bit being the left pixel.
    const uint32_t pairs[4][2] = {
        {COLOR_BLACK, COLOR_BLACK},
        {bAdaptiveGrey ? COLOR_GREY_01 : COLOR_WHITE, bAdaptiveGrey ? COLOR_GREY_01 : COLOR_BLACK},
        {bAdaptiveGrey ? COLOR_GREY_10 : COLOR_BLACK, bAdaptiveGrey ? COLOR_GREY_10 : COLOR_WHITE},
        {COLOR_WHITE, COLOR_WHITE},
    };
    // The pixels do not depend on p, but all 16 blocks are filled so that a lookup can use the
    // same index as in the colour table.
    for (int p = 0; p < PALETTE_COUNT; p++)
    {
        for (int v = 0; v < 256; v++)
        {
            uint32_t* pixels = table.data() + PixelTableIndex(p, static_cast<uint8_t>(v));
            for (int k = 0; k < 4; k++)
            {
                const int pair = (v >> (2 * k)) & 3;
                pixels[2 * k] = pairs[pair][0];
                pixels[2 * k + 1] = pairs[pair][1];
            }
        }
    }
}
