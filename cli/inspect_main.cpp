// tessaline-inspect: reads converted height files back, reports on each and, on
// request, writes the restored bitmap and pictures of the heights. Runs without a
// display.

#include "HeightFileInspector.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

enum ExitStatus { kAllInspected = 0, kSomeFailed = 1, kUsageError = 2 };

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
    QCoreApplication::setApplicationName(QStringLiteral("tessaline-inspect"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads converted height files (MAPNAME_conv.dat), checks them and reports what they hold.\n"
                       "Output files go beside each FILE unless --output-dir is given."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Report as one JSON array, one object per file."));
    const QCommandLineOption restoreOption(
        QStringLiteral("restore"),
        QStringLiteral("Write MAPNAME_restored.bmp, a bitmap that converts back to the same file."));
    const QCommandLineOption heightMapOption(
        QStringLiteral("heightmap"), QStringLiteral("Write MAPNAME_height16.png, Height1 + 32768 as 16-bit grey."));
    const QCommandLineOption reliefOption(QStringLiteral("relief"),
                                          QStringLiteral("Write MAPNAME_relief.png, a colour shaded relief."));
    const QCommandLineOption reliefScaleOption(
        QStringLiteral("relief-scale"),
        QStringLiteral("Vertical scale of the relief, %1 to %2 (default %3): the tile's height range rises %4 "
                       "cells times S.")
            .arg(kMinimumReliefScale)
            .arg(kMaximumReliefScale)
            .arg(kDefaultReliefScale)
            .arg(kReliefRangeCells),
        QStringLiteral("S"));
    const QCommandLineOption plotOption(
        QStringLiteral("plot"), QStringLiteral("Write MAPNAME_preview.png, the window's point plot of the heights."));
    const QCommandLineOption outputOption(QStringLiteral("output-dir"),
                                          QStringLiteral("Folder for the output files (default: each file's folder)."),
                                          QStringLiteral("DIR"));
    parser.addOptions(
        {jsonOption, restoreOption, heightMapOption, reliefOption, reliefScaleOption, plotOption, outputOption});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Converted height files to inspect."),
                                 QStringLiteral("FILE..."));

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        QString help = parser.helpText();
        help.replace(QCoreApplication::arguments().constFirst(), QCoreApplication::applicationName());
        std::fputs(qUtf8Printable(help), stdout);
        return kAllInspected;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()), TESSALINE_VERSION);
        return kAllInspected;
    }

    InspectSettings settings;
    settings.json = parser.isSet(jsonOption);
    settings.restore = parser.isSet(restoreOption);
    settings.heightMap = parser.isSet(heightMapOption);
    settings.relief = parser.isSet(reliefOption);
    settings.plot = parser.isSet(plotOption);
    settings.outputFolder = parser.value(outputOption);
    if (parser.isSet(reliefScaleOption)) {
        if (!settings.relief)
            return usageError(QStringLiteral("--relief-scale goes with --relief."));
        bool isNumber = false;
        const QString text = parser.value(reliefScaleOption);
        settings.reliefScale = text.toDouble(&isNumber);
        if (!isNumber || !(settings.reliefScale >= kMinimumReliefScale && settings.reliefScale <= kMaximumReliefScale))
            return usageError(QStringLiteral("--relief-scale must be a number from %1 to %2, not '%3'.")
                                  .arg(kMinimumReliefScale)
                                  .arg(kMaximumReliefScale)
                                  .arg(text));
    }

    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usageError(QStringLiteral("no file given."));

    HeightFileInspector inspector(settings, stdout, stderr);
    return inspector.run(files) == 0 ? kAllInspected : kSomeFailed;
}
