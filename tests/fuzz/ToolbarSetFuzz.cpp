// The toolbars' layouts the emulator keeps in its window-state file ("Workspace.ini",
// group "Toolbars"): any bytes there. What the set loads keeps its rules (the program's
// bars in their order, at most ten bars of the user's, each named once and sensibly, each
// button a command a bar may show, on a bar once), and what it saves loads back the same.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "dialogs/ToolbarSet.h"

#include <QSettings>

#include <filesystem>
#include <set>
#include <tuple>

using namespace qxfuzz;

namespace
{
const std::vector<int> kCommands = {32771, 32772, 32773, 32800, 32801, 32802, 32803, 32850};

std::vector<TOOLBAR_LAYOUT> Defaults()
{
    TOOLBAR_LAYOUT main{"MainToolBar", "Основная", false, {32771, 0, 32772, 32773}};
    TOOLBAR_LAYOUT debug{"DebugToolBar", "Отладка", false, {32800, 32801, 0, 32802}};
    return {main, debug};
}

using LAYOUTS = std::vector<std::tuple<QString, QString, bool, std::vector<int>>>;

LAYOUTS Layouts(const CToolbarSet& set)
{
    LAYOUTS layouts;
    for (const TOOLBAR_LAYOUT& bar : set.Bars())
        layouts.emplace_back(bar.strObjectName, bar.strTitle, bar.bUser, bar.items);
    return layouts;
}

void CheckRules(const CToolbarSet& set)
{
    const std::vector<TOOLBAR_LAYOUT> defaults = Defaults();
    QX_FUZZ_CHECK(set.BarCount() >= static_cast<int>(defaults.size()));
    QX_FUZZ_CHECK(set.UserBarCount() <= CToolbarSet::kMaxUserBars);
    std::set<QString> objects, titles;
    for (int i = 0; i < set.BarCount(); i++)
    {
        const TOOLBAR_LAYOUT& bar = set.Bar(i);
        if (i < static_cast<int>(defaults.size()))
        {
            QX_FUZZ_CHECK(!bar.bUser && bar.strObjectName == defaults[static_cast<size_t>(i)].strObjectName);
        }
        else
        {
            QX_FUZZ_CHECK(bar.bUser && bar.strObjectName.startsWith("UserToolBar"));
            QX_FUZZ_CHECK(!bar.strTitle.isEmpty() && bar.strTitle == bar.strTitle.simplified());
            QX_FUZZ_CHECK(bar.strTitle.size() <= CToolbarSet::kMaxNameLength);
        }
        QX_FUZZ_CHECK(objects.insert(bar.strObjectName).second);
        QX_FUZZ_CHECK(titles.insert(bar.strTitle.toCaseFolded()).second);
        QX_FUZZ_CHECK(static_cast<int>(bar.items.size()) <= CToolbarSet::kMaxItems);
        std::set<int> buttons;
        for (int id : bar.items)
        {
            QX_FUZZ_CHECK(id == CToolbarSet::kSeparator || set.IsCommand(id));
            QX_FUZZ_CHECK(id == CToolbarSet::kSeparator || buttons.insert(id).second);
        }
    }
}

// A name of its own for each file: Qt keeps what it read of a settings file and may take a
// file rewritten within the same second at the same size for the one it knows.
std::string FreshName(const char* stem)
{
    static unsigned s_nFiles = 0;
    return std::string(stem) + std::to_string(++s_nFiles) + ".ini";
}

std::vector<uint8_t> SavedBytes(const CToolbarSet& set)
{
    const std::string path = ScratchFolder() + FreshName("Saved");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    {
        QSettings state(QString::fromStdString(path), QSettings::IniFormat);
        set.Save(state);
        state.sync();
        QX_FUZZ_CHECK(state.status() == QSettings::NoError);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::filesystem::remove(path, ec);
    return bytes;
}
} // namespace

QX_FUZZ_TARGET(ToolbarSet)
{
    const std::string path = WriteScratchFile(FreshName("Workspace"), data, size);
    CToolbarSet set(Defaults(), kCommands);
    {
        QSettings state(QString::fromStdString(path), QSettings::IniFormat);
        set.Load(state);
    }
    CheckRules(set);

    // Saved and loaded again: the same bars.
    const std::string saved = WriteScratchFile(FreshName("Again"), SavedBytes(set));
    CToolbarSet back(Defaults(), kCommands);
    {
        QSettings state(QString::fromStdString(saved), QSettings::IniFormat);
        back.Load(state);
    }
    QX_FUZZ_CHECK(Layouts(back) == Layouts(set));
    std::error_code ec;
    for (const std::string& file : {path, saved})
        std::filesystem::remove(file, ec);

    // The loaded set goes on taking the user's changes within its rules.
    QString why;
    const int bar = set.CreateUserBar(set.SuggestedName(), &why);
    QX_FUZZ_CHECK(bar >= 0 || set.UserBarCount() == CToolbarSet::kMaxUserBars);
    for (int id : kCommands)
        (void)set.Insert(bar >= 0 ? bar : 0, -1, id, &why); // refusals keep the rules too
    CheckRules(set);
}

QX_FUZZ_SEEDS(ToolbarSet)
{
    std::vector<std::vector<uint8_t>> seeds;
    CToolbarSet set(Defaults(), kCommands);
    seeds.push_back(SavedBytes(set));
    // Edited bars and bars of the user's own, as the customise dialog leaves them.
    (void)set.Remove(0, 1);
    (void)set.Move(1, 0, 1);
    for (const char* name : {"Мои кнопки", "Tape", "Третья"})
    {
        const int bar = set.CreateUserBar(QString::fromUtf8(name));
        for (int id : {32850, 0, 32803, 32771})
            (void)set.Insert(bar, -1, id);
    }
    (void)set.DeleteUserBar(set.IndexOf("UserToolBar2"));
    seeds.push_back(SavedBytes(set));
    return seeds;
}
