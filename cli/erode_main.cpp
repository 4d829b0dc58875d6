// tessaline-erode: the geodata bitmaps of a world eroded as one field and
// written back, with their converted height files on request. Runs without a
// display.

#include "CommandLine.h"
#include "Console.h"
#include "ConversionJob.h"
#include "FileError.h"
#include "FileKinds.h"
#include "FileNames.h"
#include "FolderFiles.h"
#include "MainGuard.h"
#include "NumberText.h"
#include "SysUtils.h"
#include "WorldErosion.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

constexpr char kProgramName[] = "tessaline-erode";

// Only success has a name here. Every failing status comes from usageError, the command-line
// readers or the run's report.
enum ExitStatus { kAllEroded = 0 };

using commandline::usageError;

// "Eroding: 41% (430,080 of 1,048,576 droplets)" in place on a terminal, at
// most ten times a second.
class ProgressLine {
public:
    // In erodeMain the stream is stderr, and the callbacks are installed only when stderr is a
    // terminal. Otherwise nothing is ever shown and clear writes nothing.
    explicit ProgressLine(std::FILE *stream)
        : m_stream(stream)
    {
    }

    // Both callbacks capture this, so the ProgressLine must outlive every use of them. In
    // erodeMain it is declared before the WorldErosion and is therefore destroyed after it.
    ErosionProgress progress()
    {
        return {
            .droplets = [this](qint64 done, qint64 total) { show(done, total, QStringLiteral("droplets")); },
            .thermalPasses = [this](int done, int total) { show(done, total, QStringLiteral("thermal passes")); },
        };
    }

    // Sends a carriage return and the erase-to-end-of-line sequence so that the report printed
    // next starts on a blank line rather than after the progress text.
    void clear()
    {
        if (!m_shown)
            return;
        std::fputs("\r\033[K", m_stream);
        std::fflush(m_stream);
        // Reset so that a second clear writes nothing.
        m_shown = false;
    }

private:
    void show(qint64 done, qint64 total, const QString &what)
    {
        const auto now = std::chrono::steady_clock::now();
        // Updates closer than 100 ms apart are dropped, except when done has reached total, so the
        // final 100% line always appears. The default m_lastShown lies far in the past, so the
        // first call passes.
        if (now - m_lastShown < std::chrono::milliseconds(100) && done < total)
            return;
        m_lastShown = now;
        // The percentage uses integer division: 430,080 of 1,048,576 gives 43,008,000 / 1,048,576
        // = 41. With total 0 the divisor becomes 1, and since done < total is then false the line
        // is shown as 0%. The leading \r and trailing \033[K overwrite a longer earlier line
        // completely.
        std::fprintf(m_stream, "\rEroding: %d%% (%s of %s %s)\033[K", int(done * 100 / std::max<qint64>(1, total)),
                     qUtf8Printable(groupedNumber(done)), qUtf8Printable(groupedNumber(total)), qUtf8Printable(what));
        std::fflush(m_stream);
        m_shown = true;
    }

    std::FILE *m_stream;
    std::chrono::steady_clock::time_point m_lastShown {};
    bool m_shown = false;
};

