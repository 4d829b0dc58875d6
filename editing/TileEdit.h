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

    const QString &path() const { return m_path; }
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
    // The sides whose seam would be flagged with this method and multiplier.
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
    // After a save: the stack's clean point moves here.
    void markSaved();

signals:
    // The keys changed (a stroke's step, an undo, a redo, a match): the cells
    // changed, in grid terms.
    void keysChanged(QRect cells);

private:
    class KeysStep;

    TileEdit() = default;
    void readNeighbours(WorldOrientation orientation);
    // Pushes the change from before to the keys as they are now, within cells,
    // as one undo step; nothing when no key there changed.
    void pushStep(const QString &text, const TPixelKeys &before, QRect cells);

    QString m_path;
    TPixelKeys m_keys {};
    QByteArray m_original; // the classic file's bytes
    bool m_classic = false;
    QUndoStack m_undo;
    std::unique_ptr<BrushStroke> m_stroke;
    std::vector<NeighbourEdge> m_neighbours;
};
