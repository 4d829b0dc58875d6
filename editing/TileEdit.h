// One geodata bitmap open for editing: its keys, the strokes and edge matches
// made on them as undo steps (Qt's undo stack), its neighbours' edges, and the
// bytes that save it. Knows nothing of windows: the editor window drives it,
// and the tests drive it the same way.
#pragma once

#include "EdgeMatching.h"
#include "HeightBrush.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <memory>
#include <optional>
#include <vector>

class TileEdit : public QObject {
    Q_OBJECT

public:
    // Reads the bitmap as the conversion reads it (any layout it takes, a PNG
    // too) and the edges of the neighbours beside it, placed by the
    // orientation. Throws platform::FileError naming the file and the reason,
    // for the project's own pictures too. A neighbour that cannot be read is
    // left out.
    static std::unique_ptr<TileEdit> open(const QString &path, WorldOrientation orientation = {});
    // As open(), but the neighbours are placed by the world file beside the
    // tile, and its seams measured by the world file's method and multiplier,
    // where one lies there; without one, as open() in the default
    // orientation. Throws platform::FileError for a world file that cannot be
    // read or is malformed too, naming it.
    static std::unique_ptr<TileEdit> openInWorld(const QString &path);

    // The file read last: the one opened, or the one reload() read.
    const QString &path() const { return m_path; }
    // The world file the tile was opened beside; empty when none.
    const QString &worldFilePath() const { return m_worldFilePath; }
    const TPixelKeys &keys() const { return m_keys; }
    // The file is in the classic layout, so that saving can keep every byte
    // but the keys.
    bool isClassicLayout() const { return m_classic; }
    QUndoStack &undoStack() { return m_undo; }
    bool isModified() const { return !m_undo.isClean(); }

    // A stroke: one undo step from press to release; a stroke that changed
    // nothing leaves no step. Undoing or redoing while a stroke is under way
    // would mix the two: the caller ends the stroke first.
    void beginStroke(const BrushSettings &settings, GridPoint point);
    void continueStroke(GridPoint point);
    void endStroke();
    bool isStroking() const { return m_stroke != nullptr; }

    const std::vector<NeighbourEdge> &neighbours() const { return m_neighbours; }
    // The sides whose seam would be flagged with this method and multiplier,
    // or with the world file's where the tile was opened beside one: the seams
    // are those of the world the tiles were made for, whatever the window
    // shows the heights by.
    std::vector<TileSide> flaggedSides(HeightMethod method, int multiplier) const;
    // Matches every flagged edge as one undo step; false when none is flagged.
    bool matchEdges(HeightMethod method, int multiplier);

    // Puts keys in place of the tile's as one undo step named text, for a
    // change worked out elsewhere (the inspector's mend); no step when every
    // key stays.
    void replaceKeys(const TPixelKeys &keys, const QString &text);

    // The file's bytes with the edited keys: the opened classic file with its
    // blue bytes replaced, or a new classic bitmap, grey, key in every channel.
    QByteArray savedBytes() const;
    // After a save of these bytes: the stack's clean point moves here, and
    // they are what the file is now known to hold.
    void markSaved(const QByteArray &written);
    // Whether the file at path still holds what the tile last read from it or
    // saved there; false when it cannot be read. Another program may have
    // changed it since.
    bool fileIsAsKnown(const QString &path) const;
    // Reads the tile from path anew, as open() does: every edit and undo step
    // is dropped. Throws platform::FileError, leaving the tile as it was.
    void reload(const QString &path);

signals:
    // The keys changed (a stroke's step, an undo, a redo, a match): the cells
    // changed, in grid terms.
    void keysChanged(QRect cells);

private:
    class KeysStep;

    // The method and multiplier a world file gives its seams.
    struct SeamSettings {
        HeightMethod method;
        int multiplier;
    };

    TileEdit() = default;
    void readNeighbours();
    // Pushes the change from before to the keys as they are now, within cells,
    // as one undo step; nothing when no key there changed.
    void pushStep(const QString &text, const TPixelKeys &before, QRect cells);

    QString m_path;
    TPixelKeys m_keys {};
    QByteArray m_original; // the classic file's bytes
    bool m_classic = false;
    // The bytes last read from the file or saved there: their SHA-256 and count.
    QByteArray m_knownDigest;
    qint64 m_knownSize = 0;
    WorldOrientation m_orientation;
    std::optional<SeamSettings> m_worldSeams;
    QString m_worldFilePath;
    QUndoStack m_undo;
    std::unique_ptr<BrushStroke> m_stroke;
    std::vector<NeighbourEdge> m_neighbours;
};
