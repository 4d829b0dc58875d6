// The preview window LandScape: 512 × 512 of paint box, without
// caption buttons, hidden until "View LandScape" shows it. The paint box keeps the
// last plot, so the window shows it whenever it is shown, not only when it was
// visible during the job. A close request from anywhere but the check box unchecks the
// box, which hides the window, so box and window never disagree.
//
// Its context menu chooses how the heights are drawn (the point plot, a shaded
// relief, a grey height map or the 3D view, kept for every later job) and saves
// the picture. The window keeps the last grid it was given, so a change of view
// redraws it. Converted height files dropped on it go to the handler the main
// window sets; a folder of them dropped on it is shown as one world in the 3D
// view, which the flat views cannot draw until the next tile comes. "Open
// height file or world…" takes what its dialog gives by the same rule as a drop.
//
// The 3D view is made the first time it is chosen: only then does the window
// load OpenGL.
#pragma once

#include "Buffers.h"

#include <QCheckBox>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QActionGroup;
class QMenu;
class QMimeData;
class TPaintBox;
class TerrainView;
struct HeightField;

enum class LandscapeView { PointPlot, ShadedRelief, HeightMap, View3D };

class TLandScape : public QWidget {
    Q_OBJECT

public:
    // Returns the chosen path, or an empty text when the user cancels.
    using SaveDialog = std::function<QString(QWidget *parent)>;
    // Returns the chosen height file or folder, or an empty text when the user cancels.
    using OpenDialog = std::function<QString(QWidget *parent)>;
    using ErrorDisplay = std::function<void(const QString &text)>;
    using DropFilter = std::function<bool(const QString &path)>;
    using DropHandler = std::function<void(const QString &path)>;
    using FolderDropFilter = std::function<bool()>;

    explicit TLandScape(QWidget *parent = nullptr);
    ~TLandScape() override;

    TPaintBox *PaintBox1 = nullptr;

    // The main window's "View LandScape", which FormClose unchecks.
    void setViewCheckBox(QCheckBox *box) { m_viewCheckBox = box; }

    void FormClose();

    // Draws the grid in the chosen view and keeps it for a later change of view.
    void showGrid(const THeightGrid &grid);
    // Shows the tiles of a folder as one world in the 3D view, placed by the
    // world file beside them where there is one; files that cannot be drawn
    // are reported, and the world is drawn from the rest. A world file that
    // cannot be read is reported, and nothing is drawn.
    void showWorldFolder(const QString &folder);
    LandscapeView view() const { return m_view; }
    void setView(LandscapeView view);
    // The current view's picture at its own size: the 512 × 512 plot or 3D
    // view, or the 256 × 256 relief or height map the window shows doubled.
    // Null before any grid.
    QImage viewPicture() const;
    // Null until the 3D view is first chosen.
    TerrainView *terrainView() const { return m_terrainView; }

    QMenu *contextMenu() const { return m_menu; }
    // "Save picture as…": asks for a PNG file name and writes the picture there.
    void savePictureAs();
    void setSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    // "Open height file or world…": asks for a converted height file or a
    // folder of them and shows it as dropping it would.
    void openHeightFileOrWorld();
    void setOpenDialog(OpenDialog dialog) { m_openDialog = std::move(dialog); }
    void setErrorDisplay(ErrorDisplay display) { m_errorDisplay = std::move(display); }
    // Takes a dropped file when it returns true for its path; asked on the drag
    // too, so that files it would refuse are not offered.
    void setFileDrop(DropFilter accepts, DropHandler take);
    // Takes a dropped folder as a world when it returns true.
    void setFolderDrop(FolderDropFilter accepts) { m_folderDropAccepts = std::move(accepts); }

    static QString runSaveDialog(QWidget *parent);
    static QString runOpenDialog(QWidget *parent);

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createContextMenu();
    void drawView();
    void drawView3D();
    void showWorld(std::shared_ptr<const HeightField> world);
    bool hasHeights() const { return m_grid || m_world; }
    enum class Taken { Nothing, World, HeightFile };
    // The one rule for what a drop or the open dialog brings: a single folder
    // is a world, a file is a height file when the main window takes it.
    Taken whatIsTaken(const QStringList &paths) const;
    void take(const QStringList &paths);
    bool acceptsDrop(const QMimeData *mime) const;

    QPointer<QCheckBox> m_viewCheckBox;
    LandscapeView m_view = LandscapeView::PointPlot;
    std::unique_ptr<THeightGrid> m_grid;
    std::shared_ptr<const HeightField> m_world; // shown instead of the grid until the next one
    TerrainView *m_terrainView = nullptr;
    QImage m_viewPicture; // the relief or height map; the plot lives in the paint box
    QMenu *m_menu = nullptr;
    QActionGroup *m_views = nullptr;
    QAction *m_saveAction = nullptr;
    SaveDialog m_saveDialog = &TLandScape::runSaveDialog;
    OpenDialog m_openDialog = &TLandScape::runOpenDialog;
    ErrorDisplay m_errorDisplay;
    DropFilter m_dropAccepts;
    DropHandler m_dropTake;
    FolderDropFilter m_folderDropAccepts;
};
