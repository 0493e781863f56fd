#include "common/StringTable.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(LoadQxString(1), "");
    // The reference stays put: callers keep it.
    EXPECT_EQ(&LoadQxString(IDS_CANNOT_OPEN_FILE), &LoadQxString(IDS_CANNOT_OPEN_FILE));
}
