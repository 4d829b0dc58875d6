#include "TileEdit.h"

#include "ClassicBitmap.h"
#include "FileError.h"
#include "FileKinds.h"
#include "GeodataBitmap.h"
#include "QtPictureDecoder.h"
#include "TFileStream.h"
#include "WorldFile.h"

#include <QCryptographicHash>
#include <QUndoCommand>

#include <algorithm>

namespace {

enum class FileBytes { Drop, KeepClassic };

struct ReadTile {
    TPixelKeys keys {};
    bool classic = false;
    QByteArray classicBytes; // the whole file, when classic
    QByteArray digest;       // of the whole file
    qint64 size = 0;
};

QByteArray digestOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray readHead(platform::TFileStream &input, qint64 count)
{
    QByteArray head(qsizetype(std::min(input.size(), count)), Qt::Uninitialized);
    head.truncate(qsizetype(input.readAt(0, head.data(), head.size())));
    return head;
}

// The keys as a conversion of the file would read them, refusing what the
// conversion refuses and the pictures the project writes itself.
ReadTile readTile(const QString &path, FileBytes fileBytes)
{
    platform::TFileStream input = platform::TFileStream::openForReading(path);
    if (const std::optional<QString> own = ownFileDescription(readHead(input, kOwnPictureHeadBytes), input.size())) {
        throw platform::FileError(platform::FileError::Operation::Read, path,
                                  QStringLiteral("It is %1, not a geodata bitmap").arg(*own));
    }
    const auto pixels = std::make_unique<TPixelBlock>();
    bitmap::readGeodataBitmap(input, *pixels, bitmap::BitmapReading::Picture, bitmap::qtPictureDecoder());
    ReadTile tile;
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column)
            tile.keys[std::size_t(cellIndex(row, column))] = (*pixels)[std::size_t(pixelOffset(row, column))];
    }
    if (fileBytes == FileBytes::Drop)
        return tile;
    // From the same open file as the keys, so that what is known of the file
    // is what the keys came from.
    QByteArray whole = readHead(input, input.size());
    tile.digest = digestOf(whole);
    tile.size = whole.size();
    if (bitmap::isClassicBitmap(
            QByteArrayView(whole).first(std::min(whole.size(), qsizetype(bitmap::kClassicPixelOffset))),
            whole.size())) {
        tile.classic = whole.size() >= bitmap::kMinimumClassicBitmapBytes;
        if (tile.classic)
            tile.classicBytes = std::move(whole);
    }
    return tile;
}

QRect bandOf(TileSide side)
{
    switch (side) {
    case TileSide::North:
        return QRect(1, kGridRows - kMatchedLines + 1, kGridColumns, kMatchedLines);
    case TileSide::East:
        return QRect(kGridColumns - kMatchedLines + 1, 1, kMatchedLines, kGridRows);
    case TileSide::South:
        return QRect(1, 1, kGridColumns, kMatchedLines);
    case TileSide::West:
        return QRect(1, 1, kMatchedLines, kGridRows);
    }
    return {};
}

QByteArray keysWithin(const TPixelKeys &keys, QRect cells)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(cells.width()) * cells.height());
    for (int row = cells.top(); row <= cells.bottom(); ++row) {
        const auto *first = reinterpret_cast<const char *>(keys.data() + cellIndex(row, cells.left()));
        bytes.append(first, cells.width());
    }
    return bytes;
}

} // namespace

// Only the changed cells' keys, before and after: a thousand strokes of a
// small brush cost little more than a thousand small rectangles.
class TileEdit::KeysStep : public QUndoCommand {
public:
    KeysStep(TileEdit &tile, const QString &text, QRect cells, QByteArray before, QByteArray after)
        : QUndoCommand(text)
        , m_tile(tile)
        , m_cells(cells)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }

    void undo() override { put(m_before); }
    void redo() override
    {
        // The stack redoes a step as it takes it; its keys are in place by then.
        if (m_inPlace) {
            m_inPlace = false;
            return;
        }
        put(m_after);
    }

private:
    void put(const QByteArray &bytes)
    {
        const int width = m_cells.width();
        for (int row = m_cells.top(); row <= m_cells.bottom(); ++row) {
            const char *from = bytes.constData() + qsizetype(row - m_cells.top()) * width;
            std::copy(from, from + width, m_tile.m_keys.begin() + cellIndex(row, m_cells.left()));
        }
        emit m_tile.keysChanged(m_cells);
    }

    TileEdit &m_tile;
    QRect m_cells;
    QByteArray m_before;
    QByteArray m_after;
    bool m_inPlace = true;
};

std::unique_ptr<TileEdit> TileEdit::open(const QString &path, WorldOrientation orientation)
{
    std::unique_ptr<TileEdit> tile(new TileEdit);
    tile->m_orientation = orientation;
    tile->reload(path);
    return tile;
}

std::unique_ptr<TileEdit> TileEdit::openInWorld(const QString &path)
{
    const std::optional<LocatedWorldFile> world = worldFileBeside({path});
    if (!world)
        return open(path);
    std::unique_ptr<TileEdit> tile(new TileEdit);
    tile->m_orientation = world->world.orientation;
    tile->m_worldSeams = SeamSettings {world->world.method, world->world.multiplier};
    tile->m_worldFilePath = world->path;
    tile->reload(path);
    return tile;
}

