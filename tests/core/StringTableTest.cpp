/*
 * Checks message texts by exact comparison, trailing blanks included, and then walks the whole
 * table to see that its ids are unique and that looking up an id gives the text listed beside it.
 */
#include "common/StringTable.h"

#include <gtest/gtest.h>

#include <map>

TEST(StringTable, MessageTextsKeepTheirTrailingBlanks)
{
    const std::string blanks(34, ' ');
    EXPECT_EQ(LoadQxString(IDS_INTERNAL_ERROR),
              "Возможно, внутренняя ошибка эмулятора. Эмулятор остановлен." + blanks);
    EXPECT_EQ(LoadQxString(IDS_ACCESS_VIOLATION),
              "Исключительная ситуация по адресу: %06o.\nНеверная инструкция по адресу: %06o.\n"
              "Возможная причина: \"%s\".\nПродолжить выполнение?" +
                  blanks);
    EXPECT_EQ(LoadQxString(IDS_ROM_MISSING), "Внимание, отсутствует ROM модуль ");
    EXPECT_EQ(LoadQxString(IDS_INI_FILE_NAME), "qx.ini");
    // An id without a text gives an empty string, not a failure.
    EXPECT_EQ(LoadQxString(1), "");
    // The reference stays put: callers keep it.
    EXPECT_EQ(&LoadQxString(IDS_CANNOT_OPEN_FILE), &LoadQxString(IDS_CANNOT_OPEN_FILE));
}

// A lookup finds one text per id: an id written twice hides one of its texts.
TEST(StringTable, EveryTextHasAnIdOfItsOwn)
{
    std::map<int, std::string> seen;
    for (const QX_STRING_ENTRY& entry : QxStringEntries())
    {
        // On a repeated id emplace keeps the earlier entry, so the message can quote both texts.
        const auto [it, added] = seen.emplace(entry.nId, entry.pszText);
        EXPECT_TRUE(added) << entry.nId << ": \"" << it->second << "\" and \"" << entry.pszText << "\"";
        EXPECT_EQ(LoadQxString(entry.nId), entry.pszText) << entry.nId;
    }
    // Without a lower bound an empty table would pass the loop unnoticed.
    EXPECT_GT(seen.size(), 80u);
}
