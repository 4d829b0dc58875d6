#include "TerrainViewOutput.h"

#include "AtomicFile.h"
#include "FileError.h"
#include "PictureFile.h"
#include "Run.h"
#include "SoftwareRenderer.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool isViewSide(int side)
{
    return side >= kMinimumViewSide && side <= kMaximumViewSide;
}

platform::FileError notMade(const QString &path, const QString &reason)
{
    return platform::FileError(platform::FileError::Operation::Create, path, reason);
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

void writeTerrainView(Run &run, const View3dOptions &options, const std::function<HeightField()> &field)
{
    try {
        const platform::OutputTarget target = run.claim(Run::kWholeRun, options.path, FileKind::Png);
        const HeightField terrain = field();
        if (std::none_of(terrain.present.begin(), terrain.present.end(), [](quint8 present) { return present; }))
            throw notMade(options.path, QStringLiteral("No well-formed height file was given to draw"));
        const QImage picture
            = renderTerrain(terrainMesh(terrain, options.pose.exaggeration), options.pose, options.size);
        const QByteArray png = picture.isNull() ? QByteArray() : encodePng(picture, PictureKind::View3d);
        if (png.isEmpty())
            throw notMade(options.path, QStringLiteral("The 3D view could not be drawn"));
        platform::AtomicFile file = platform::AtomicFile::create(options.path, target);
        file.write(png.constData(), png.size());
        file.commit();
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}
