// Program start: options, identity, style, embedded fonts, the main window and the event loop.
#include "session/programidentity.h"
#include "session/startoptions.h"
#include "ui/mainwindow.h"
#include "ui/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // The event log's document keeps its text and fragments in buffers of megabytes that are
    // reallocated as records come and the oldest go. Once one such buffer was freed glibc would
    // raise its mmap threshold above them and cut the next ones from the heap, whose holes it
    // keeps; a fixed threshold (its default) keeps each in a mapping of its own, given back
    // when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    Q_INIT_RESOURCE(resources);
    // The options are read before the window's application object exists, so that --help and
    // --version also answer on a machine without a display.
    QCommandLineParser parser;
    {
        QCoreApplication probe(argc, argv);
        ProgramIdentity::apply();
        parser.setApplicationDescription(
            QObject::tr("Serves a Commodore computer's disk drive requests from a PC folder."));
        StartOptions::addCommon(parser);
        // Qt's own options (-platform, -style, ...) are left to the application object.
        parser.parse(QCoreApplication::arguments());
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp();
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
    }

    // The window draws no OpenGL: on X11 Qt would load the GL libraries at start for nothing,
    // tens of milliseconds before the board is first answered. A choice of the user's stays.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // Sharp text and icons on a high-density display without QT_SCALE_FACTOR.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    // Plug-ins come from the program's own folder, never from the working directory, which
    // may be a folder of downloaded files.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    ProgramIdentity::apply();
    // The desktop entry's name: shells match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.glimmerock.korvent"));
    const QString style = Startup::preferredStyle(
        Startup::userChoseStyle(QCoreApplication::arguments(), qgetenv("QT_STYLE_OVERRIDE")),
        QApplication::style()->objectName(), QStyleFactory::keys());
    if (!style.isEmpty())
        QApplication::setStyle(QStyleFactory::create(style));

    const QString failedFont = Startup::registerFonts();
    if (!failedFont.isEmpty())
        QMessageBox::warning(nullptr, QObject::tr("Application"),
                             QObject::tr("Can't open the font %1 %2 %3.")
                                 .arg(QChar(0x00AB), failedFont, QChar(0x00BB)));

    MainWindow window(nullptr, StartOptions::overrides(parser));
    window.show();
    window.checkVersion();
    return app.exec();
}
