#include "LoadedRasterLibrary.h"

LoadedRasterLibrary::LoadedRasterLibrary()
    : m_module(QStringLiteral(TESSALINE_GDAL_MODULE), kRasterLibraryEntry)
{
}

QString LoadedRasterLibrary::failure() const
{
    return QStringLiteral("GDAL could not be loaded: ") + m_module.failure() + QStringLiteral(TESSALINE_GDAL_REMEDY);
}

QString LoadedRasterLibrary::unavailableReason() const
{
    return m_module.get() ? QString() : failure();
}

std::unique_ptr<Raster> LoadedRasterLibrary::open(const QString &path, QString *error) const
{
    if (const RasterLibrary *library = m_module.get())
        return library->open(path, error);
    *error = failure();
    return nullptr;
}

QByteArray LoadedRasterLibrary::encodeGeoTiffInt16(int width, int height, const qint16 *cells, qint16 noData,
                                                   QString *error) const
{
    if (const RasterLibrary *library = m_module.get())
        return library->encodeGeoTiffInt16(width, height, cells, noData, error);
    *error = failure();
    return {};
}

std::unique_ptr<RasterWriter> LoadedRasterLibrary::createGeoTiff(const QString &path, const GeoTiffLayout &layout,
                                                                 QString *error) const
{
    if (const RasterLibrary *library = m_module.get())
        return library->createGeoTiff(path, layout, error);
    *error = failure();
    return nullptr;
}

const LoadedRasterLibrary &gdalModule()
{
    static const LoadedRasterLibrary library;
    return library;
}
