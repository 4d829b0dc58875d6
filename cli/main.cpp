// tessaline-convert: the window's conversion, headless, for many bitmaps at once.

#include "BatchConverter.h"
#include "CommandLine.h"
#include "Console.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "FolderFiles.h"
#include "JobSettings.h"
#include "MainGuard.h"
#include "SysUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

constexpr char kProgramName[] = "tessaline-convert";

// Help and version return this; every other status comes from the command-line helpers or the run
// report.
enum ExitStatus { kAllConverted = 0 };

using commandline::usageError;

int convertMain(int argc, char *argv[])
{
    // The application object exists before its name and version are set and before the parser is
    // built.
    QCoreApplication application(argc, argv);
    // Qt decodes the arguments lossily; a file name must keep its bytes.
    const QStringList arguments = platform::commandLineArguments(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Converts 256 x 256 geodata bitmaps into converted height files (MAPNAME_conv.dat),\n"
                       "written beside each bitmap unless --output-dir is given."));
    // The names of these two options are passed to refusedCommandLine when parsing fails.
    const QCommandLineOption helpOption = commandline::addHelpOption(parser);
    const QCommandLineOption versionOption = parser.addVersionOption();
    const commandline::HeightMethodOptions methodOptions;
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
    // The help text takes both byte counts from the bitmap constants, so it cannot disagree with
    // them.
    const QCommandLineOption rawOption(
        QStringLiteral("raw"),
        QStringLiteral("Read every file of at least %1 bytes from byte %2 on, without looking at its header, "
                       "as the converter used to (default: decode any BMP or PNG picture).")
            .arg(bitmap::kMinimumClassicBitmapBytes)
            .arg(bitmap::kClassicPixelOffset));
    parser.addOptions(
        {methodOptions.method, methodOptions.multiplier, mapNameOption, outputOption, previewOption, rawOption});
    parser.addPositionalArgument(
        QStringLiteral("BITMAP"),
        QStringLiteral("Geodata bitmaps to convert; a folder stands for every %1 directly inside it.")
            .arg(bitmapNamePatterns().join(QStringLiteral(" and "))),
        QStringLiteral("BITMAP..."));

    // The parser reads the byte-preserving argument list, not argv as Qt decoded it.
    if (!parser.parse(arguments))
        return commandline::refusedCommandLine(parser, arguments, helpOption.names() + versionOption.names());
    // Help and version are answered before any other option is read or any bitmap is required, so
    // they work alone.
    if (parser.isSet(helpOption)) {
        commandline::printHelp(parser, arguments);
        return kAllConverted;
    }
    if (parser.isSet(versionOption)) {
        commandline::printVersion(TESSALINE_VERSION);
        return kAllConverted;
    }

    ConversionSettings settings;
    // read fills the method and multiplier and returns an exit status only when it refuses one of
    // them.
    if (const std::optional<int> refused = methodOptions.read(parser, settings.method, settings.multiplier))
        return *refused;

    // Tested before folders are expanded, so a command with no paths is a usage error rather than
    // an empty run.
    if (parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("no bitmap given."));
    // Each folder is replaced by its files matching kBitmapSuffixes; paths that fail to expand end
    // up in inputs.errors.
    const platform::FolderExpansion inputs = platform::expandFolders(parser.positionalArguments(), kBitmapSuffixes);
    const QStringList &bitmaps = inputs.files;
    if (parser.isSet(mapNameOption)) {
        // The count is taken after expansion: a folder with one bitmap inside passes, while a
        // folder with none or with two is refused.
        if (bitmaps.size() != 1)
            return usageError(QStringLiteral("--map-name goes with exactly one bitmap."));
        settings.mapName = parser.value(mapNameOption);
    }
    settings.outputFolder = parser.value(outputOption);
    settings.writePreview = parser.isSet(previewOption);
    if (parser.isSet(rawOption))
        settings.bitmapReading = bitmap::BitmapReading::Raw;
    // Progress, and the summary line below, appear only when stderr is a terminal.
    settings.showProgress = platform::isTerminal(stderr);

    Run run(RunWork::Convert, kFileKindRule, commandline::runListener(stderr));
    // Expansion errors are entered in the run before any conversion starts.
    for (const QString &error : inputs.errors)
        run.failedRun(error);

    // The stop flag is obtained before converting and handed to the converter, which receives it
    // with the bitmaps.
    const std::atomic<bool> &stopRequested = platform::catchStopRequests();
    BatchConverter converter(settings, stderr);
    converter.convert(run, bitmaps, stopRequested);
    const RunReport report = run.report();
    // The summary is printed only when progress was shown and the run was not interrupted.
    if (settings.showProgress && !report.interrupted)
        std::fprintf(stderr, "%s\n", qUtf8Printable(report.summaryLine()));
    return report.exitStatus();
}

} // namespace

int main(int argc, char *argv[])
{
    // convertMain runs inside guardMain, which is given the program name.
    return guardMain(kProgramName, [&] { return convertMain(argc, argv); });
}