int erodeMain(int argc, char *argv[])
{
    // The application object comes first, and its name and version are set before the parser is
    // built, because the version option reads them.
    QCoreApplication application(argc, argv);
    // Qt decodes the arguments lossily; a file name must keep its bytes.
    const QStringList arguments = platform::commandLineArguments(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Erodes the geodata bitmaps of a world as one field, droplets crossing the tiles' borders,\n"
                       "and writes each tile back as a classic bitmap. The same inputs, seed and options give the\n"
                       "same bytes. Tiles go into the current folder unless --output-dir or --in-place is given."));
    const QCommandLineOption helpOption = commandline::addHelpOption(parser);
    const QCommandLineOption versionOption = parser.addVersionOption();
    // The droplet count has no default value. When it is not given, settings.droplets keeps
    // whatever WorldErosionSettings holds, which the help text describes as one per
    // kCellsPerDroplet cells.
    const QCommandLineOption dropletsOption(
        QStringLiteral("droplets"),
        QStringLiteral("Droplets of water to run, 0 to %1 (default: one per %2 cells of the world).")
            .arg(kMaximumDroplets)
            .arg(kCellsPerDroplet),
        QStringLiteral("N"));
    // Seed, thermal and strength carry default texts, so value() always has something to read even
    // when the option is absent.
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Where the droplets fall, a whole number (default 0)."),
                                        QStringLiteral("S"), QStringLiteral("0"));
    const QCommandLineOption thermalOption(
        QStringLiteral("thermal"),
        QStringLiteral("Passes of talus relaxation after the droplets, 0 to %1 (default 0).")
            .arg(kMaximumThermalPasses),
        QStringLiteral("T"), QStringLiteral("0"));
    const QCommandLineOption strengthOption(
        QStringLiteral("strength"),
        QStringLiteral("Scales the droplets' erosion and deposition, %1 to %2 (default 1).")
            .arg(kMinimumStrength)
            .arg(kMaximumStrength),
        QStringLiteral("F"), QStringLiteral("1"));
    const QCommandLineOption inPlaceOption(QStringLiteral("in-place"),
                                           QStringLiteral("Replace each tile's own bitmap (and, with --convert, the "
                                                          "height file beside it)."));
    const QCommandLineOption outputOption(QStringLiteral("output-dir"),
                                          QStringLiteral("Folder for the tiles (default: the current folder)."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption convertOption(QStringLiteral("convert"),
                                           QStringLiteral("Also write each tile's MAPNAME_conv.dat, as "
                                                          "tessaline-convert would from the eroded tile."));
    // The converter's method and multiplier options. Here they only shape the height files written
    // with --convert.
    const commandline::HeightMethodOptions methodOptions;
    const QCommandLineOption yUpOption(QStringLiteral("y-up"),
                                       QStringLiteral("Rows of tiles grow upwards (default: downwards)."));
    const QCommandLineOption swapAxesOption(QStringLiteral("swap-axes"),
                                            QStringLiteral("The first map number is the row (default: the column)."));
    parser.addOptions({dropletsOption, seedOption, thermalOption, strengthOption, inPlaceOption, outputOption,
                       convertOption, methodOptions.method, methodOptions.multiplier, yUpOption, swapAxesOption});
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("The world's geodata bitmaps; a folder stands for every %1 directly inside it.")
            .arg(bitmapNamePatterns().join(QStringLiteral(" and "))),
        QStringLiteral("FILE..."));

    // Help and version are handled before any value is checked, so they succeed even alongside
    // values that would be refused.
    if (!parser.parse(arguments))
        return commandline::refusedCommandLine(parser, arguments, helpOption.names() + versionOption.names());
    if (parser.isSet(helpOption)) {
        commandline::printHelp(parser, arguments);
        return kAllEroded;
    }
    if (parser.isSet(versionOption)) {
        commandline::printVersion(TESSALINE_VERSION);
        return kAllEroded;
    }

    WorldErosionSettings settings;
    if (parser.isSet(dropletsOption)) {
        qint64 droplets = 0;
        // The range check and its message are left to readWholeNumber; a returned status means the
        // line was refused.
        if (const std::optional<int> status
            = commandline::readWholeNumber(parser, dropletsOption, 0, kMaximumDroplets, droplets))
            return *status;
        settings.droplets = droplets;
    }
    bool seedIsNumber = false;
    // Base 10 only. Any text that toULongLong rejects, overflow included, is a usage error that
    // quotes the full quint64 range and the text given.
    settings.seed = parser.value(seedOption).toULongLong(&seedIsNumber, 10);
    if (!seedIsNumber)
        return usageError(QStringLiteral("--seed must be a whole number from 0 to %1, not '%2'.")
                              .arg(std::numeric_limits<quint64>::max())
                              .arg(parser.value(seedOption)));
    qint64 thermal = 0;
    if (const std::optional<int> status
        = commandline::readWholeNumber(parser, thermalOption, 0, kMaximumThermalPasses, thermal))
        return *status;
    // The value has already been held to 0..kMaximumThermalPasses, so it is narrowed only after
    // that check.
    settings.thermalPasses = int(thermal);
    if (const std::optional<int> status = commandline::readNumber(
            parser, strengthOption, commandline::NumberRange {kMinimumStrength, kMaximumStrength}, settings.strength))
        return *status;

    settings.inPlace = parser.isSet(inPlaceOption);
    settings.outputFolder = parser.value(outputOption);
    // outputFolder is read before this check and is empty when --output-dir is absent.
    if (settings.inPlace && parser.isSet(outputOption))
        return usageError(QStringLiteral("--in-place and --output-dir do not go together."));
    settings.convert = parser.isSet(convertOption);
    // Either option counts as a method being given. Both are refused without --convert because
    // they only affect the converted height files.
    const bool methodGiven = parser.isSet(methodOptions.method) || parser.isSet(methodOptions.multiplier);
    if (methodGiven && !settings.convert)
        return usageError(QStringLiteral("--method and --multiplier go with --convert."));
    if (parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("no file given."));

    // The run is built only after every command-line check, so usage errors return without one.
    // Its listener reports to stderr.
    Run run(RunWork::Erode, kFileKindRule, commandline::runListener(stderr));
    try {
        // The world file is looked for beside the inputs. Failing to read one ends the run before
        // anything is eroded.
        if (const std::optional<LocatedWorldFile> world = worldFileBeside(parser.positionalArguments()))
            settings.worldFile = world->world;
    } catch (const platform::FileError &error) {
        // Tiles placed or scaled by a guess are worse than none.
        run.failedRun(error.message());
        return run.report().exitStatus();
    }
    // The world file tells how its tiles lie and which method their keys
    // were chosen for; the options say otherwise where they are given.
    if (settings.worldFile) {
        // The world file's values go in first; the options below then overwrite only what they
        // set.
        settings.orientation = settings.worldFile->orientation;
        settings.method = settings.worldFile->method;
        settings.multiplier = settings.worldFile->multiplier;
    }
    if (methodGiven) {
        // read is called only when an option is given, so otherwise the world file's method and
        // multiplier stay.
        if (const std::optional<int> refused = methodOptions.read(parser, settings.method, settings.multiplier))
            return *refused;
    }
    // The two flags can only set Up and FirstIsRow; neither can turn a world file's Up or
    // FirstIsRow back.
    if (parser.isSet(yUpOption))
        settings.orientation.rows = RowDirection::Up;
    if (parser.isSet(swapAxesOption))
        settings.orientation.axes = AxisOrder::FirstIsRow;

    // Folders become the bitmaps directly inside them that match kBitmapSuffixes. Each path that
    // cannot be expanded is reported as a whole-run failure.
    const platform::FolderExpansion inputs = platform::expandFolders(parser.positionalArguments(), kBitmapSuffixes);
    for (const QString &error : inputs.errors)
        run.failedRun(error);
    std::optional<WorldErosionReport> report;
    // Erosion runs only when every input was found, since the world is eroded as one field. Any
    // expansion error leaves report empty.
    if (inputs.errors.isEmpty()) {
        ProgressLine progress(stderr);
        WorldErosion erosion(settings);
        if (platform::isTerminal(stderr))
            erosion.setProgress(progress.progress());
        report = erosion.erode(run, inputs.files);
        // Cleared before the report is printed, so the report text never follows a half-drawn
        // progress line.
        progress.clear();
    } else {
        run.failedRun(QStringLiteral("Nothing was eroded: a world is eroded whole, and not every tile of it "
                                     "could be found"));
    }
    // The report goes to stdout; the summary line goes to stderr only on a terminal. The exit
    // status comes from the run either way.
    if (report)
        std::fputs(qUtf8Printable(report->text()), stdout);
    std::fflush(stdout);
    const RunReport summary = run.report();
    if (platform::isTerminal(stderr))
        std::fprintf(stderr, "%s\n", qUtf8Printable(summary.summaryLine()));
    return summary.exitStatus();
}

} // namespace

int main(int argc, char *argv[])
{
    // The real work runs inside guardMain, which also receives the program name.
    return guardMain(kProgramName, [&] { return erodeMain(argc, argv); });
}
