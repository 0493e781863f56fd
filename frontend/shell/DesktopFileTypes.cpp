/*
 * Describes the emulator to the desktop (its name, icons and file types) and carries out the
 * command-line options that install or remove that description. The drawings come from a Qt
 * resource that each drawing function registers before use. EmulatorDesktopFileTypes builds the
 * description from the FileKinds table, RunDesktopCommand passes it to CDesktopIntegration, and
 * DesktopReportText words the result. The same application drawing also serves as the window icon.
 */
#include "shell/DesktopFileTypes.h"

#include "base/FrontendStrings.h"
#include "base/SvgIconEngine.h"
#include "base/SvgPicture.h"
#include "shell/FileKinds.h"

#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QSvgRenderer>

#include <cstdio>
#include <cstring>

// The drawings live in a static library: they are registered by hand, once.
static void InitDesktopResources()
{
    // A local static is initialised on the first call only, also when several threads call at
    // once. The function stands outside the namespace below because Q_INIT_RESOURCE cannot be used
    // inside one.
    static const bool done = []
    {
        Q_INIT_RESOURCE(desktop);
        return true;
    }();
    (void)done;
}

namespace
{
constexpr const char* kInstallOption = "--install-desktop";
constexpr const char* kUninstallOption = "--uninstall-desktop";

// Gives the SVG source as text, or an empty string when the resource has no drawing of that name;
// callers store the result without testing it.
std::string Drawing(const QString& name)
{
    InitDesktopResources();
    QFile file(QStringLiteral(":/desktop/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Icon themes name a MIME type's icon with a dash for the slash: "text/plain" gives "text-plain".
// The same name finds the drawing in the resource, so a new type needs an SVG file named this way.
std::string IconName(const char* mimeType)
{
    std::string name = mimeType;
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}
} // namespace

QIcon EmulatorIcon()
{
    InitDesktopResources();
    // The QIcon takes ownership of the engine.
    return QIcon(new CSvgIconEngine(QStringLiteral(":/desktop/%1.svg").arg(kDesktopId),
                                    QList<int>(std::begin(kWindowIconSides), std::end(kWindowIconSides))));
}

// Makes QImages because, unlike QPixmaps, they can be drawn outside the GUI thread;
// EmulatorIconFrom does the pixmap step. A drawing that cannot be read gives an empty list.
std::vector<QImage> DrawEmulatorIcon()
{
    InitDesktopResources();
    QSvgRenderer renderer(QStringLiteral(":/desktop/%1.svg").arg(kDesktopId));
    std::vector<QImage> pictures;
    if (!renderer.isValid())
        return pictures;
    for (int side : kWindowIconSides)
        pictures.push_back(DrawSvgPicture(renderer, side));
    return pictures;
}

QIcon EmulatorIconFrom(const std::vector<QImage>& pictures)
{
    QIcon icon;
    for (const QImage& picture : pictures)
        icon.addPixmap(QPixmap::fromImage(picture));
    // With no pictures the icon is null, and the one drawn by the SVG engine takes its place.
    return icon.isNull() ? EmulatorIcon() : icon;
}

DESKTOP_FILE_TYPES EmulatorDesktopFileTypes(const QString& programPath)
{
    DESKTOP_FILE_TYPES types;
    types.strId = kDesktopId;
    types.strName = "QX Emulator";
    types.strGenericName = "QX home computer emulator";
    types.strGenericNameRu = "Эмулятор компьютеров QX";
    types.strComment = "Runs programs, tapes and saved states of the QX home computers";
    types.strCommentRu = "Запуск программ, лент и сохранённых состояний компьютеров QX";
    types.strProgram = programPath.toStdString();
    // Id, icon name and drawing name are one string, so the icon entry below and the window icon
    // use the same SVG.
    types.strIcon = types.strId;
    types.categories = {"Game", "Emulator"};
    types.icons.push_back({types.strIcon, "apps", Drawing(QString::fromStdString(types.strIcon))});
    for (const FILE_KIND_INFO& kind : FileKinds())
    {
        // WAV files keep the desktop's own type, and the program is not put
        // forward for them: the desktop would offer it before the sound player.
        if (!*kind.strMimeType)
            continue;
        DESKTOP_MIME_TYPE type;
        type.strType = kind.strMimeType;
        type.strComment = kind.strComment;
        type.strCommentRu = kind.strCommentRu;
        type.strIcon = IconName(kind.strMimeType);
        // Of the weights set next, 50 is the shared MIME database's default, so a generic
        // extension at 10 ranks below another type that keeps the default.
        type.globs = {"*" + QxText(kind.nExtension).toStdString()};
        // Other programs' files have these extensions too (firmware images,
        // other machines' tapes, mail summaries): their types win.
        type.nGlobWeight = kind.bGeneric ? 10 : 50;
        // A script is text the machine types.
        if (kind.nKind == FILE_KIND_SCRIPT)
            type.strSubClassOf = "text/plain";
        types.types.push_back(type);
        // Stored under the name the type refers to in strIcon; the two must stay equal for the
        // desktop to find the picture.
        types.icons.push_back({type.strIcon, "mimetypes", Drawing(QString::fromStdString(type.strIcon))});
    }
    return types;
}

QString DesktopReportText(const DESKTOP_REPORT& report, bool bInstall, const QString& dataHome)
{
    QString text;
    // A failure that changed nothing matches none of these branches: text stays empty, and the
    // report's own message then stands alone without a leading line break.
    if (!report.bChanged && report.bOk)
        text = (bInstall ? QStringLiteral("Типы файлов эмулятора уже записаны в %1; ничего не изменилось.")
                         : QStringLiteral("Типов файлов эмулятора в %1 нет; ничего не изменилось."))
                   .arg(dataHome);
    else if (report.bChanged && bInstall)
        text = QStringLiteral("Типы файлов эмулятора записаны в %1: файлы %2 открываются эмулятором, если "
                              "для них не выбрана другая программа.")
                   .arg(dataHome, FileKindExtensionList(true));
    else if (report.bChanged)
        text = QStringLiteral("Типы файлов эмулятора удалены из %1.").arg(dataHome);
    if (!report.strMessage.empty())
        text +=
            (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(report.strMessage);
    return text;
}

// Returns -1 when neither option is given, so the caller can tell that no desktop command was
// asked for. Otherwise the result is an exit code: 0 for success, 1 for a failed change, 2 for
// both options at once.
int RunDesktopCommand(int argc, char** argv)
{
    bool bInstall = false;
    bool bUninstall = false;
    for (int i = 1; i < argc; i++)
    {
        // All arguments are looked at before anything is decided, so the options count in any
        // position and a conflict is found whatever their order.
        bInstall |= std::strcmp(argv[i], kInstallOption) == 0;
        bUninstall |= std::strcmp(argv[i], kUninstallOption) == 0;
    }
    if (!bInstall && !bUninstall)
        return -1;
    if (bInstall && bUninstall)
    {
        std::fprintf(stderr, "qx: %s and %s exclude each other\n", kInstallOption, kUninstallOption);
        return 2;
    }
    // No window: this runs where no display is, as make install-desktop does.
    QCoreApplication app(argc, argv);
    CDesktopIntegration desktop(CDesktopIntegration::DefaultDataHome());
    // applicationFilePath needs the application object made above. Uninstall gets the same
    // description as Install, so both work from one set of names.
    const DESKTOP_FILE_TYPES types = EmulatorDesktopFileTypes(QCoreApplication::applicationFilePath());
    const DESKTOP_REPORT report = bInstall ? desktop.Install(types) : desktop.Uninstall(types);
    const QString text =
        DesktopReportText(report, bInstall, QString::fromStdString(desktop.DataHome().string()));
    // A failure goes to stderr, so a script that reads stdout sees successful reports only.
    std::fprintf(report.bOk ? stdout : stderr, "%s\n", text.toUtf8().constData());
    return report.bOk ? 0 : 1;
}
