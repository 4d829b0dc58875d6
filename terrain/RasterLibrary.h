// What the programs need of a terrain raster library: opening a raster of any
// format it knows, its size, bands, no-data value, units and place on the
// earth, reading it a strip
// of rows at a time (resampled to another size on request), and encoding a
// 16-bit GeoTIFF in memory. GDAL stands behind it, in a module that only the runs
// needing it load (LoadedRasterLibrary), so no GDAL type appears here.
//
// Reading goes strip by strip so that a large raster never sits in memory
// whole. The module and the programs come from one build and are installed
// together: this interface is their only contract, and no exception crosses it.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class Raster {
public:
    virtual ~Raster() = default;

    virtual QSize size() const = 0;
    virtual int bandCount() const = 0;
    // Bands count from 1.
    virtual std::optional<double> noDataValue(int band) const = 0;
    // "m", "ft" or whatever the raster says; empty when it says nothing.
    virtual QString units(int band) const = 0;

    // Reads rowCount rows of band from firstRow on, every column, into cells
    // (row by row, rowCount × width of the size read at). The rows count in the
    // raster seen at readSize: its own size reads it as it is; another size
    // resamples the whole raster to that size, by cubic convolution where either
    // side grows and by averaging otherwise. Returns false with the library's
    // reason in error.
    virtual bool readRows(int band, QSize readSize, int firstRow, int rowCount, float *cells, QString *error) = 0;

    // GDAL's six numbers placing the raster's cells (x = t0 + column × t1 +
    // row × t2, y = t3 + column × t4 + row × t5, at a cell's corner); none when
    // the raster has no place.
    virtual std::optional<std::array<double, 6>> geoTransform() const = 0;
    // The raster's reference system as WKT; empty when it has none.
    virtual QString crsWkt() const = 0;
    // The unit the reference system measures heights in: its vertical axis's,
    // else its projected axes'; empty when it names none (degrees measure no
    // height). "m" for metres and "ft" for feet, else the unit's own name.
    virtual QString crsHeightUnit() const = 0;
    // Keeps the library's cache of the raster's blocks to what reading rowCount
    // rows at a time at readSize needs: a strip read once is never read again
    // from the cache, which would otherwise grow to hold the whole raster.
    virtual void boundBlockCache(int band, QSize readSize, int rowCount) = 0;
};

// What a GeoTIFF written a strip at a time holds.
enum class RasterCellType { Int16, Float32 };

struct GeoTiffLayout {
    int width = 0;
    int height = 0;
    RasterCellType type = RasterCellType::Int16;
    double noData = 0;
    // GDAL's six numbers of the top-left corner and the cell size; none: no place.
    std::optional<std::array<double, 6>> transform;
    QString crsWkt; // empty: none
    QString unit;   // the band's unit, empty: none
};

// A GeoTIFF being written strip by strip, so that the raster never sits in
// memory whole. Whatever is left unfinished is the caller's to throw away.
class RasterWriter {
public:
    virtual ~RasterWriter() = default;
    // rowCount rows of every column, top row first, from firstRow on, in the
    // layout's cell type. Returns false with the library's reason in error.
    virtual bool writeRows(int firstRow, int rowCount, const void *cells, QString *error) = 0;
    // Writes the file's last parts and closes it; false with the reason when
    // that fails.
    virtual bool finish(QString *error) = 0;
};

class RasterLibrary {
public:
    virtual ~RasterLibrary() = default;

    // Why the library cannot be used; empty when it can.
    virtual QString unavailableReason() const = 0;

    // Nothing, with the library's reason in error, when the file cannot be
    // opened as a raster.
    virtual std::unique_ptr<Raster> open(const QString &path, QString *error) const = 0;

    // A single-band 16-bit GeoTIFF of width × height cells (row by row, top row
    // first) without georeferencing, encoded in memory for the caller to put in
    // place. Empty, with the reason in error, when it could not be encoded.
    virtual QByteArray encodeGeoTiffInt16(int width, int height, const qint16 *cells, qint16 noData,
                                          QString *error) const = 0;

    // Starts a GeoTIFF at path, a file the caller made and owns (it may be a
    // temporary file that is put in place once finished). Nothing, with the
    // reason in error, when it cannot be started.
    virtual std::unique_ptr<RasterWriter> createGeoTiff(const QString &path, const GeoTiffLayout &layout,
                                                        QString *error) const = 0;
};

// The module's one exported function, returning its library.
using RasterLibraryEntry = const RasterLibrary *(*)();
inline constexpr char kRasterLibraryEntry[] = "tessalineRasterLibrary";
