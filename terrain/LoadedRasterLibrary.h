// The programs' RasterLibrary: the GDAL module, loaded the first time a run
// needs it. When it (or GDAL itself) cannot be loaded, unavailableReason() says
// why, "GDAL could not be loaded: …", and nothing opens.
#pragma once

#include "RasterLibrary.h"

#include <mutex>

class LoadedRasterLibrary final : public RasterLibrary {
public:
    QString unavailableReason() const override;
    std::unique_ptr<Raster> open(const QString &path, QString *error) const override;
    QByteArray encodeGeoTiffInt16(int width, int height, const qint16 *cells, qint16 noData,
                                  QString *error) const override;

private:
    const RasterLibrary *loaded() const;

    mutable std::once_flag m_loading;
    mutable const RasterLibrary *m_library = nullptr;
    mutable QString m_failure;
};

// One per process: the module is loaded once.
const LoadedRasterLibrary &gdalModule();
