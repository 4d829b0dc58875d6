#include "WorldHeightExport.h"

#include "AtomicFile.h"
#include "FileError.h"
#include "FileNames.h"
#include "LoadedRasterLibrary.h"
#include "Run.h"
#include "RunWriter.h"
#include "StreamedPng.h"
#include "WorldSurvey.h"

#include <QtEndian>

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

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

// The map's values, written strip by strip into its file as they come.
class MapEncoder {
public:
    virtual ~MapEncoder() = default;
    // kStripLines lines of the map's Height1, rows from the north.
    virtual void writeStrip(int strip, std::span<const qint16> heights) = 0;
    virtual void finish() = 0;
};

class PngEncoder final : public MapEncoder {
public:
    PngEncoder(platform::AtomicFile &file, const WorldHeightLayout &layout, HeightScale scale, Height1Range range)
        : m_file(file)
        , m_scale(scale)
        , m_range(range)
        , m_width(layout.width())
        , m_values(std::size_t(m_width))
    {
        encoded([&] {
            m_png
                = std::make_unique<StreamedPng>(m_width, layout.height(), PictureKind::WorldHeightMap,
                                                [&file](const char *data, qsizetype size) { file.write(data, size); });
        });
    }

    void writeStrip(int, std::span<const qint16> heights) override
    {
        for (int line = 0; line < kStripLines; ++line) {
            storeUnsigned(heights.subspan(std::size_t(line) * std::size_t(m_width), std::size_t(m_width)), m_values,
                          m_scale, m_range);
            encoded([&] { m_png->writeRow(m_values.data()); });
        }
    }

    void finish() override
    {
        encoded([&] { m_png->finish(); });
    }

private:
    // libpng's own failures are the picture's; the file's come as they are.
    template<typename Step>
    void encoded(Step step)
    {
        try {
            step();
        } catch (const std::runtime_error &error) {
            throw outputNotMade(m_file.path(),
                                QStringLiteral("The world height map could not be encoded as PNG: %1")
                                    .arg(QString::fromStdString(error.what())));
        }
    }

    platform::AtomicFile &m_file;
    HeightScale m_scale;
    Height1Range m_range;
    int m_width;
    std::vector<quint16> m_values;
    std::unique_ptr<StreamedPng> m_png;
};

class RawEncoder final : public MapEncoder {
public:
    RawEncoder(platform::AtomicFile &file, HeightScale scale, Height1Range range)
        : m_file(file)
        , m_scale(scale)
        , m_range(range)
    {
    }

    void writeStrip(int, std::span<const qint16> heights) override
    {
        m_values.resize(heights.size());
        storeUnsigned(heights, m_values, m_scale, m_range);
        qToLittleEndian<quint16>(m_values.data(), qsizetype(m_values.size()), m_values.data());
        m_file.write(reinterpret_cast<const char *>(m_values.data()), qint64(m_values.size() * sizeof(quint16)));
    }

    void finish() override {}

private:
    platform::AtomicFile &m_file;
    HeightScale m_scale;
    Height1Range m_range;
    std::vector<quint16> m_values;
};

// Through GDAL, into the temporary file that is put in place once finished:
// signed 16-bit Height1 as it is, or, in a world with a scale, 32-bit floats in
// the world's unit. Missing tiles are no-data.
class GeoTiffEncoder final : public MapEncoder {
public:
    GeoTiffEncoder(platform::AtomicFile &file, const WorldHeightLayout &layout, const WorldHeightFacts &facts)
        : m_file(file)
        , m_toUnit(facts.toUnit)
    {
        GeoTiffLayout tiff;
        tiff.width = layout.width();
        tiff.height = layout.height();
        tiff.type = m_toUnit ? RasterCellType::Float32 : RasterCellType::Int16;
        tiff.noData = m_toUnit ? double(kMissingUnitHeight) : double(kMissingHeight);
        if (facts.georeference) {
            tiff.transform = facts.georeference->transform;
            tiff.crsWkt = facts.georeference->crsWkt;
        }
        if (m_toUnit && facts.worldScale && facts.worldScale->unit != kUnknownUnit)
            tiff.unit = facts.worldScale->unit;
        QString error;
        m_writer = gdalModule().createGeoTiff(file.reopenablePath(), tiff, &error);
        if (!m_writer)
            throw outputNotMade(file.path(), error);
    }

