// The front end's string table: one text per id, none of them hiding a text of
// the core's table, which QxText falls back on.
#include "base/FrontendStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(FrontendStrings, EveryTextHasAnIdOfItsOwnAcrossBothTables)
{
    std::map<int, std::string> seen;
    for (const QX_STRING_ENTRY& entry : QxStringEntries())
        seen.emplace(entry.nId, std::string("core: ") + entry.pszText);
    for (const QX_STRING_ENTRY& entry : FrontendStringEntries())
    {
        const auto [it, added] = seen.emplace(entry.nId, entry.pszText);
        EXPECT_TRUE(added) << entry.nId << ": \"" << it->second << "\" and \"" << entry.pszText << "\"";
        EXPECT_EQ(QxText(entry.nId).toStdString(), entry.pszText) << entry.nId;
    }

    // The two that once shared an id: the tape list's column and the file system.
    EXPECT_EQ(QxText(IDS_COLUMN_ADDRESS), "Адрес");
    EXPECT_EQ(QxText(IDS_FS_DXDOS), "DX-DOS");
}
