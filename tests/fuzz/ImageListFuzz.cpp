// The disk-image manager's list: a folder of any image files (names in any
// case, any bytes in them) with any saved drive names, then any choices of
// the user. A drive belongs to at most one row, a row has at most one drive,
// the drives the list gives back are the rows' own, and a saved name that is
// an image's exact name gives that image its drive before any name that
// matches it only without regard to case.
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include "dialogs/ImageListModel.h"

#include <QCoreApplication>
#include <QFile>

#include <filesystem>
#include <fstream>

using namespace qxfuzz;

namespace
{
// Letters of both cases, a digit, the characters that sort specially, and
// Cyrillic letters that QString compares without case.
const char* const kLetters[] = {"a", "A", "b", "B", "1", " ", ".", "-", "я", "Я", "ё", "Ё"};
const char* const kExtensions[] = {".img", ".IMG", ".Img", ".qxd", ".dsk", ".DSK", ".txt", ""};

QString NameFrom(CFuzzInput& input)
{
    const int length = input.Byte() % 6;
    std::string name;
    for (int i = 0; i < length; i++)
        name += kLetters[input.Byte() % std::size(kLetters)];
    name += kExtensions[input.Byte() % std::size(kExtensions)];
    return QString::fromStdString(name);
}

void CheckInvariants(const CImageListModel& model)
{
    const std::vector<IMAGE_ROW>& rows = model.Rows();
    const CImageListModel::ASSIGNMENTS given = model.Assignments();
    for (int drive = 0; drive < CImageListModel::kDrives; drive++)
    {
        int holders = 0;
        for (const IMAGE_ROW& row : rows)
            holders += row.nDrive == drive ? 1 : 0;
        QX_FUZZ_CHECK(holders <= 1);
        const int owner = model.DriveOwner(drive);
        QX_FUZZ_CHECK((owner < 0) == (holders == 0));
        QX_FUZZ_CHECK(given[size_t(drive)] == (owner < 0 ? QString() : rows[size_t(owner)].strName));
    }
    for (const IMAGE_ROW& row : rows)
        QX_FUZZ_CHECK(row.nDrive >= -1 && row.nDrive < CImageListModel::kDrives);
    for (int r = 0; r < model.rowCount(); r++)
        for (int c = 0; c < model.columnCount(); c++)
            (void)model.data(model.index(r, c));
}
} // namespace

QX_FUZZ_TARGET(ImageList)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    CFuzzInput input(data, size);
    ClearScratchFolder();
    const std::string folder = ScratchFolder() + "Img/";
    std::filesystem::create_directory(folder);
    std::vector<QString> names;
    const int files = input.Byte() % 7;
    for (int i = 0; i < files; i++)
    {
        const QString file = NameFrom(input);
        const size_t bytes = input.Byte() % 3 == 0 ? 0 : size_t{input.Word()} % 4096;
        std::vector<char> contents(bytes);
        for (char& c : contents)
            c = static_cast<char>(input.Byte());
        if (file.isEmpty())
            continue;
        std::ofstream(QFile::encodeName(QString::fromStdString(folder) + file).toStdString(),
                      std::ios::binary)
            .write(contents.data(), static_cast<std::streamsize>(contents.size()));
        names.push_back(file);
    }
    // Saved names: a file's own name, that name in another case, or a name of no file.
    CImageListModel::ASSIGNMENTS saved;
    for (QString& drive : saved)
    {
        const uint8_t how = input.Byte();
        if (how % 4 == 0 || names.empty())
            drive = how % 8 == 0 ? QString() : NameFrom(input);
        else
        {
            drive = names[size_t(input.Byte()) % names.size()];
            if (how % 4 == 2)
                drive = drive.toUpper();
            else if (how % 4 == 3)
                drive = drive.toLower();
        }
    }
    const uint8_t readOnlyMask = input.Byte();
    CImageListModel model;
    int asked = 0;
    model.Fill(QString::fromStdString(folder), saved,
               [&](const QString&) { return ((readOnlyMask >> (asked++ % 8)) & 1) != 0; });
    CheckInvariants(model);
    for (const IMAGE_ROW& row : model.Rows())
    {
        int firstExact = -1;
        for (int drive = CImageListModel::kDrives - 1; drive >= 0; drive--)
            if (saved[size_t(drive)] == row.strName)
                firstExact = drive;
        if (firstExact >= 0)
            QX_FUZZ_CHECK(row.nDrive == firstExact);
    }

    // The user's choices.
    while (input.RestSize() > 0)
    {
        const uint8_t op = input.Byte();
        switch (op % 4)
        {
        case 0:
        case 1:
            model.AssignDrive(int(input.Byte() % 9) - 1, int(input.Byte() % 6) - 1);
            break;
        case 2:
            model.sort(input.Byte() % CImageListModel::COL_COUNT,
                       input.Byte() % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
            break;
        default:
            model.ClearAll();
            for (const IMAGE_ROW& row : model.Rows())
                QX_FUZZ_CHECK(row.nDrive == -1);
            break;
        }
        CheckInvariants(model);
    }
}

QX_FUZZ_SEEDS(ImageList)
{
    // Three images, saved names exact, in another case and missing, then choices.
    return {
        {3, 3, 0, 1, 2, 0, 1, 0, 0, 3, 1, 3, 0, 0, 0, 3, 2, 4, 1, 2, 0x10, 0, 1, 0, 3, 1, 2, 0, 0, 5},
        {2, 2, 1, 0, 0, 0, 0, 2, 1, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 2, 0, 1, 0},
        {0},
    };
}
