// The programs' RasterLibrary: the GDAL module, loaded the first time a run
// needs it. When it (or GDAL itself) cannot be loaded, unavailableReason() says
// why, "GDAL could not be loaded: …", and nothing opens.
#pragma once

#include "RasterLibrary.h"
#include "SharedModule.h"

class LoadedRasterLibrary final : public RasterLibrary {
public:
    LoadedRasterLibrary();
    QString unavailableReason() const override;
    std::unique_ptr<Raster> open(const QString &path, QString *error) const override;
    QByteArray encodeGeoTiffInt16(int width, int height, const qint16 *cells, qint16 noData,
                                  QString *error) const override;
    std::unique_ptr<RasterWriter> createGeoTiff(const QString &path, const GeoTiffLayout &layout,
                                                QString *error) const override;

private:
    QString failure() const;

    platform::LoadedModule<RasterLibrary> m_module;
};

// One per process: the module is loaded once.
const LoadedRasterLibrary &gdalModule();
