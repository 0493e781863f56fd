#include "tapetools/TapeRoutine.h"

#include "board/MotherBoard.h"
#include "common/BinaryFile.h"
#include "common/MessageBox.h"
#include "common/PathHelpers.h"
#include "common/SafeFileWriter.h"
#include "settings/Config.h"
#include "text/MachineCharset.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace
{
// The blanks widen the box so that the question does not wrap.
QString CannotOpenText(const QString& path)
{
    return QStringLiteral("Невозможно открыть файл \"%1\" !\nОстановить CPU ?          ").arg(path);
}

const char* const kBinFilter = "Бинарный файл эмулятора (.bin) (*.bin);;Все файлы (*.*) (*)";

std::string ToStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString FromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The file of that name in the folder; when it is not there, the one whose name
// differs only in letter case (the machine's names are in capitals, files on
// a PC often are not). The exact path when neither is there.
QString FindIgnoringCase(const QString& folder, const QString& fileName)
{
    const QString exact = folder + fileName;
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& candidate : names)
        if (candidate.compare(fileName, Qt::CaseInsensitive) == 0)
            return folder + candidate;
    return exact;
}

uint16_t LittleWord(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
} // namespace

CTapeRoutine::CTapeRoutine(QWidget* pDialogParent) : m_pDialogParent(pDialogParent) {}

bool CTapeRoutine::IsSafeFileName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name)
    {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 040 || c.unicode() == 0177)
            return false;
    }
    return true;
}

QString CTapeRoutine::DefaultFolder()
{
    return FromStd(g_Config.m_bUseSavesDir ? g_Config.m_strUserSavesDir : g_Config.m_strProgramDir);
}

QString CTapeRoutine::Choose(bool bSave, const QString& folder)
{
    if (m_Chooser)
        return m_Chooser(bSave, folder);
    if (bSave)
        return QFileDialog::getSaveFileName(m_pDialogParent, QString(), folder);
    return QFileDialog::getOpenFileName(m_pDialogParent, QString(), folder, QString::fromUtf8(kBinFilter),
                                        nullptr, QFileDialog::HideNameFilterDetails);
}

void CTapeRoutine::Return(CMotherBoard& board)
{
    // The routine's own return, so none of its code runs.
    const uint16_t sp = board.Cpu().m_R[6];
    board.SetCpuRegister(7, board.GetWordIndirect(sp));
    board.SetCpuRegister(6, static_cast<uint16_t>(sp + 2));
}

bool CTapeRoutine::Emulate(CMotherBoard& board, QString& pendingBin)
{
    const uint16_t block = board.Cpu().m_R[1];
    const uint8_t command = board.GetByteIndirect(block + BLOCK_COMMAND);
    board.SetByteIndirect(static_cast<uint16_t>(block + BLOCK_RESULT), RESULT_ERROR);
    uint8_t nameBytes[kNameSize];
    for (int i = 0; i < kNameSize; i++)
        nameBytes[i] = board.GetByteIndirect(static_cast<uint16_t>(block + BLOCK_NAME + i));
    const QString name = FromStd(MachineNameToString(nameBytes, kNameSize)).trimmed();

    switch (command)
    {
    case COMMAND_READ:
        if (!g_Config.m_bEmulateLoadTape)
            return false;
        Read(board, block, name, nameBytes, pendingBin);
        break;
    case COMMAND_WRITE:
        if (!g_Config.m_bEmulateSaveTape)
            return false;
        Write(board, block, name);
        break;
    default:
        return true; // the machine's routine runs on
    }
    Return(board);
    return true;
}

