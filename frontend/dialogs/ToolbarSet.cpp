/*
 * Holds the toolbars' layouts as lists of command ids and checks each change before making it.
 * m_Bars starts as a copy of m_Defaults, which Reset, IsDefault and Load go back to. The editing
 * methods take a bar by its index and answer a refusal with false or -1, in some cases with a
 * reason through pWhy. Deleting a bar moves the later ones down, so indexes held from before no
 * longer fit. Save writes the set to a settings group, and Load takes back only entries that pass
 * the checks.
 */
#include "dialogs/ToolbarSet.h"

#include "base/FrontendStrings.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kFormatVersion = 1;
const char* const kUserPrefix = "UserToolBar";

// The reason is optional: a caller that does not want it passes null.
void SetWhy(QString* pWhy, const QString& why)
{
    if (pWhy)
        *pWhy = why;
}

// Writes the ids 12 and 15 as "12 15", the form that Load splits at the blanks for CleanItems.
QString ItemsText(const std::vector<int>& items)
{
    QStringList texts;
    for (int id : items)
        texts << QString::number(id);
    return texts.join(' ');
}

// "UserToolBarN" with N from 1 to the most there may be; 0 for another name.
int UserBarNumber(const QString& objectName)
{
    if (!objectName.startsWith(kUserPrefix))
        return 0;
    bool ok = false;
    const int n = objectName.mid(int(strlen(kUserPrefix))).toInt(&ok);
    // Building the name again rejects other spellings of a number: "UserToolBar01" parses to 1,
    // but "UserToolBar1" is not the same name, so the answer is 0.
    return ok && n >= 1 && n <= CToolbarSet::kMaxUserBars && objectName == kUserPrefix + QString::number(n)
               ? n
               : 0;
}
} // namespace

// m_Bars is copied from the member, as the parameter has been moved from by then. This needs
// m_Defaults to be declared before m_Bars in the class.
CToolbarSet::CToolbarSet(std::vector<TOOLBAR_LAYOUT> defaults, std::vector<int> commands)
    : m_Defaults(std::move(defaults)), m_Commands(std::move(commands)), m_Bars(m_Defaults)
{
}

int CToolbarSet::IndexOf(const QString& objectName) const
{
    for (int i = 0; i < BarCount(); i++)
        if (m_Bars[i].strObjectName == objectName)
            return i;
    return -1;
}

bool CToolbarSet::IsCommand(int id) const
{
    return std::find(m_Commands.begin(), m_Commands.end(), id) != m_Commands.end();
}

int CToolbarSet::UserBarCount() const
{
    return int(std::count_if(m_Bars.begin(), m_Bars.end(), [](const TOOLBAR_LAYOUT& b) { return b.bUser; }));
}

bool CToolbarSet::Insert(int bar, int pos, int id, QString* pWhy)
{
    // A bad index or an unknown id is refused without a reason; the two refusals below give one.
    if (bar < 0 || bar >= BarCount() || (id != kSeparator && !IsCommand(id)))
        return false;
    std::vector<int>& items = m_Bars[bar].items;
    if (int(items.size()) >= kMaxItems)
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_TOO_MANY_BUTTONS).arg(kMaxItems));
        return false;
    }
    // Separators may repeat, but a command stands once on a bar. It may be on other bars as well.
    if (id != kSeparator && std::find(items.begin(), items.end(), id) != items.end())
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_ALREADY_ON_BAR).arg(m_Bars[bar].strTitle));
        return false;
    }
    // A position out of range means the end: -1 on a bar of three items becomes 3.
    if (pos < 0 || pos > int(items.size()))
        pos = int(items.size());
    items.insert(items.begin() + pos, id);
    return true;
}

bool CToolbarSet::Remove(int bar, int pos)
{
    if (bar < 0 || bar >= BarCount() || pos < 0 || pos >= int(m_Bars[bar].items.size()))
        return false;
    m_Bars[bar].items.erase(m_Bars[bar].items.begin() + pos);
    return true;
}

