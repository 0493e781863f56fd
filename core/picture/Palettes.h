#pragma once
// The machine's 16 palettes of four colours and the pixel lookup tables built
// from them. The screen, the memory-map pictures and the sprite viewer all turn
// video bytes into pixels through tables of this one layout, so a picture looks
// the same wherever it is shown.
//
// A table holds, for each palette p and byte value v, the 8 ready pixels of v
// (0x00RRGGBB, leftmost pixel first) at PixelTableIndex(p, v). A video byte is
// read lowest bits first: bits 2k and 2k+1 give pixels 2k and 2k+1.
#include <cstddef>
#include <cstdint>
#include <span>

constexpr int PALETTE_COUNT = 16;
constexpr int PIXEL_TABLE_SIZE = PALETTE_COUNT * 256 * 8; // pixels; 131072 bytes

using PixelTableSpan = std::span<uint32_t, PIXEL_TABLE_SIZE>;

constexpr uint32_t COLOR_BLACK = 0x000000;
constexpr uint32_t COLOR_WHITE = 0xFFFFFF;
constexpr uint32_t COLOR_GREY_01 = 0x999999; // bit pair 01 with adaptive grey
constexpr uint32_t COLOR_GREY_10 = 0xCCCCCC; // bit pair 10 with adaptive grey

// Colour c (0-3, two bits of video memory) of palette p is g_Palettes[p][c].
extern const uint32_t g_Palettes[PALETTE_COUNT][4];

// Index of the first of the 8 pixels of byte value v in palette p. The palette
// is taken modulo 16, so a stray value can never index past the table.
constexpr size_t PixelTableIndex(int palette, uint8_t value)
{
    return ((static_cast<size_t>(palette & (PALETTE_COUNT - 1)) << 8) | value) << 3;
}

// Colour: each pair of bits is one colour of the palette, two equal pixels wide.
void BuildColorPixelTable(PixelTableSpan table);

// Black and white, the same for every palette. Without adaptive grey every bit
// is one pixel (1 white, 0 black); with it the pairs 01 and 10 become two pixels
// of grey 0x999999 and 0xCCCCCC, so dithered colour pictures stay readable.
void BuildBlackWhitePixelTable(PixelTableSpan table, bool bAdaptiveGrey);