    void writeStrip(int strip, std::span<const qint16> heights) override
    {
        QString error;
        bool written = false;
        if (m_toUnit) {
            m_units.resize(heights.size());
            for (std::size_t i = 0; i < heights.size(); ++i)
                m_units[i] = heights[i] == kMissingHeight ? kMissingUnitHeight : float((*m_toUnit)(heights[i]));
            written = m_writer->writeRows(strip * kStripLines, kStripLines, m_units.data(), &error);
        } else {
            written = m_writer->writeRows(strip * kStripLines, kStripLines, heights.data(), &error);
        }
        if (!written)
            throw platform::FileError(platform::FileError::Operation::Write, m_file.path(), error);
    }

    void finish() override
    {
        QString error;
        if (!m_writer->finish(&error))
            throw platform::FileError(platform::FileError::Operation::Write, m_file.path(), error);
    }

private:
    platform::AtomicFile &m_file;
    std::optional<HeightToUnit> m_toUnit;
    std::unique_ptr<RasterWriter> m_writer;
    std::vector<float> m_units;
};

std::unique_ptr<MapEncoder> mapEncoder(platform::AtomicFile &file, const WorldHeightOptions &options,
                                       const WorldHeightLayout &layout, const WorldHeightFacts &facts)
{
    switch (options.format) {
    case WorldHeightFormat::Png:
        return std::make_unique<PngEncoder>(file, layout, options.scale, facts.range);
    case WorldHeightFormat::Raw16:
        return std::make_unique<RawEncoder>(file, options.scale, facts.range);
    case WorldHeightFormat::GeoTiff:
        return std::make_unique<GeoTiffEncoder>(file, layout, facts);
    }
    return nullptr;
}

bool isSideFileAt(const QString &path)
{
    qint64 size = 0;
    const QByteArray head = platform::readFileHead(platform::encodeFileName(path), kFileKindHeadBytes, &size);
    return size > 0 && fileKindOf(head, size) == FileKind::SideFile;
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

bool needsSideFile(const WorldHeightOptions &options, const WorldHeightFacts &facts)
{
    switch (options.format) {
    case WorldHeightFormat::Png:
        return options.scale == HeightScale::Normalized || facts.worldScale || facts.georeference;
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
        const WorldHeightLayout layout = survey.worldHeightLayout(options.path);
        survey.checkScaleFits(layout, options.path);
        const WorldHeightFacts facts = worldHeightFacts(survey, layout, options.scale);
        std::optional<QString> sidePath = worldHeightSideFile(options);
        if (sidePath && !needsSideFile(options, facts) && !isSideFileAt(*sidePath))
            sidePath.reset();
        std::optional<platform::OutputTarget> sideTarget;
        if (sidePath)
            sideTarget = run.claim(Run::kWholeRun, *sidePath, FileKind::SideFile);

        platform::AtomicFile map = RunWriter::create(options.path, target);
        {
            const std::unique_ptr<MapEncoder> encoder = mapEncoder(map, options, layout, facts);
            std::vector<qint16> strip(std::size_t(kStripLines) * std::size_t(layout.width()));
            for (int row = 0; row < layout.strips(); ++row) {
                survey.fillWorldHeightStrip(layout, row, strip);
                encoder->writeStrip(row, strip);
            }
            encoder->finish();
        }

        // The map and its side file go in place together.
        constexpr qsizetype kAllFiles = 2;
        RunWriter writer(run, kAllFiles);
        writer.add(Run::kWholeRun, std::move(map));
        if (sidePath) {
            const QByteArray side = sideFileText(worldHeightsDescription(facts));
            platform::AtomicFile file = RunWriter::create(*sidePath, *sideTarget);
            file.write(side.constData(), side.size());
            writer.add(Run::kWholeRun, std::move(file));
        }
        // The missing tiles are named with the world's account.
        writer.placeAdded();
    } catch (const platform::FileError &error) {
        run.failedRun(error.message());
    }
}

WorldHeightFacts worldHeightFacts(const WorldSurvey &survey, const WorldHeightLayout &layout, HeightScale scale)
{
    WorldHeightFacts facts;
    facts.width = layout.width();
    facts.height = layout.height();
    facts.northWest = survey.northWestCorner();
    facts.scale = scale;
    facts.range = survey.placedHeightRange(layout);
    if (const std::optional<WorldFile> &world = survey.worldFile()) {
        facts.worldScale = world->scale;
        facts.toUnit = world->heightToUnit();
    }
    facts.georeference = survey.heightMapGeoreference(layout);
    return facts;
}
