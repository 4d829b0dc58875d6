// tessaline-convert: the window's conversion, headless, for many bitmaps at once.

#include "BatchConverter.h"
#include "BatchSummary.h"
#include "FolderFiles.h"
#include "SysUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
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
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
                 qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(message),
                 qUtf8Printable(QCoreApplication::applicationName()));
    return kUsageError;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaline-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts 256 x 256 geodata bitmaps into converted height files (MAPNAME_conv.dat),\n"
                       "written beside each bitmap unless --output-dir is given."));
    const QCommandLineOption helpOption = parser.addHelpOption();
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
    parser.addPositionalArgument(
        QStringLiteral("BITMAP"),
        QStringLiteral("Geodata bitmaps to convert; a folder stands for every *.bmp directly inside it."),
        QStringLiteral("BITMAP..."));

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        // Usage names the program, not the path it was started by.
        QString help = parser.helpText();
        help.replace(QCoreApplication::arguments().constFirst(), QCoreApplication::applicationName());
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

    if (parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("no bitmap given."));
    const platform::FolderExpansion inputs = platform::expandFolders(parser.positionalArguments(), kBitmapSuffix);
    const QStringList &bitmaps = inputs.files;
    if (parser.isSet(mapNameOption)) {
        if (bitmaps.size() != 1)
            return usageError(QStringLiteral("--map-name goes with exactly one bitmap."));
        settings.mapName = parser.value(mapNameOption);
    }
    settings.outputFolder = parser.value(outputOption);
    settings.writePreview = parser.isSet(previewOption);
    settings.showProgress = ::isatty(STDERR_FILENO) != 0;

    for (const QString &error : inputs.errors)
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(platform::errorDisplayText(error)));

    stopOnInterrupt();
    BatchConverter converter(settings, stderr);
    const int failedBitmaps = converter.convert(bitmaps, g_stopRequested);
    const int failures = failedBitmaps + int(inputs.errors.size());
    if (settings.showProgress && !g_stopRequested) {
        const QString summary = batchSummary(BatchWork::Converted, int(bitmaps.size()) - failedBitmaps, failures);
        std::fprintf(stderr, "%s\n", qUtf8Printable(summary));
    }
    return failures == 0 ? kAllConverted : kSomeFailed;
}
