#include "TerrainViewOutput.h"

#include "CommandLine.h"
#include "FileError.h"
#include "MeshOutput.h"
#include "PictureFile.h"
#include "Run.h"
#include "RunWriter.h"
#include "ShadedRelief.h"
#include "SoftwareRenderer.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isViewSide(int side)
{
    return side >= kMinimumViewSide && side <= kMaximumViewSide;
}

} // namespace

std::optional<QSize> viewSizeOf(const QString &text)
{
    static const QRegularExpression size(QStringLiteral("^([0-9]{1,5})[xX]([0-9]{1,5})$"));
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QSize found(match.captured(1).toInt(), match.captured(2).toInt());
    if (!isViewSide(found.width()) || !isViewSide(found.height()))
        return std::nullopt;
    return found;
}

QString viewSizeRule()
{
    return QStringLiteral("WIDTHxHEIGHT, each from %1 to %2").arg(kMinimumViewSide).arg(kMaximumViewSide);
}

View3dCommandLine::View3dCommandLine()
    : view3d(kView3dOption,
             QStringLiteral("Write the terrain seen in perspective: one file's tile, or the world of several files "
                            "or a folder."),
             QStringLiteral("OUT") + kView3dSuffix)
    , azimuth(kAzimuthOption,
              QStringLiteral("With --%1: where the camera stands, in degrees clockwise from north (default %2); it "
                             "looks the other way, so 180 puts north at the top.")
                  .arg(kView3dOption)
                  .arg(kDefaultAzimuth),
              QStringLiteral("A"))
    , elevation(kElevationOption,
                QStringLiteral("With --%1: the camera's degrees above the horizon, %2 to %3 (default %4).")
                    .arg(kView3dOption)
                    .arg(kMinimumElevation)
                    .arg(kMaximumElevation)
                    .arg(kDefaultElevation),
                QStringLiteral("E"))
    , exaggeration(kExaggerationOption,
                   QStringLiteral("With --%1: vertical exaggeration, %2 to %3 (default %4): the height range rises "
                                  "%5 cells (a world's, %5 per tile of its larger side) times X.")
                       .arg(kView3dOption)
                       .arg(kMinimumExaggeration)
                       .arg(kMaximumExaggeration)
                       .arg(kDefaultExaggeration)
                       .arg(kReliefRangeCells),
                   QStringLiteral("X"))
    , size(kViewSizeOption,
           QStringLiteral("With --%1: the picture's size, %2 (default %3x%4).")
               .arg(kView3dOption, viewSizeRule())
               .arg(kDefaultViewSize.width())
               .arg(kDefaultViewSize.height()),
           QStringLiteral("WxH"))
{
}

std::optional<int> View3dCommandLine::read(const QCommandLineParser &parser, std::optional<View3dOptions> &view) const
{
    if (!parser.isSet(view3d)) {
        for (const QCommandLineOption &option : {azimuth, elevation, exaggeration, size}) {
            // The mesh is raised by the same exaggeration.
            if (parser.isSet(option) && !(option.names() == exaggeration.names() && parser.isSet(kMeshOption)))
                return commandline::usageError(
                    QStringLiteral("--%1 goes with --%2.").arg(option.names().constLast(), kView3dOption));
        }
        view.reset();
        return std::nullopt;
    }
    View3dOptions found;
    found.path = parser.value(view3d);
    if (!found.path.endsWith(kView3dSuffix, Qt::CaseInsensitive))
        return commandline::usageError(QStringLiteral("--%1 needs an output name ending in %2, not '%3'.")
                                           .arg(kView3dOption, kView3dSuffix, found.path));
    const auto readNumber = [&](const QCommandLineOption &option, std::optional<commandline::NumberRange> range,
                                double &value) -> std::optional<int> {
        if (!parser.isSet(option))
            return std::nullopt;
        return commandline::readNumber(parser, option, range, value);
    };
    if (const std::optional<int> status = readNumber(azimuth, std::nullopt, found.pose.azimuth))
        return status;
    if (const std::optional<int> status
        = readNumber(elevation, commandline::NumberRange {kMinimumElevation, kMaximumElevation}, found.pose.elevation))
        return status;
    if (const std::optional<int> status
        = readNumber(exaggeration, commandline::NumberRange {kMinimumExaggeration, kMaximumExaggeration},
                     found.pose.exaggeration))
        return status;
    if (parser.isSet(size)) {
        const std::optional<QSize> given = viewSizeOf(parser.value(size));
        if (!given)
            return commandline::usageError(
                QStringLiteral("--%1 must be %2, not '%3'.").arg(kViewSizeOption, viewSizeRule(), parser.value(size)));
        found.size = *given;
    }
    view = found;
    return std::nullopt;
}

void writeTerrainView(Run &run, const View3dOptions &options, const std::function<HeightField()> &field)
{
    try {
        const platform::OutputTarget target = run.claim(Run::kWholeRun, options.path, FileKind::Png);
        const HeightField terrain = field();
        if (std::none_of(terrain.present.begin(), terrain.present.end(), [](quint8 present) { return present; }))
            throw outputNotMade(options.path, QStringLiteral("No well-formed height file was given to draw"));
        const QImage picture
            = renderTerrain(terrainMesh(terrain, options.pose.exaggeration), options.pose, options.size);
        const QByteArray png = picture.isNull() ? QByteArray() : encodePng(picture, PictureKind::View3d);
        if (png.isEmpty())
            throw outputNotMade(options.path, QStringLiteral("The 3D view could not be drawn"));
        RunWriter::writeNow(options.path, target, png);
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}