void TileEdit::reload(const QString &path)
{
    ReadTile read = readTile(path, FileBytes::KeepClassic);
    endStroke();
    m_path = path;
    m_keys = read.keys;
    m_classic = read.classic;
    m_original = std::move(read.classicBytes);
    m_knownDigest = std::move(read.digest);
    m_knownSize = read.size;
    m_undo.clear();
    readNeighbours();
    emit keysChanged(QRect(1, 1, kGridColumns, kGridRows));
}

void TileEdit::readNeighbours()
{
    m_neighbours.clear();
    for (const TileSide side : kTileSides) {
        const std::optional<QString> neighbour = neighbourPath(m_path, side, m_orientation);
        if (!neighbour)
            continue;
        // A neighbour that cannot be read only leaves its edge unmatched: the
        // open tile is editable all the same.
        try {
            m_neighbours.push_back(neighbourEdge(side, *neighbour, readTile(*neighbour, FileBytes::Drop).keys));
        } catch (const platform::FileError &) {
        }
    }
}

void TileEdit::beginStroke(const BrushSettings &settings, GridPoint point)
{
    endStroke();
    m_stroke = std::make_unique<BrushStroke>(m_keys, settings, point);
    if (const QRect changed = m_stroke->changedCells(); !changed.isEmpty())
        emit keysChanged(changed);
}

void TileEdit::continueStroke(GridPoint point)
{
    if (!m_stroke)
        return;
    if (const QRect changed = m_stroke->moveTo(point); !changed.isEmpty())
        emit keysChanged(changed);
}

void TileEdit::endStroke()
{
    if (!m_stroke)
        return;
    const std::unique_ptr<BrushStroke> stroke = std::move(m_stroke);
    pushStep(brushName(stroke->settings().kind), stroke->keysBefore(), stroke->changedCells());
}

void TileEdit::pushStep(const QString &text, const TPixelKeys &before, QRect cells)
{
    if (cells.isEmpty())
        return;
    QByteArray oldKeys = keysWithin(before, cells);
    QByteArray newKeys = keysWithin(m_keys, cells);
    if (oldKeys == newKeys)
        return;
    m_undo.push(new KeysStep(*this, text, cells, std::move(oldKeys), std::move(newKeys)));
}

std::vector<TileSide> TileEdit::flaggedSides(HeightMethod method, int multiplier) const
{
    if (m_worldSeams)
        return ::flaggedSides(m_keys, m_neighbours, m_worldSeams->method, m_worldSeams->multiplier);
    return ::flaggedSides(m_keys, m_neighbours, method, multiplier);
}

bool TileEdit::matchEdges(HeightMethod method, int multiplier)
{
    endStroke();
    std::vector<TileSide> flagged = flaggedSides(method, multiplier);
    if (flagged.empty())
        return false;
    const TPixelKeys before = m_keys;
    QRect cells;
    // Matching one edge moves the corner cells of the edges beside it, and a
    // coarse method (a table key is hundreds of heights) can flag one of those
    // for that alone; a few more rounds match what the first one unsettled.
    for (int round = 0; round < kMatchRounds && !flagged.empty(); ++round) {
        for (const NeighbourEdge &edge : m_neighbours) {
            if (std::find(flagged.begin(), flagged.end(), edge.side) == flagged.end())
                continue;
            matchEdge(m_keys, edge);
            cells |= bandOf(edge.side);
        }
        flagged = flaggedSides(method, multiplier);
    }
    pushStep(kMatchEdgesName, before, cells);
    emit keysChanged(cells);
    return true;
}

void TileEdit::replaceKeys(const TPixelKeys &keys, const QString &text)
{
    endStroke();
    const TPixelKeys before = m_keys;
    m_keys = keys;
    const QRect cells(1, 1, kGridColumns, kGridRows);
    pushStep(text, before, cells);
    emit keysChanged(cells);
}

QByteArray TileEdit::savedBytes() const
{
    if (m_classic) {
        QByteArray bytes = m_original;
        for (int row = 1; row <= kGridRows; ++row) {
            for (int column = 1; column <= kGridColumns; ++column) {
                bytes[bitmap::kClassicPixelOffset + pixelOffset(row, column)]
                    = char(m_keys[std::size_t(cellIndex(row, column))]);
            }
        }
        return bytes;
    }
    return bitmap::classicBitmap(m_keys);
}

void TileEdit::markSaved(const QByteArray &written)
{
    m_undo.setClean();
    m_knownDigest = digestOf(written);
    m_knownSize = written.size();
}

bool TileEdit::fileIsAsKnown(const QString &path) const
{
    try {
        platform::TFileStream input = platform::TFileStream::openForReading(path);
        // A file of another size is another file, however large; it need not be read.
        return input.size() == m_knownSize && digestOf(readHead(input, input.size())) == m_knownDigest;
    } catch (const platform::FileError &) {
        return false;
    }
}