bool CToolbarSet::Move(int bar, int pos, int delta)
{
    if (bar < 0 || bar >= BarCount())
        return false;
    std::vector<int>& items = m_Bars[bar].items;
    const int to = pos + delta;
    if (pos < 0 || pos >= int(items.size()) || to < 0 || to >= int(items.size()) || delta == 0)
        return false;
    const int id = items[pos];
    // The target is the item's final index. Moving A in A B C D by 2 leaves B C D, and inserting
    // at 2 gives B C A D. The target was checked against the full size, so after the erase it is
    // at most the end.
    items.erase(items.begin() + pos);
    items.insert(items.begin() + to, id);
    return true;
}

// Returns the name in the form to store, or an empty string when it is refused. Blanks are trimmed
// and runs inside made single, so "  My   bar " becomes "My bar" before the length and the other
// titles are checked. The bar at index except is left out of the comparison; -1 leaves out none.
QString CToolbarSet::CheckName(const QString& name, int except, QString* pWhy) const
{
    const QString trimmed = name.simplified();
    if (trimmed.isEmpty())
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_NAME_EMPTY));
        return {};
    }
    if (trimmed.size() > kMaxNameLength)
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_NAME_LONG).arg(kMaxNameLength));
        return {};
    }
    for (int i = 0; i < BarCount(); i++)
        if (i != except && m_Bars[i].strTitle.compare(trimmed, Qt::CaseInsensitive) == 0)
        {
            SetWhy(pWhy, QxText(IDS_CUSTOMIZE_NAME_TAKEN).arg(trimmed));
            return {};
        }
    return trimmed;
}

int CToolbarSet::CreateUserBar(const QString& name, QString* pWhy)
{
    if (UserBarCount() >= kMaxUserBars)
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_TOO_MANY_BARS).arg(kMaxUserBars));
        return -1;
    }
    const QString title = CheckName(name, -1, pWhy);
    if (title.isEmpty())
        return -1;
    // The lowest free number, so that the window state of a deleted bar's
    // name is taken over by the next new one rather than growing for ever.
    int n = 1;
    // With numbers 1 and 3 in use this gives 2. As fewer than kMaxUserBars user bars exist here,
    // the number stays within what Load accepts, provided no built-in bar has such a name.
    while (IndexOf(kUserPrefix + QString::number(n)) >= 0)
        n++;
    TOOLBAR_LAYOUT bar;
    bar.strObjectName = kUserPrefix + QString::number(n);
    bar.strTitle = title;
    bar.bUser = true;
    m_Bars.push_back(bar);
    return BarCount() - 1;
}

bool CToolbarSet::Rename(int bar, const QString& name, QString* pWhy)
{
    if (bar < 0 || bar >= BarCount())
        return false;
    if (!m_Bars[bar].bUser)
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_BUILT_IN).arg(m_Bars[bar].strTitle));
        return false;
    }
    // The bar's own title is exempt, so "tools" can be renamed to "Tools".
    const QString title = CheckName(name, bar, pWhy);
    if (title.isEmpty())
        return false;
    // The object name stays as it was, so the bar keeps its identity in the settings.
    m_Bars[bar].strTitle = title;
    return true;
}

bool CToolbarSet::DeleteUserBar(int bar, QString* pWhy)
{
    if (bar < 0 || bar >= BarCount())
        return false;
    if (!m_Bars[bar].bUser)
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_BUILT_IN).arg(m_Bars[bar].strTitle));
        return false;
    }
    m_Bars.erase(m_Bars.begin() + bar);
    return true;
}

bool CToolbarSet::Reset(int bar, QString* pWhy)
{
    if (bar < 0 || bar >= BarCount())
        return false;
    // A bar of the user's has no default layout to go back to.
    if (m_Bars[bar].bUser)
    {
        SetWhy(pWhy, QxText(IDS_CUSTOMIZE_USER_RESET).arg(m_Bars[bar].strTitle));
        return false;
    }
    for (const TOOLBAR_LAYOUT& def : m_Defaults)
        if (def.strObjectName == m_Bars[bar].strObjectName)
            m_Bars[bar].items = def.items;
    return true;
}

void CToolbarSet::ResetAll()
{
    for (int i = 0; i < BarCount(); i++)
        if (!m_Bars[i].bUser)
            static_cast<void>(Reset(i)); // refuses only the user's bars, passed over here
}

