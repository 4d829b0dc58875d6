#include "CommandLine.h"

#include "FileNames.h"
#include "SysUtils.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>
#include <optional>

namespace {

QStringList methodNames()
{
    QStringList names;
    for (const HeightMethod method : kHeightMethods)
        names << heightMethodName(method);
    return names;
}

QString methodHelp()
{
    QStringList described;
    for (const HeightMethod method : kHeightMethods) {
        QString text = heightMethodName(method);
        switch (method) {
        case HeightMethod::Table:
            text += QStringLiteral(" (the palette)");
            break;
        case HeightMethod::Linear:
            break;
        }
        if (method == kStartHeightMethod)
            text += QStringLiteral(" (default)");
        described << text;
    }
    return QStringLiteral("Height method: %1.").arg(described.join(QStringLiteral(" or ")));
}

} // namespace

namespace commandline {

namespace {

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

int usageError(const QString &message)
{
    const QByteArray program = QCoreApplication::applicationName().toUtf8();
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.constData(),
                 qUtf8Printable(platform::escapedForTerminal(message)), program.constData());
    return kUsageError;
}

int refusedCommandLine(const QCommandLineParser &parser, const QStringList &arguments,
                       const QStringList &shortOptionNames)
{
    if (const std::optional<QString> name = fileNameTakenForOptions(arguments, shortOptionNames))
        return usageError(QStringLiteral("unknown option '%1'. A file name starting with \"-\" needs -- before it "
                                         "or ./ in front.")
                              .arg(*name));
    return usageError(parser.errorText());
}

void reportError(std::FILE *stream, const QString &message)
{
    std::fprintf(stream, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                 qUtf8Printable(platform::escapedForTerminal(platform::errorDisplayText(message))));
    std::fflush(stream);
}

QCommandLineOption addHelpOption(QCommandLineParser &parser)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    return help;
}

void printHelp(const QCommandLineParser &parser, const QStringList &arguments)
{
    QString help = parser.helpText();
    // The parser names the program as it was started; only that name is ours
    // to replace, not every place its text happens to stand in.
    const QString started = QStringLiteral("Usage: ") + arguments.constFirst();
    if (help.startsWith(started))
        help.replace(started.size() - arguments.constFirst().size(), arguments.constFirst().size(),
                     QCoreApplication::applicationName());
    if (!help.endsWith(u'\n'))
        help += u'\n';
    std::fputs(qUtf8Printable(help), stdout);
}

std::optional<int> readWholeNumber(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 lowest,
                                   qint64 highest, qint64 &value)
{
    bool isNumber = false;
    const qint64 number = parser.value(option).toLongLong(&isNumber, 10);
    if (isNumber && number >= lowest && number <= highest) {
        value = number;
        return std::nullopt;
    }
    return usageError(QStringLiteral("--%1 must be a whole number from %2 to %3, not '%4'.")
                          .arg(option.names().constLast())
                          .arg(lowest)
                          .arg(highest)
                          .arg(parser.value(option)));
}

void printVersion(const char *version)
{
    std::printf("%s %s\n", qUtf8Printable(QCoreApplication::applicationName()), version);
}

Run::Listener runListener(std::FILE *stream)
{
    return {
        .failed = [stream](const QString &message) { reportError(stream, message); },
        .skipped
        = [stream](const QString &input, const QString &reason) { reportError(stream, skippedText(input, reason)); },
    };
}

HeightMethodOptions::HeightMethodOptions()
    : method(QStringLiteral("method"), methodHelp(), methodNames().join(u'|'), heightMethodName(kStartHeightMethod))
    , multiplier(QStringLiteral("multiplier"),
                 QStringLiteral("Multiplier of the linear method, %1 to %2 (default %3).")
                     .arg(kMultiplierMinimum)
                     .arg(kMultiplierMaximum)
                     .arg(kMultiplierStart),
                 QStringLiteral("N"), QString::number(kMultiplierStart))
{
}

std::optional<int> HeightMethodOptions::read(const QCommandLineParser &parser, HeightMethod &methodValue,
                                             int &multiplierValue) const
{
    const QString name = parser.value(method);
    if (const std::optional<HeightMethod> named = heightMethodNamed(name))
        methodValue = *named;
    else
        return usageError(
            QStringLiteral("--method must be %1, not '%2'.").arg(methodNames().join(QStringLiteral(" or ")), name));

    bool isNumber = false;
    multiplierValue = parser.value(multiplier).toInt(&isNumber, 10);
    if (!isNumber || !isMultiplierInRange(multiplierValue))
        return usageError(QStringLiteral("--multiplier must be a whole number from %1 to %2, not '%3'.")
                              .arg(kMultiplierMinimum)
                              .arg(kMultiplierMaximum)
                              .arg(parser.value(multiplier)));
    return std::nullopt;
}

std::optional<int> readNumber(const QCommandLineParser &parser, const QCommandLineOption &option,
                              std::optional<NumberRange> range, double &value)
{
    const QString text = parser.value(option);
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    // Not a number fails every comparison, and so falls outside any range.
    if (isNumber && std::isfinite(number) && (!range || (number >= range->minimum && number <= range->maximum))) {
        value = number;
        return std::nullopt;
    }
    const QString name = QStringLiteral("--") + option.names().constLast();
    if (!range)
        return usageError(QStringLiteral("%1 must be a number, not '%2'.").arg(name, text));
    return usageError(QStringLiteral("%1 must be a number from %2 to %3, not '%4'.")
                          .arg(name)
                          .arg(range->minimum)
                          .arg(range->maximum)
                          .arg(text));
}

} // namespace commandline