void CTapeRoutine::Read(CMotherBoard& board, uint16_t block, const QString& name, uint8_t* nameBytes,
                        QString& pendingBin)
{
    QString path;
    bool bRefused = false;
    if (!pendingBin.isEmpty())
    {
        // The file named on the command line or dropped: its folder became the
        // program folder, whatever folder the machine's own names go to.
        path = FromStd(g_Config.m_strProgramDir) + pendingBin;
        pendingBin.clear();
    }
    else if (!name.isEmpty())
    {
        // A name that would leave the folder is not opened; the box shows it as asked.
        bRefused = !IsSafeFileName(name);
        path = bRefused ? name : FindIgnoringCase(DefaultFolder(), name + QStringLiteral(".bin"));
    }
    else
    {
        path = Choose(false, FromStd(g_Config.m_strProgramDir));
        if (path.isEmpty())
        {
            board.SetByteIndirect(static_cast<uint16_t>(block + BLOCK_RESULT), RESULT_CANCELLED);
            bRefused = true;
        }
        else
        {
            const std::string chosen = ToStd(path);
            g_Config.m_strProgramDir = GetFileDir(chosen);
            StringToMachineBytes(GetFileBaseName(chosen), nameBytes, kNameSize);
        }
    }

    CBinaryFile file;
    if (bRefused || !file.Open(ToStd(path)))
    {
        if (QxMessageBox(ToStd(CannotOpenText(path)), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
            board.StopCPU(); // the emulation thread waits on this routine: the stop can be reported at once
        return;
    }

    // A header the file lacks reads as zeros; the size check below then fails.
    uint8_t header[4] = {};
    file.Read(header, sizeof(header));
    const uint16_t fileAddress = LittleWord(header);
    const uint16_t fileLength = LittleWord(header + 2);
    const uint16_t blockAddress = board.GetWordIndirect(static_cast<uint16_t>(block + BLOCK_ADDRESS));
    const uint16_t loadAddress = blockAddress != 0 ? blockAddress : fileAddress;

    // The length word against the size: a plain program file (header, data) or
    // one with the name after the header and a checksum after the data.
    const uint16_t size = static_cast<uint16_t>(file.GetSize());
    bool bFailed = false;
    if (fileLength == static_cast<uint16_t>(size - 22))
        file.Seek(20);
    else if (fileLength != static_cast<uint16_t>(size - 4))
        bFailed = true;

    // Bytes the file no longer holds load as zeros; nothing goes past the top of
    // the address space.
    std::vector<uint8_t> data(fileLength, 0);
    if (file.Read(data.data(), data.size()) != data.size())
        bFailed = true;
    file.Close();
    const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(fileLength, 0200000u - loadAddress));
    if (count != fileLength)
        bFailed = true;
    for (uint32_t i = 0; i < count; i++)
        board.SetByteIndirect(static_cast<uint16_t>(loadAddress + i), data[i]);

    if (!bFailed)
        board.SetByteIndirect(static_cast<uint16_t>(block + BLOCK_RESULT), RESULT_DONE);
    board.SetWordIndirect(kSystemAddress, loadAddress);
    board.SetWordIndirect(kSystemLength, count);
    board.SetWordIndirect(static_cast<uint16_t>(block + BLOCK_RET_ADDRESS), loadAddress);
    board.SetWordIndirect(static_cast<uint16_t>(block + BLOCK_RET_LENGTH), count);
    for (int i = 0; i < kNameSize; i++)
        board.SetByteIndirect(static_cast<uint16_t>(block + BLOCK_RET_NAME + i), nameBytes[i]);
    board.SetCpuRegister(5, static_cast<uint16_t>(loadAddress + count));
}

void CTapeRoutine::Write(CMotherBoard& board, uint16_t block, const QString& name)
{
    const uint16_t address = board.GetWordIndirect(static_cast<uint16_t>(block + BLOCK_ADDRESS));
    const uint16_t length = board.GetWordIndirect(static_cast<uint16_t>(block + BLOCK_LENGTH));
    QString path;
    if (!name.isEmpty())
    {
        if (!IsSafeFileName(name))
            return; // result stays 2
        path = DefaultFolder() + name + QStringLiteral(".bin");
    }
    else
    {
        path = Choose(true, FromStd(g_Config.m_strProgramDir));
        if (path.isEmpty())
        {
            board.SetByteIndirect(static_cast<uint16_t>(block + BLOCK_RESULT), RESULT_CANCELLED);
            return;
        }
        g_Config.m_strProgramDir = GetFileDir(ToStd(path));
    }

    std::vector<uint8_t> bytes;
    bytes.reserve(4u + length);
    bytes.push_back(static_cast<uint8_t>(address));
    bytes.push_back(static_cast<uint8_t>(address >> 8));
    bytes.push_back(static_cast<uint8_t>(length));
    bytes.push_back(static_cast<uint8_t>(length >> 8));
    for (uint32_t i = 0; i < length; i++)
        bytes.push_back(board.GetByteIndirect(static_cast<uint16_t>(address + i)));
    CSafeFileWriter writer;
    if (!writer.Open(ToStd(path)) || !writer.Write(bytes.data(), bytes.size()) || !writer.Commit())
        return; // result stays 2; an older file of the name is kept

    board.SetByteIndirect(static_cast<uint16_t>(block + BLOCK_RESULT), RESULT_DONE);
    board.SetWordIndirect(kSystemAddress, address);
    board.SetWordIndirect(kSystemLength, length);
    board.SetWordIndirect(static_cast<uint16_t>(block + BLOCK_RET_ADDRESS), address);
    board.SetWordIndirect(static_cast<uint16_t>(block + BLOCK_RET_LENGTH), length);
    for (int i = 0; i < kNameSize; i++)
        board.SetByteIndirect(static_cast<uint16_t>(block + BLOCK_RET_NAME + i),
                              board.GetByteIndirect(static_cast<uint16_t>(block + BLOCK_NAME + i)));
}
