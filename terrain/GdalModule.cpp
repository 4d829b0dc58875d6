// The GDAL module: the one place that links GDAL, behind the RasterLibrary
// interface. The programs load it only for runs that read or write rasters.

#include "FileNames.h"
#include "RasterLibrary.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

// The smallest block cache the reading is given: room for the blocks of any
// strip of a narrow raster, and for GDAL's own bookkeeping.
constexpr GIntBig kLeastBlockCacheBytes = GIntBig(16) << 20;
// Rows beyond a resampled strip's own that cubic convolution reads on each side.
constexpr int kResamplingMarginRows = 2;
constexpr double kMetresPerFoot = 0.3048;

// GDAL's last error, or a fallback where it gave none.
QString lastError(const char *fallback)
{
    const char *message = CPLGetLastErrorMsg();
    return QString::fromUtf8(message && *message ? message : fallback);
}

void prepareGdal()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        GDALAllRegister();
        // Errors come back to the caller as text; GDAL must not print them too.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        // Reading must never leave side files (.aux.xml) beside a raster.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    });
}

class GdalRaster final : public Raster {
public:
    explicit GdalRaster(GDALDatasetH dataset)
        : m_dataset(dataset)
    {
    }
    ~GdalRaster() override { GDALClose(m_dataset); }
    GdalRaster(const GdalRaster &) = delete;
    GdalRaster &operator=(const GdalRaster &) = delete;

    QSize size() const override { return {GDALGetRasterXSize(m_dataset), GDALGetRasterYSize(m_dataset)}; }
    int bandCount() const override { return GDALGetRasterCount(m_dataset); }

    std::optional<double> noDataValue(int band) const override
    {
        int hasNoData = 0;
        const double value = GDALGetRasterNoDataValue(GDALGetRasterBand(m_dataset, band), &hasNoData);
        return hasNoData ? std::optional<double>(value) : std::nullopt;
    }

    QString units(int band) const override
    {
        return QString::fromUtf8(GDALGetRasterUnitType(GDALGetRasterBand(m_dataset, band)));
    }

    bool readRows(int band, QSize readSize, int firstRow, int rowCount, float *cells, QString *error) override
    {
        CPLErrorReset();
        const QSize own = size();
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        int sourceFirstRow = firstRow;
        int sourceRows = rowCount;
        if (readSize != own) {
            const bool grows = readSize.width() > own.width() || readSize.height() > own.height();
            extra.eResampleAlg = grows ? GRIORA_Cubic : GRIORA_Average;
            // The strip's exact place in the raster, so that strips read one after
            // another resample as the whole raster would.
            const double rowScale = double(own.height()) / readSize.height();
            extra.bFloatingPointWindowValidity = TRUE;
            extra.dfXOff = 0;
            extra.dfXSize = own.width();
            extra.dfYOff = firstRow * rowScale;
            extra.dfYSize = rowCount * rowScale;
            sourceFirstRow = int(std::floor(extra.dfYOff));
            const int sourceEnd = std::min(own.height(), int(std::ceil(extra.dfYOff + extra.dfYSize)));
            sourceRows = std::max(1, sourceEnd - sourceFirstRow);
        }
        const CPLErr result
            = GDALRasterIOEx(GDALGetRasterBand(m_dataset, band), GF_Read, 0, sourceFirstRow, own.width(), sourceRows,
                             cells, readSize.width(), rowCount, GDT_Float32, 0, 0, &extra);
        if (result == CE_None)
            return true;
        *error = lastError("GDAL could not read the raster");
        return false;
    }

    std::optional<std::array<double, 6>> geoTransform() const override
    {
        std::array<double, 6> transform {};
        if (GDALGetGeoTransform(m_dataset, transform.data()) != CE_None)
            return std::nullopt;
        return transform;
    }

    QString crsWkt() const override { return QString::fromUtf8(GDALGetProjectionRef(m_dataset)); }

