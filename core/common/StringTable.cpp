#include "common/StringTable.h"

#include <unordered_map>

namespace
{
// The texts are kept exactly as the program has always shown them, trailing
// blanks included (they widen the message boxes).
constexpr QX_STRING_ENTRY kEntries[] = {
    {40022, "MSF старых версий, к сожалению, не поддерживается."},
    {40023, "Не поддерживаемый или повреждённый формат MSF файла."},
    {40024, "Возможно, внутренняя ошибка эмулятора. Эмулятор остановлен.                                  "},
    {40025, "Исключительная ситуация по адресу: %06o.\nНеверная инструкция по адресу: %06o.\n"
            "Возможная причина: \"%s\".\nПродолжить выполнение?                                  "},
    {40026, "Невозможно открыть файл."},

    // Names of the settings file: sections, then keys. They are what the file
    // holds, so they stay as they are, spelling included.
    {40064, "Directories"},
    {40069, "Drives"},
    {40084, "Options"},
    {40089, "Rom modules"},
    {40163, "Parameters"},

    {40040, "Show dialog on access violation"},
    {40041, "Tape auto start detection"},
    {40042, "Tape auto end detection"},
    {40043, "AY8910 enabled"},
    {40044, "AY8910 filther enabled"},
    {40045, "QX11M Basic1"},
    {40046, "QX11M Basic3"},
    {40047, "QX11M Monitor BOS"},
    {40048, "QX11M Monitor EXT"},
    {40049, "QX11M MSTD"},
    {40050, "QX10 Basic1"},
    {40051, "QX10 Basic2"},
    {40052, "Emulate QX Keyboard"},
    {40053, "QX Model"},
    {40054, "Adapt black & white mode"},
    {40055, "Run in color mode"},
    {40056, "Covox enabled"},
    {40057, "Covox filther enabled"},
    {40058, "Stereo Covox"},
    {40059, "CPU Frequency"},
    {40060, "CPU start address"},
    {40061, "CPU speed"},
    {40065, "Drive A:"},
    {40066, "Drive B:"},
    {40067, "Drive C:"},
    {40068, "Drive D:"},
    {40070, "Emulate load tape operations"},
    {40071, "Emulate save tape operations"},
    {40073, "FDD KNGMD"},
    {40074, "FDD A16M"},
    {40075, "FDD SMK512"},
    {40076, "qx.ini"},
    {40077, "QX10 Focal"},
    {40078, "Run in fullscreen mode"},
    {40079, "IMG Directory"},
    {40080, "Joystick enabled"},
    {40081, "Memory directory"},
    {40083, "QX10 Monitor"},
    {40085, "Pause CPU after emulator start"},
    {40086, "Program directory"},
    {40087, "QX10 Basic3"},
    {40088, "Rom Directory"},
    {40091, "Use Saves directory as default"},
    {40092, "User Saves directory"},
    {40093, "Scripts directory"},
    {40094, "Show perfomance string"},
    {40095, "Speaker enabled"},
    {40096, "Speaker filther enabled"},
    {40097, "Tapes directory"},
    {40098, "QX10 MSTD"},
    {40099, "Tools directory"},
    {40148, "HDD0"},
    {40149, "HDD1"},
    {40150, "Registers Dump Interval"},
    {40151, "Screenshots directory"},
    {40152, "Screenshot Number"},
    {40153, "Emulate FDD IO"},
    {40156, "QX11 Monitor BOS"},
    {40157, "QX11 Monitor EXT"},
    {40158, "QX11 MSTD"},
    {40159, "QX11 Basic1"},
    {40160, "QX11 Basic2"},
    {40161, "QX11 Basic3"},
    {40162, "QX11M Basic2"},
    {40164, "Sound volume"},
    {40413, "Sound delay"},

    {40169, "Внимание, отсутствует ROM модуль "},

    // WAV files the tape does not read: the message, then what it names.
    {40400, "Файл WAV не загружен: %s.\nЗагружаются WAV файлы PCM (в том числе с заголовком "
            "WAVE_FORMAT_EXTENSIBLE) с 8 или 16 битами на отсчёт и частотой от 8000 до 192000 Гц."},
    {40401, "отсчёты с плавающей точкой по %u бит"},
    {40402, "PCM с %u битами на отсчёт"},
    {40403, "частота %u Гц"},
    {40404, "формат с кодом 0x%04X"},
    {40405, "WAVE_FORMAT_EXTENSIBLE с подформатом 0x%04X"},

    // The start's ROM check: one message for every missing image.
    {40406, "Для модели %s нужны образы ПЗУ, которых нет:"},
    {40407, "Положите эти файлы в папку '%s' (или укажите их в разделе [Rom modules] файла qx.ini)."},
    {40408, "Без них машина не может работать, поэтому эмулятор не будет запущен."},

    // A state file whose drives name images outside the image folder: the list follows.
    {40409, "Файл состояния называет образы дисков вне папки образов. Эти имена не приняты, "
            "дисководы оставлены пустыми:"},

    // ROM images that cannot be loaded beyond the file that does not open (40026).
    {40410, "В разделе [Rom modules] файла qx.ini не указано имя файла для \"%s\"."},
    {40411, "Образ ПЗУ длиннее места для него в памяти машины (%s байт) и загружен не полностью:"},
    {40412, "Образ ПЗУ не прочитан до конца:"},

    // Failures the user is told of at exit and when a board is built.
    {40414, "Настройки не сохранены в файл %s:"},
    {40415, "Изменения настроек этого сеанса потеряны; прежний файл остался как был."},
    {40416, "Жёсткие диски из раздела [Drives] файла qx.ini не подключены, машина работает без них:"},
    {40417, "значение \"%s\" нельзя записать в текстовый файл; в файле осталось прежнее."},
    {40418, "Файл настроек %s не прочитан:"},
    {40419, "Эмулятор работает с настройками по умолчанию и этот файл не изменит."},
    {40423, "Следующие такие ошибки этого образа, пока он не подключён заново, не показываются."},
    {40424, "Образы дисков не подключены снова после обмена с диском, дисководы оставлены пустыми:"},

    // A configuration switch refused because the new model's ROM images are missing.
    {40420, "Модель %s не включена: её образы ПЗУ не открываются."},
    {40421, "Работающая машина и её настройка оставлены как были."},
    {40425, "Файл состояния %s цел, но не загружен: нет образов ПЗУ его модели."},
    {40422, "Файл состояния %s называет образы дисков вне папки образов. Эти имена не приняты, "
            "дисководы оставлены пустыми:"},
};

// Never destroyed: the settings are written back from a static destructor, after
// which an ordinary static table might already be gone.
const std::unordered_map<int, std::string>& Table()
{
    static const auto* table = []
    {
        auto* map = new std::unordered_map<int, std::string>;
        for (const QX_STRING_ENTRY& entry : kEntries)
            map->emplace(entry.nId, entry.pszText);
        return map;
    }();
    return *table;
}
} // namespace

std::span<const QX_STRING_ENTRY> QxStringEntries()
{
    return kEntries;
}

const std::string& LoadQxString(int id)
{
    static const auto* empty = new std::string;
    auto it = Table().find(id);
    return it == Table().end() ? *empty : it->second;
}

std::string FormatQxString(int id, const std::string& argument)
{
    std::string text = LoadQxString(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}
