#include "WorldHeightExport.h"

#include "AtomicFile.h"
#include "FileError.h"
#include "FileNames.h"
#include "LoadedRasterLibrary.h"
#include "Run.h"
#include "WorldSurvey.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <array>
#include <cstdio>
#include <utility>

namespace {

struct FormatSuffix {
    QLatin1StringView suffix;
    WorldHeightFormat format;
};

constexpr std::array<FormatSuffix, 4> kFormatSuffixes {{
    {QLatin1StringView(".png"), WorldHeightFormat::Png},
    {QLatin1StringView(".tif"), WorldHeightFormat::GeoTiff},
    {QLatin1StringView(".tiff"), WorldHeightFormat::GeoTiff},
    {QLatin1StringView(".r16"), WorldHeightFormat::Raw16},
}};

const QString kSideFileSuffix = QStringLiteral(".json");

FileKind fileKindOf(WorldHeightFormat format)
{
    switch (format) {
    case WorldHeightFormat::Png:
        return FileKind::Png;
    case WorldHeightFormat::GeoTiff:
        return FileKind::Tiff;
    case WorldHeightFormat::Raw16:
        return FileKind::RawHeights;
    }
    return FileKind::Other;
}

platform::FileError notMade(const QString &path, const QString &reason)
{
    return platform::FileError(platform::FileError::Operation::Create, path, reason);
}

// The map's bytes; a raw map's are the heights' own memory, which must outlive them.
QByteArray encodedMap(WorldHeights &heights, const WorldHeightOptions &options)
{
    switch (options.format) {
    case WorldHeightFormat::Png: {
        QByteArray png = worldHeightPng(std::exchange(heights, {}), options.scale);
        if (png.isEmpty())
            throw notMade(options.path, QStringLiteral("The world height map could not be encoded as PNG"));
        return png;
    }
    case WorldHeightFormat::GeoTiff: {
        QString error;
        QByteArray tiff = encodeWorldGeoTiff(heights, &error);
        if (tiff.isEmpty())
            throw notMade(options.path, error);
        return tiff;
    }
    case WorldHeightFormat::Raw16: {
        const QByteArrayView raw = rawWorldHeights(heights, options.scale);
        return QByteArray::fromRawData(raw.data(), raw.size());
    }
    }
    return {};
}

bool isSideFileAt(const QString &path)
{
    qint64 size = 0;
    const QByteArray head = platform::readFileHead(platform::encodeFileName(path), kFileKindHeadBytes, &size);
    return size > 0 && fileKindOf(head, size) == FileKind::SideFile;
}

void writeFile(platform::AtomicFileBatch &batch, const QString &path, const platform::OutputTarget &target,
               const QByteArray &bytes)
{
    platform::AtomicFile file = platform::AtomicFile::create(path, target);
    file.write(bytes.constData(), bytes.size());
    batch.add(std::move(file));
}

} // namespace

std::optional<WorldHeightFormat> worldHeightFormatOf(const QString &path)
{
    for (const FormatSuffix &entry : kFormatSuffixes) {
        if (path.endsWith(entry.suffix, Qt::CaseInsensitive))
            return entry.format;
    }
    return std::nullopt;
}

QString worldHeightSuffixes(SuffixChoice choice)
{
    QStringList suffixes;
    for (const FormatSuffix &entry : kFormatSuffixes) {
        switch (choice) {
        case SuffixChoice::All:
            suffixes << entry.suffix;
            break;
        case SuffixChoice::Normalizable:
            if (canNormalize(entry.format))
                suffixes << entry.suffix;
            break;
        }
    }
    const QString last = suffixes.takeLast();
    return suffixes.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

bool canNormalize(WorldHeightFormat format)
{
    switch (format) {
    case WorldHeightFormat::Png:
    case WorldHeightFormat::Raw16:
        return true;
    case WorldHeightFormat::GeoTiff:
        return false;
    }
    return false;
}

std::optional<QString> worldHeightSideFile(const WorldHeightOptions &options)
{
    switch (options.format) {
    case WorldHeightFormat::Png:
        // The picture's own ending gives way: OUT.png, OUT.json.
        return options.path.first(options.path.lastIndexOf(u'.')) + kSideFileSuffix;
    case WorldHeightFormat::Raw16:
        return options.path + kSideFileSuffix;
    case WorldHeightFormat::GeoTiff:
        return std::nullopt;
    }
    return std::nullopt;
}

bool needsSideFile(const WorldHeightOptions &options)
{
    switch (options.format) {
    case WorldHeightFormat::Png:
        return options.scale == HeightScale::Normalized;
    case WorldHeightFormat::Raw16:
        return true;
    case WorldHeightFormat::GeoTiff:
        return false;
    }
    return false;
}

void writeWorldHeightMap(Run &run, const WorldSurvey &survey, const WorldHeightOptions &options)
{
    try {
        const platform::OutputTarget target = run.claim(Run::kWholeRun, options.path, fileKindOf(options.format));
        std::optional<QString> sidePath = worldHeightSideFile(options);
        if (sidePath && !needsSideFile(options) && !isSideFileAt(*sidePath))
            sidePath.reset();
        std::optional<platform::OutputTarget> sideTarget;
        if (sidePath)
            sideTarget = run.claim(Run::kWholeRun, *sidePath, FileKind::SideFile);

        WorldHeights heights = survey.worldHeights(options.path);
        // Described before the map's bytes take the heights' place.
        const QByteArray side = sideFileText(worldHeightsDescription(heights, options.scale, survey.northWestCorner()));
        const QByteArray map = encodedMap(heights, options);

        platform::AtomicFileBatch batch;
        writeFile(batch, options.path, target, map);
        if (sidePath)
            writeFile(batch, *sidePath, *sideTarget, side);
        // The missing tiles are named with the world's account.
        for (const platform::AtomicFileBatch::Result &result : batch.commitAll()) {
            if (result.error)
                run.failedRun(result.error->message());
        }
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}

QByteArray encodeWorldGeoTiff(const WorldHeights &heights, QString *error)
{
    // Missing tiles keep their mark, which the file names its no-data value.
    return gdalModule().encodeGeoTiffInt16(heights.width, heights.height, heights.cells.data(), kMissingHeight, error);
}