    QString crsHeightUnit() const override
    {
        const OGRSpatialReferenceH crs = GDALGetSpatialRef(m_dataset);
        if (!crs)
            return {};
        char *name = nullptr;
        double metres = 0;
        if (OSRIsVertical(crs) || OSRIsCompound(crs))
            metres = OSRGetTargetLinearUnits(crs, "VERT_CS", &name);
        else if (OSRIsProjected(crs))
            metres = OSRGetLinearUnits(crs, &name);
        if (!name || metres <= 0)
            return {};
        if (metres == 1)
            return QStringLiteral("m");
        if (metres == kMetresPerFoot)
            return QStringLiteral("ft");
        return QString::fromUtf8(name);
    }

    void boundBlockCache(int band, QSize readSize, int rowCount) override
    {
        const GDALRasterBandH handle = GDALGetRasterBand(m_dataset, band);
        int blockWidth = 0;
        int blockHeight = 0;
        GDALGetBlockSize(handle, &blockWidth, &blockHeight);
        blockWidth = std::max(blockWidth, 1);
        blockHeight = std::max(blockHeight, 1);
        const QSize own = size();
        // The source rows one read covers, then whole blocks around them: a
        // strip rarely starts on a block's edge.
        const int sourceRows = int(std::ceil(double(rowCount) * own.height() / std::max(readSize.height(), 1)))
            + 2 * kResamplingMarginRows;
        const GIntBig blockRows = (GIntBig(sourceRows) + blockHeight - 1) / blockHeight + 1;
        const GIntBig blockColumns = (GIntBig(own.width()) + blockWidth - 1) / blockWidth;
        // Pixel-interleaved files bring every band's blocks in with the one read.
        const GIntBig bytes = blockRows * blockColumns * blockWidth * blockHeight
            * GDALGetDataTypeSizeBytes(GDALGetRasterDataType(handle)) * std::max(bandCount(), 1);
        GDALSetCacheMax64(std::max(kLeastBlockCacheBytes, 2 * bytes));
    }

private:
    GDALDatasetH m_dataset;
};

// Rows written wait in GDAL's block cache until it is full, and by default it
// may take a twentieth of the memory; a writer bounds it. 16 MiB holds four
// strips of a 32-tile-wide Int16 map, two of Float32.
constexpr GIntBig kWriterCacheBytes = GIntBig(16) << 20;

GDALDataType gdalType(RasterCellType type)
{
    switch (type) {
    case RasterCellType::Int16:
        return GDT_Int16;
    case RasterCellType::Float32:
        return GDT_Float32;
    }
    return GDT_Unknown;
}

class GdalWriter final : public RasterWriter {
public:
    GdalWriter(GDALDatasetH dataset, const GeoTiffLayout &layout)
        : m_dataset(dataset)
        , m_layout(layout)
    {
    }
    ~GdalWriter() override
    {
        if (m_dataset)
            GDALClose(m_dataset);
    }
    GdalWriter(const GdalWriter &) = delete;
    GdalWriter &operator=(const GdalWriter &) = delete;

    bool writeRows(int firstRow, int rowCount, const void *cells, QString *error) override
    {
        CPLErrorReset();
        const CPLErr result
            = GDALRasterIO(GDALGetRasterBand(m_dataset, 1), GF_Write, 0, firstRow, m_layout.width, rowCount,
                           const_cast<void *>(cells), m_layout.width, rowCount, gdalType(m_layout.type), 0, 0);
        if (result == CE_None && CPLGetLastErrorType() < CE_Failure)
            return true;
        *error = lastError("GDAL could not write the GeoTIFF");
        return false;
    }

    bool finish(QString *error) override
    {
        CPLErrorReset();
        // Closing writes the file's last parts; an error there is GDAL's last.
        GDALClose(std::exchange(m_dataset, nullptr));
        if (CPLGetLastErrorType() < CE_Failure)
            return true;
        *error = lastError("GDAL could not write the GeoTIFF");
        return false;
    }

private:
    GDALDatasetH m_dataset;
    GeoTiffLayout m_layout;
};

