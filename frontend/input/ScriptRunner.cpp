#include "input/ScriptRunner.h"

#include "board/MotherBoard.h"
#include "common/BinaryFile.h"
#include "common/MessageBox.h"
#include "text/MachineCharset.h"
#include "text/Utf8.h"

#include <algorithm>

#include <chrono>

namespace
{
constexpr uint8_t kPauseChar = 0174; // the vertical bar
constexpr uint8_t kCyrillicCode = 016;
constexpr uint8_t kLatinCode = 017;

uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

CScriptRunner::CScriptRunner() : m_Clock(SteadyMilliseconds) {}

CScriptRunner::~CScriptRunner()
{
    Start({}, {});
}

void CScriptRunner::SetBoard(CMotherBoard* pBoard)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pBoard = pBoard;
    m_bKeyDown = false; // a key held on another board is not held on this one
}

void CScriptRunner::SetClock(std::function<uint32_t()> clock)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Clock = clock ? std::move(clock) : std::function<uint32_t()>(SteadyMilliseconds);
}

void CScriptRunner::Start(const std::string& folder, const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    StartLocked(folder, fileName);
}

void CScriptRunner::StartLocked(const std::string& folder, const std::string& fileName)
{
    // The position, the wait and the alphabet the machine was left in carry
    // over: the next open sets the first two, and the alphabet is the machine's.
    m_File.clear();
    m_File.shrink_to_fit();
    m_bFileOpen = false;
    m_nFileOffset = 0;
    m_strFolder = folder;
    m_strFileName = fileName;
    m_Line.clear();
}

bool CScriptRunner::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_strFileName.empty();
}

bool CScriptRunner::IsCyrillicMode() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nCyrillicMode != 0;
}

std::string CScriptRunner::LastRefusal() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_strLastRefusal;
}

void CScriptRunner::Tick()
{
    std::string refusal;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_pBoard)
            return;
        const bool typed = TickLocked(refusal);
        // Once the machine has read the last code and nothing follows it at
        // once, the key goes up: a script must not leave a key held for good.
        if (!typed && m_bKeyDown && !m_pBoard->IsKeyCodePending())
        {
            m_pBoard->ReleaseKey();
            m_bKeyDown = false;
        }
    }
    // Shown without the lock: the box waits for the UI thread, which may be
    // about to start another script.
    if (!refusal.empty())
        QxMessageBox(refusal, MB_OK | MB_ICONWARNING);
}

bool CScriptRunner::TickLocked(std::string& refusal)
{
    if (m_strFileName.empty())
        return false;
    if (!m_bFileOpen)
    {
        if (!OpenLocked(refusal))
        {
            m_strFileName.clear();
            return false;
        }
        m_Line.clear();
        m_nPosition = 0;
        m_nStartTime = m_Clock();
    }
    const uint32_t elapsed = m_Clock() - m_nStartTime;
    if (elapsed / 1000.0 < m_dDelay)
        return false;
    if (m_nPosition >= static_cast<int32_t>(m_Line.size()))
    {
        m_nPosition = 0;
        if (!ReadLineLocked())
        {
            StartLocked({}, {});
            return false;
        }
    }
    if (m_pBoard->IsKeyCodePending() || (m_pBoard->Cpu().m_nPSW & 0200))
        return false;
    const uint8_t byte = static_cast<uint8_t>(m_Line[static_cast<size_t>(m_nPosition)]);
    m_nPosition++;
    return TypeChar(byte);
}

bool CScriptRunner::OpenLocked(std::string& refusal)
{
    const std::string path = m_strFolder + m_strFileName;
    CBinaryFile file;
    // A script that is not there is forgotten without a word.
    if (!file.Open(path))
        return false;
    if (file.GetSize() > kMaxScriptSize)
    {
        refusal = "Файл сценария \"" + path + "\" больше 1 МБ и не будет выполнен.";
        m_strLastRefusal = refusal;
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
    if (!file.ReadExact(bytes.data(), bytes.size()))
    {
        refusal = "Не удалось прочитать файл сценария \"" + path + "\".";
        m_strLastRefusal = refusal;
        return false;
    }
    // A script with a byte-order mark, or one that is well-formed UTF-8 with
    // letters beyond ASCII (what a Linux editor writes), is UTF-8; anything
    // else is Windows-1251, as scripts have always been.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool bBom = text.starts_with("\xEF\xBB\xBF");
    const bool bNonAscii = std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 0x80; });
    if (bBom || (bNonAscii && IsValidUtf8(text)))
    {
        const std::string cp1251 = Utf8ToCp1251(bBom ? text.substr(3) : text);
        bytes.assign(cp1251.begin(), cp1251.end());
    }
    m_File = std::move(bytes);
    m_nFileOffset = 0;
    m_bFileOpen = true;
    return true;
}

bool CScriptRunner::ReadLineLocked()
{
    // The script is Windows-1251 text now: its bytes are typed as they stand. A
    // line ends at a line feed, which a carriage return may precede; the last
    // line needs none.
    if (m_nFileOffset >= m_File.size())
        return false;
    size_t end = m_nFileOffset;
    while (end < m_File.size() && m_File[end] != '\n')
        end++;
    size_t lineEnd = end;
    if (end < m_File.size() && lineEnd > m_nFileOffset && m_File[lineEnd - 1] == '\r')
        lineEnd--;
    m_Line.assign(reinterpret_cast<const char*>(m_File.data() + m_nFileOffset), lineEnd - m_nFileOffset);
    m_Line.push_back('\012');
    m_nFileOffset = end < m_File.size() ? end + 1 : end;
    return true;
}

bool CScriptRunner::TypeChar(uint8_t byte)
{
    if (byte == kPauseChar)
    {
        m_nStartTime = m_Clock();
        return false;
    }
    if (byte >= 0300 && m_nCyrillicMode == 0)
    {
        m_nPosition--; // the letter follows in the next frame
        m_nCyrillicMode = 1;
        PressKey(kCyrillicCode);
        return true;
    }
    if (byte >= 040 && byte <= 0177 && m_nCyrillicMode == 1)
    {
        m_nPosition--;
        m_nCyrillicMode = 0;
        PressKey(kLatinCode);
        return true;
    }
    PressKey(byte);
    return true;
}

void CScriptRunner::PressKey(uint8_t code)
{
    Cp1251ToKoi8(code);
    m_bKeyDown = true;
    m_pBoard->PressKey(code, 060);
}