// Compares the items in order, separators included, so a mere swap of two buttons counts as a
// change. For a user's bar the answer is false.
bool CToolbarSet::IsDefault(int bar) const
{
    if (bar < 0 || bar >= BarCount() || m_Bars[bar].bUser)
        return false;
    for (const TOOLBAR_LAYOUT& def : m_Defaults)
        if (def.strObjectName == m_Bars[bar].strObjectName)
            return def.items == m_Bars[bar].items;
    return false;
}

// Counts up until CheckName accepts the name: with the names for 1 and 2 taken, it offers the one
// for 3.
QString CToolbarSet::SuggestedName() const
{
    for (int n = 1;; n++)
    {
        const QString name = QxText(IDS_CUSTOMIZE_DEFAULT_NAME).arg(n);
        if (!CheckName(name, -1, nullptr).isEmpty())
            return name;
    }
}

// Holds saved items to the rules of Insert, but drops what breaks them instead of failing. With 12
// and 15 as commands, "12 x 12 15" gives 12 and 15. Once the bar is full, the rest is ignored.
std::vector<int> CToolbarSet::CleanItems(const QStringList& texts) const
{
    std::vector<int> items;
    for (const QString& text : texts)
    {
        if (int(items.size()) >= kMaxItems)
            break;
        bool ok = false;
        const int id = text.toInt(&ok);
        if (!ok || (id != kSeparator && !IsCommand(id)))
            continue;
        if (id != kSeparator && std::find(items.begin(), items.end(), id) != items.end())
            continue;
        items.push_back(id);
    }
    return items;
}

void CToolbarSet::Save(QSettings& state) const
{
    // Clears the whole group first, or entries of bars deleted since the last save would stay
    // behind.
    state.remove("Toolbars");
    state.beginGroup("Toolbars");
    state.setValue("Version", kFormatVersion);
    int n = 0;
    for (const TOOLBAR_LAYOUT& bar : m_Bars)
        if (!bar.bUser)
            state.setValue(bar.strObjectName, ItemsText(bar.items));
    state.beginWriteArray("User");
    for (const TOOLBAR_LAYOUT& bar : m_Bars)
        if (bar.bUser)
        {
            // Counts the user's bars only, so the array has no gaps.
            state.setArrayIndex(n++);
            state.setValue("Object", bar.strObjectName);
            state.setValue("Name", bar.strTitle);
            state.setValue("Buttons", ItemsText(bar.items));
        }
    state.endArray();
    state.endGroup();
}

void CToolbarSet::Load(QSettings& state)
{
    // Starting from the defaults, a missing or different version leaves a complete set.
    m_Bars = m_Defaults;
    state.beginGroup("Toolbars");
    // A file of a later program's own making is not guessed at.
    if (state.value("Version").toInt() != kFormatVersion)
    {
        state.endGroup();
        return;
    }
    // A built-in bar saved without buttons comes back empty; only one with no key keeps its
    // default items.
    for (TOOLBAR_LAYOUT& bar : m_Bars)
        if (state.contains(bar.strObjectName))
            bar.items = CleanItems(state.value(bar.strObjectName).toString().split(' ', Qt::SkipEmptyParts));
    // The set never writes more entries than there may be bars: a count
    // beyond that is not believed (nor walked through).
    const int count = std::min(state.beginReadArray("User"), int(kMaxUserBars));
    for (int i = 0; i < count; i++)
    {
        state.setArrayIndex(i);
        const QString object = state.value("Object").toString();
        const QString title = CheckName(state.value("Name").toString(), -1, nullptr);
        // Checked against the bars taken so far, so of two entries with the same object name or
        // title the first one wins.
        if (!UserBarNumber(object) || IndexOf(object) >= 0 || title.isEmpty())
            continue;
        TOOLBAR_LAYOUT bar;
        bar.strObjectName = object;
        bar.strTitle = title;
        bar.bUser = true;
        bar.items = CleanItems(state.value("Buttons").toString().split(' ', Qt::SkipEmptyParts));
        m_Bars.push_back(bar);
    }
    state.endArray();
    state.endGroup();
}
