#pragma once
// The toolbars' buttons as the user arranged them: the program's own bars,
// each with the layout it comes with, and up to ten bars of the user's own.
// A layout is a list of command ids in order, 0 for a separator; a command is
// on a bar at most once. The set is kept in the window-state file and read back
// with care: an id that is no command a bar can show, a repeated one, a bar of
// an unknown name or a name that is empty or taken is dropped.
#include <QString>

#include <vector>

class QSettings;

struct TOOLBAR_LAYOUT
{
    // The bar's object name, under which the window state keeps its place:
    // the program's bars are named by the program, the user's "UserToolBar1"
    // to "UserToolBar10".
    QString strObjectName;
    QString strTitle;
    bool bUser = false;
    std::vector<int> items;
};

class CToolbarSet
{
public:
    static constexpr int kSeparator = 0;
    static constexpr int kMaxUserBars = 10;
    static constexpr int kMaxItems = 64;
    static constexpr int kMaxNameLength = 64;

    // The program's bars with their default layouts, and the commands a bar
    // may show.
    CToolbarSet(std::vector<TOOLBAR_LAYOUT> defaults, std::vector<int> commands);

    const std::vector<TOOLBAR_LAYOUT>& Bars() const { return m_Bars; }
    int BarCount() const { return static_cast<int>(m_Bars.size()); }
    const TOOLBAR_LAYOUT& Bar(int bar) const { return m_Bars[bar]; }
    // -1 when there is no bar of the name.
    int IndexOf(const QString& objectName) const;
    const std::vector<int>& Commands() const { return m_Commands; }
    bool IsCommand(int id) const;
    int UserBarCount() const;

    // Each of these either does what it says and returns true, or changes
    // nothing and puts the reason, in the user's words, into *pWhy.
    // pos -1: at the end.
    [[nodiscard]] bool Insert(int bar, int pos, int id, QString* pWhy = nullptr);
    [[nodiscard]] bool Remove(int bar, int pos);
    // delta -1: one place up (to the left), +1: one down.
    [[nodiscard]] bool Move(int bar, int pos, int delta);
    // The new bar's index, or -1.
    [[nodiscard]] int CreateUserBar(const QString& name, QString* pWhy = nullptr);
    [[nodiscard]] bool Rename(int bar, const QString& name, QString* pWhy = nullptr);
    [[nodiscard]] bool DeleteUserBar(int bar, QString* pWhy = nullptr);
    // A program's bar back to its default layout.
    [[nodiscard]] bool Reset(int bar, QString* pWhy = nullptr);
    // Every program's bar to its default; the user's bars stay.
    void ResetAll();
    bool IsDefault(int bar) const;
    // A name for the next new bar that no bar has.
    QString SuggestedName() const;

    // Into and out of the group "Toolbars" of the state file.
    void Save(QSettings& state) const;
    void Load(QSettings& state);

private:
    // The name trimmed when no other bar than except has it; else empty with why.
    [[nodiscard]] QString CheckName(const QString& name, int except, QString* pWhy) const;
    std::vector<int> CleanItems(const QStringList& texts) const;

    std::vector<TOOLBAR_LAYOUT> m_Defaults;
    std::vector<int> m_Commands;
    std::vector<TOOLBAR_LAYOUT> m_Bars;
};