class GdalLibrary final : public RasterLibrary {
public:
    QString unavailableReason() const override { return {}; }

    std::unique_ptr<Raster> open(const QString &path, QString *error) const override
    {
        prepareGdal();
        CPLErrorReset();
        const QByteArray name = platform::encodeFileName(path);
        const GDALDatasetH dataset
            = GDALOpenEx(name.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
        if (!dataset) {
            *error = lastError("It is not a raster GDAL reads");
            return nullptr;
        }
        return std::make_unique<GdalRaster>(dataset);
    }

    QByteArray encodeGeoTiffInt16(int width, int height, const qint16 *cells, qint16 noData,
                                  QString *error) const override
    {
        prepareGdal();
        CPLErrorReset();
        static std::atomic<int> files = 0;
        const QByteArray name = QByteArrayLiteral("/vsimem/tessaline-") + QByteArray::number(++files) + ".tif";
        const GDALDriverH driver = GDALGetDriverByName("GTiff");
        const GDALDatasetH dataset
            = driver ? GDALCreate(driver, name.constData(), width, height, 1, GDT_Int16, nullptr) : nullptr;
        if (!dataset) {
            *error = lastError("GDAL could not create a GeoTIFF");
            return {};
        }
        const GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        bool written = GDALSetRasterNoDataValue(band, noData) == CE_None
            && GDALRasterIO(band, GF_Write, 0, 0, width, height, const_cast<qint16 *>(cells), width, height, GDT_Int16,
                            0, 0)
                == CE_None;
        // Closing writes the file's last parts; an error there is GDAL's last.
        GDALClose(dataset);
        written = written && CPLGetLastErrorType() < CE_Failure;
        if (!written)
            *error = lastError("GDAL could not write the GeoTIFF");
        QByteArray bytes;
        vsi_l_offset length = 0;
        if (GByte *buffer = VSIGetMemFileBuffer(name.constData(), &length, TRUE)) {
            if (written)
                bytes = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(length));
            VSIFree(buffer);
        }
        return bytes;
    }

    std::unique_ptr<RasterWriter> createGeoTiff(const QString &path, const GeoTiffLayout &layout,
                                                QString *error) const override
    {
        prepareGdal();
        CPLErrorReset();
        if (GDALGetCacheMax64() > kWriterCacheBytes)
            GDALSetCacheMax64(kWriterCacheBytes);
        const QByteArray name = platform::encodeFileName(path);
        const GDALDriverH driver = GDALGetDriverByName("GTiff");
        const GDALDatasetH dataset = driver
            ? GDALCreate(driver, name.constData(), layout.width, layout.height, 1, gdalType(layout.type), nullptr)
            : nullptr;
        if (!dataset) {
            *error = lastError("GDAL could not create a GeoTIFF");
            return nullptr;
        }
        auto writer = std::make_unique<GdalWriter>(dataset, layout);
        const GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        bool described = GDALSetRasterNoDataValue(band, layout.noData) == CE_None;
        if (layout.transform) {
            std::array<double, 6> transform = *layout.transform;
            described = described && GDALSetGeoTransform(dataset, transform.data()) == CE_None;
        }
        if (!layout.crsWkt.isEmpty())
            described = described && GDALSetProjection(dataset, layout.crsWkt.toUtf8().constData()) == CE_None;
        if (!layout.unit.isEmpty())
            described = described && GDALSetRasterUnitType(band, layout.unit.toUtf8().constData()) == CE_None;
        if (!described) {
            *error = lastError("GDAL could not describe the GeoTIFF");
            return nullptr;
        }
        return writer;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT const RasterLibrary *tessalineRasterLibrary()
{
    static const GdalLibrary library;
    return &library;
}
