#include "LoadedRasterLibrary.h"

#include "SharedModule.h"

const RasterLibrary *LoadedRasterLibrary::loaded() const
{
    std::call_once(m_loading, [this] {
        const platform::ModuleSymbol entry
            = platform::loadModuleSymbol(QStringLiteral(TESSALINE_GDAL_MODULE), kRasterLibraryEntry);
        if (entry.function)
            m_library = reinterpret_cast<RasterLibraryEntry>(entry.function)();
        else
            m_failure = QStringLiteral("GDAL could not be loaded: ") + entry.failure;
    });
    return m_library;
}

QString LoadedRasterLibrary::unavailableReason() const
{
    return loaded() ? QString() : m_failure;
}

std::unique_ptr<Raster> LoadedRasterLibrary::open(const QString &path, QString *error) const
{
    if (const RasterLibrary *library = loaded())
        return library->open(path, error);
    *error = m_failure;
    return nullptr;
}

QByteArray LoadedRasterLibrary::encodeGeoTiffInt16(int width, int height, const qint16 *cells, qint16 noData,
                                                   QString *error) const
{
    if (const RasterLibrary *library = loaded())
        return library->encodeGeoTiffInt16(width, height, cells, noData, error);
    *error = m_failure;
    return {};
}

const LoadedRasterLibrary &gdalModule()
{
    static const LoadedRasterLibrary library;
    return library;
}
