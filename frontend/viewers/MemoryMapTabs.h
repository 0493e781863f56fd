#pragma once
// Which pages the memory-map viewer shows for a board: a tab for each pair of
// 16 KB pages of the model's main memory, then the pages of the disk
// controller's own memory (A16M: one page, SMK512: sixteen pairs). The names
// are the viewer's own texts: the tab texts and the page names, which the
// sprite viewer's title repeats.
#include <cstddef>
#include <string>
#include <vector>

constexpr size_t MEMORY_MAP_PAGE_SIZE = 16384;

struct MEMORY_MAP_PAGE
{
    std::string strName; // "pgQX11M_n5"
    int nNumber = 0;     // the page's number in its memory
    bool bExtra = false; // in the controller's memory rather than the main array
    size_t nOffset = 0;  // first byte in that memory
};

struct MEMORY_MAP_TAB
{
    std::string strText; // "QX11M_pg56"
    std::vector<MEMORY_MAP_PAGE> pages;
};

// model: the board's model id (10 the QX-0010-01, 11 the QX-0011, 12 the
// QX-0011M); fddType: its controller's FDD_TYPE.
std::vector<MEMORY_MAP_TAB> MemoryMapTabs(int model, int fddType);
