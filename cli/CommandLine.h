// What the command-line tools say the same way: a usage error, a one-line error
// report, the help text and the version. Every line names the program, and a
// file name in it is shown escaped, so one failure is always one line on the
// terminal, whatever the name holds.
#pragma once

#include "JobSettings.h"
#include "Run.h"

#include <QCommandLineOption>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

class QCommandLineParser;

namespace commandline {

inline constexpr int kUsageError = 2;

// "program: message" and a hint to --help, on standard error; returns kUsageError.
int usageError(const QString &message);

// The usage error for a command line the parser refused. A file named like
// -1_05.bmp reads as a row of one-letter options: the error says what the user
// meant rather than listing the letters. shortOptionNames are the program's own
// one-letter options.
int refusedCommandLine(const QCommandLineParser &parser, const QStringList &arguments,
                       const QStringList &shortOptionNames);

// "program: message." on one line, the full stop by the error box's rule.
void reportError(std::FILE *stream, const QString &message);

// A run's failures and skips, each as an error line on stream as it comes.
Run::Listener runListener(std::FILE *stream);

// -h, --help. Not Qt's help option: that also offers --help-all, for Qt's own
// options, which a program without windows does not take.
QCommandLineOption addHelpOption(QCommandLineParser &parser);

// The parser's help on standard output, naming the program rather than the path
// it was started by (the first of arguments).
void printHelp(const QCommandLineParser &parser, const QStringList &arguments);

// --method and --multiplier, as every tool that converts takes them.
struct HeightMethodOptions {
    QCommandLineOption method;
    QCommandLineOption multiplier;

    HeightMethodOptions();
    // Reads both; the usage error's status when either is refused.
    std::optional<int> read(const QCommandLineParser &parser, HeightMethod &methodValue, int &multiplierValue) const;
};

// The lowest and highest values a number option takes.
struct NumberRange {
    double minimum = 0;
    double maximum = 0;
};

// A number option's value, which must be finite and, when a range is given,
// within it; otherwise the usage error "--name must be a number from 1 to 2,
// not 'x'." is printed and its status returned.
std::optional<int> readNumber(const QCommandLineParser &parser, const QCommandLineOption &option,
                              std::optional<NumberRange> range, double &value);

// A whole number option's value from lowest to highest; otherwise the usage
// error "--name must be a whole number from 0 to 9, not 'x'." and its status.
std::optional<int> readWholeNumber(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 lowest,
                                   qint64 highest, qint64 &value);

// "program version" on standard output.
void printVersion(const char *version);

} // namespace commandline
