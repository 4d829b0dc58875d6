// tessaline-convert: the window's conversion, headless, for many bitmaps at once.

#include "BatchConverter.h"
#include "FileNames.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

enum ExitStatus { kAllConverted = 0, kSomeFailed = 1, kUsageError = 2 };

std::atomic<bool> g_stopRequested = false;

void requestStop(int)
{
    g_stopRequested = true;
}

void stopOnInterrupt()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int usageError(const QString &message)
{
    std::fprintf(
        stderr, "%s: %s\nTry '%s --help' for more information.\n", qUtf8Printable(QCoreApplication::applicationName()),
        qUtf8Printable(platform::escapedForTerminal(message)), qUtf8Printable(QCoreApplication::applicationName()));
    return kUsageError;
}

// A bitmap named like -1_05.bmp reads as a row of one-letter options; say what
// the user meant rather than listing the letters.
std::optional<QString> fileNameTakenForOptions(const QStringList &arguments, const QStringList &optionNames)
{
    for (const QString &argument : arguments.sliced(1)) {
        if (argument == u"--")
            break;
        if (argument.size() > 1 && argument.startsWith(u'-') && !argument.startsWith(u"--")
            && !optionNames.contains(argument.sliced(1)))
            return argument;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // Qt decodes the arguments lossily; a file name must keep its bytes.
    const QStringList arguments = platform::commandLineArguments(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaline-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts 256 x 256 geodata bitmaps into converted height files (MAPNAME_conv.dat),\n"
                       "written beside each bitmap unless --output-dir is given."));
    // Not Qt's help option: it also offers --help-all, for Qt's own options,
    // which a program without windows does not take.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
    parser.addOption(helpOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption methodOption(QStringLiteral("method"),
                                          QStringLiteral("Height method: table (the palette) or linear (default)."),
                                          QStringLiteral("table|linear"), QStringLiteral("linear"));
    const QCommandLineOption multiplierOption(QStringLiteral("multiplier"),
                                              QStringLiteral("Multiplier of the linear method, 1 to 100 (default 23)."),
                                              QStringLiteral("N"), QStringLiteral("23"));
    const QCommandLineOption mapNameOption(
        QStringLiteral("map-name"),
        QStringLiteral("Map name for a single bitmap, used as typed (default: from the file name)."),
        QStringLiteral("NAME"));
    const QCommandLineOption outputOption(
        QStringLiteral("output-dir"), QStringLiteral("Folder for the output files (default: each bitmap's folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption previewOption(
        QStringLiteral("preview"),
        QStringLiteral("Also write the landscape preview, MAPNAME_preview.png, beside each converted file."));
    parser.addOptions({methodOption, multiplierOption, mapNameOption, outputOption, previewOption});
    parser.addPositionalArgument(QStringLiteral("BITMAP"), QStringLiteral("Geodata bitmaps to convert."),
                                 QStringLiteral("BITMAP..."));

    if (!parser.parse(arguments)) {
        if (const std::optional<QString> name
            = fileNameTakenForOptions(arguments, helpOption.names() + versionOption.names()))
            return usageError(QStringLiteral("unknown option '%1'. A file name starting with \"-\" needs -- before "
                                             "it or ./ in front.")
                                  .arg(*name));
        return usageError(parser.errorText());
    }
    if (parser.isSet(helpOption)) {
        // Usage names the program, not the path it was started by.
        QString help = parser.helpText();
        help.replace(arguments.constFirst(), QCoreApplication::applicationName());
        if (!help.endsWith(u'\n'))
            help += u'\n';
        std::fputs(qUtf8Printable(help), stdout);
        return kAllConverted;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()), TESSALINE_VERSION);
        return kAllConverted;
    }

    ConversionSettings settings;
    const QString method = parser.value(methodOption);
    if (method == u"table")
        settings.method = HeightMethod::Table;
    else if (method == u"linear")
        settings.method = HeightMethod::Linear;
    else
        return usageError(QStringLiteral("--method must be table or linear, not '%1'.").arg(method));

    bool isNumber = false;
    settings.multiplier = parser.value(multiplierOption).toInt(&isNumber, 10);
    if (!isNumber || settings.multiplier < 1 || settings.multiplier > 100)
        return usageError(QStringLiteral("--multiplier must be a whole number from 1 to 100, not '%1'.")
                              .arg(parser.value(multiplierOption)));

    const QStringList bitmaps = parser.positionalArguments();
    if (bitmaps.isEmpty())
        return usageError(QStringLiteral("no bitmap given."));
    if (parser.isSet(mapNameOption)) {
        if (bitmaps.size() != 1)
            return usageError(QStringLiteral("--map-name goes with exactly one bitmap."));
        settings.mapName = parser.value(mapNameOption);
    }
    settings.outputFolder = parser.value(outputOption);
    settings.writePreview = parser.isSet(previewOption);
    settings.showProgress = ::isatty(STDERR_FILENO) != 0;

    stopOnInterrupt();
    BatchConverter converter(settings, stderr);
    return converter.convert(bitmaps, g_stopRequested) == 0 ? kAllConverted : kSomeFailed;
}
