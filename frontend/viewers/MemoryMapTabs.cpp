/*
 * Works out, from the model and the controller type alone, which tabs the viewer has and at which
 * byte of its memory each page starts; it touches no board memory, so pages may lie past the end
 * of what a board has.
 */
#include "viewers/MemoryMapTabs.h"

#include "settings/Configurations.h"

#include <string>

namespace
{
MEMORY_MAP_PAGE Page(const std::string& prefix, int number, bool bExtra, size_t offset)
{
    return {prefix + std::to_string(number), number, bExtra, offset};
}
} // namespace

std::vector<MEMORY_MAP_TAB> MemoryMapTabs(int model, int fddType)
{
    std::vector<MEMORY_MAP_TAB> tabs;
    if (model == 11 || model == 12)
    {
        // The QX-0011's pages in the order its page register names them.
        const int pairs[4][2] = {{0, 1}, {2, 3}, {5, 6}, {4, 7}};
        // The pair {5, 6} gives the tab QX11M_pg56 with pages at offsets 81920 and 98304.
        for (const auto& pair : pairs)
        {
            MEMORY_MAP_TAB tab{"QX11M_pg" + std::to_string(pair[0]) + std::to_string(pair[1]), {}};
            for (int page : pair)
                tab.pages.push_back(Page("pgQX11M_n", page, false, MEMORY_MAP_PAGE_SIZE * page));
            tabs.push_back(tab);
        }
    }
    else
        tabs.push_back(
            {"QX10_pg01", {Page("pgQX10_n", 0, false, 0), Page("pgQX10_n", 1, false, MEMORY_MAP_PAGE_SIZE)}});

    if (fddType == FDD_A16M)
        tabs.push_back({"A16M_pg00", {Page("pgA16M_n", 0, true, 0)}});
    else if (fddType == FDD_SMK512)
        for (int k = 0; k < 16; k++)
        {
            // The last round, k = 15, gives pages 30 and 31; page 31 starts at 507904 and ends at
            // 524288.
            const int a = 2 * k, b = 2 * k + 1;
            tabs.push_back({"SMK_pg" + std::to_string(a) + std::to_string(b),
                            {Page("pgSMK_n", a, true, MEMORY_MAP_PAGE_SIZE * a),
                             Page("pgSMK_n", b, true, MEMORY_MAP_PAGE_SIZE * b)}});
        }
    return tabs;
}
