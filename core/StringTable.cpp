#include "StringTable.h"

#include <unordered_map>

namespace
{
// The texts are kept exactly as the program has always shown them, trailing
// blanks included (they widen the message boxes).
const std::unordered_map<int, std::string>& Table()
{
    static const std::unordered_map<int, std::string> table = {
        {40024, "Возможно, внутренняя ошибка эмулятора. Эмулятор остановлен.                                  "},
        {40025, "Исключительная ситуация по адресу: %06o.\nНеверная инструкция по адресу: %06o.\n"
                "Возможная причина: \"%s\".\nПродолжить выполнение?                                  "},
        {40026, "Невозможно открыть файл."},
    };
    return table;
}
} // namespace

const std::string& LoadQxString(int id)
{
    static const std::string empty;
    auto it = Table().find(id);
    return it == Table().end() ? empty : it->second;
}
