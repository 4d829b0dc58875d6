#include "Unit2.h"

#include "ConversionJob.h"
#include "FileError.h"
#include "FileKinds.h"
#include "HeightPictures.h"
#include "LandscapePlot.h"
#include "PictureFile.h"
#include "Run.h"
#include "RunWriter.h"
#include "ShadedRelief.h"
#include "SysUtils.h"
#include "TFilenameEdit.h"
#include "TPaintBox.h"
#include "TerrainView.h"
#include "WorldFolder.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

namespace {

constexpr QPoint kWindowPosition {576, 245};

const QString kPngSuffix = QStringLiteral(".png");
const QString kOpenText = QStringLiteral("Open height file or world\u2026");
const QString kNothingToOpenReason
    = QStringLiteral("It is neither a converted height file (a name ending in %1) nor a folder, or a conversion is "
                     "running")
          .arg(kOutputSuffix);

} // namespace

TLandScape::TLandScape(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LandScape"));
    setWindowTitle(QStringLiteral("LandScape"));
    // A caption without buttons: no system menu, minimise, maximise or close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kLandscapeSize, kLandscapeSize);
    move(kWindowPosition);
    // Closing it must never end the program; only the main window does that.
    setAttribute(Qt::WA_QuitOnClose, false);

    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    PaintBox1 = new TPaintBox(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(0, 0, kLandscapeSize, kLandscapeSize);

    createContextMenu();
}

TLandScape::~TLandScape() = default;

void TLandScape::createContextMenu()
{
    m_menu = new QMenu(this);
    m_views = new QActionGroup(this);
    const std::pair<LandscapeView, QString> views[] = {
        {LandscapeView::PointPlot, QStringLiteral("Point plot")},
        {LandscapeView::ShadedRelief, QStringLiteral("Shaded relief")},
        {LandscapeView::HeightMap, QStringLiteral("Height map")},
        {LandscapeView::View3D, QStringLiteral("3D view")},
    };
    for (const auto &[view, text] : views) {
        QAction *action = m_menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(view == m_view);
        m_views->addAction(action);
        connect(action, &QAction::triggered, this, [this, view = view] { setView(view); });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(kOpenText), &QAction::triggered, this, &TLandScape::openHeightFileOrWorld);
    m_saveAction = m_menu->addAction(QStringLiteral("Save picture as\u2026"));
    m_saveAction->setEnabled(false);
    connect(m_saveAction, &QAction::triggered, this, &TLandScape::savePictureAs);
}

void TLandScape::FormClose()
{
    // Unchecking a checked box runs CheckBox1Click, which hides this window.
    if (m_viewCheckBox)
        m_viewCheckBox->setChecked(false);
}

void TLandScape::closeEvent(QCloseEvent *event)
{
    FormClose();
    // The close action stays the default: hide.
    event->accept();
}

void TLandScape::showGrid(const THeightGrid &grid)
{
    if (!m_grid)
        m_grid = std::make_unique<THeightGrid>();
    *m_grid = grid;
    m_world.reset();
    for (QAction *action : m_views->actions())
        action->setEnabled(true);
    m_saveAction->setEnabled(true);
    drawView();
}

void TLandScape::showWorldFolder(const QString &folder)
{
    const WorldFolderReading world = readWorldFolder(folder);
    if (!world.problems.isEmpty() && m_errorDisplay)
        m_errorDisplay(platform::errorDisplayText(world.problems.join(QStringLiteral("\n\n"))));
    if (world.field)
        showWorld(world.field);
}

void TLandScape::showWorld(std::shared_ptr<const HeightField> world)
{
    m_world = std::move(world);
    // The flat views draw one tile; a world is drawn in 3D only.
    for (QAction *action : m_views->actions())
        action->setEnabled(action == m_views->actions().at(int(LandscapeView::View3D)));
    m_saveAction->setEnabled(true);
    setView(LandscapeView::View3D);
}

void TLandScape::setView(LandscapeView view)
{
    m_view = view;
    m_views->actions().at(int(view))->setChecked(true);
    if (hasHeights())
        drawView();
}

void TLandScape::drawView()
{
    if (m_view == LandscapeView::View3D) {
        drawView3D();
        return;
    }
    if (m_terrainView)
        m_terrainView->hide();
    PaintBox1->show();
    if (!m_grid)
        return;
    QImage &surface = PaintBox1->picture();
    switch (m_view) {
    case LandscapeView::PointPlot:
        m_viewPicture = QImage();
        drawLandscapePlot(*m_grid, surface);
        break;
    case LandscapeView::ShadedRelief:
        m_viewPicture = shadedRelief(*m_grid, heightRangeOf(*m_grid));
        surface = m_viewPicture.scaled(surface.size()).convertToFormat(QImage::Format_RGB32);
        break;
    case LandscapeView::HeightMap:
        m_viewPicture = greyHeightView(*m_grid, heightRangeOf(*m_grid));
        surface = m_viewPicture.scaled(surface.size()).convertToFormat(QImage::Format_RGB32);
        break;
    case LandscapeView::View3D:
        break;
    }
    PaintBox1->update();
}

void TLandScape::drawView3D()
{
    if (!m_terrainView) {
        m_terrainView = new TerrainView(this);
        m_terrainView->setObjectName(QStringLiteral("TerrainView"));
        m_terrainView->setGeometry(PaintBox1->geometry());
    }
    m_viewPicture = QImage();
    m_terrainView->setHeightField(m_world ? m_world : std::make_shared<const HeightField>(tileHeightField(*m_grid)));
    PaintBox1->hide();
    m_terrainView->show();
    m_terrainView->setFocus();
}

QImage TLandScape::viewPicture() const
{
    switch (m_view) {
    case LandscapeView::PointPlot:
        return PaintBox1->currentPicture();
    case LandscapeView::ShadedRelief:
    case LandscapeView::HeightMap:
        return m_viewPicture;
    case LandscapeView::View3D:
        return m_terrainView && m_terrainView->hasTerrain() ? m_terrainView->picture() : QImage();
    }
    return {};
}

void TLandScape::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->exec(event->globalPos());
}

QString TLandScape::runSaveDialog(QWidget *parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save picture as"), QString(),
                                        QStringLiteral("PNG pictures (*.png)"));
}

namespace {

// A file dialog that opens a folder too: "Open" on a folder chosen in the
// list takes the folder rather than going into it; a double click still goes
// into it.
class HeightFileOrFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QString chosen;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.front()).isDir()) {
            chosen = files.front();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !files.isEmpty())
            chosen = files.front();
    }
};

} // namespace

QString TLandScape::runOpenDialog(QWidget *parent)
{
    HeightFileOrFolderDialog dialog(parent, QStringLiteral("Open height file or world"));
    // Qt's own dialog: a platform's cannot be asked to take a folder or a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("Converted height files (*%1)").arg(kOutputSuffix), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen;
}

namespace {

PictureKind pictureKind(LandscapeView view)
{
    switch (view) {
    case LandscapeView::PointPlot:
        return PictureKind::PointPlot;
    case LandscapeView::ShadedRelief:
        return PictureKind::ShadedRelief;
    case LandscapeView::HeightMap:
        return PictureKind::HeightMap;
    case LandscapeView::View3D:
        return PictureKind::View3d;
    }
    return PictureKind::PointPlot;
}

} // namespace

void TLandScape::savePictureAs()
{
    // Taken before the dialog, which may cover the view: what was shown when
    // the user asked.
    const QImage picture = viewPicture();
    if (picture.isNull())
        return;
    QString path = m_saveDialog(this);
    if (path.isEmpty())
        return;
    if (!path.endsWith(kPngSuffix, Qt::CaseInsensitive))
        path += kPngSuffix;
    // Saved like every output: claimed first, so that a file of another kind
    // at the name chosen is left as it is.
    Run run(RunWork::Save, kFileKindRule);
    try {
        const platform::OutputTarget target = run.claim(run.addInput(path), path, FileKind::Png);
        RunWriter::writeNow(path, target, encodePng(picture, pictureKind(m_view)));
    } catch (const platform::FileError &error) {
        if (m_errorDisplay)
            m_errorDisplay(platform::errorDisplayText(error.message()));
    }
}

void TLandScape::setFileDrop(DropFilter accepts, DropHandler take)
{
    m_dropAccepts = std::move(accepts);
    m_dropTake = std::move(take);
    setAcceptDrops(true);
}

namespace {

// Of several files dropped, the first is taken, as the main window does.
std::optional<QString> firstFile(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (platform::FileExists(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

TLandScape::Taken TLandScape::whatIsTaken(const QStringList &paths) const
{
    if (paths.size() == 1 && platform::folderExists(paths.front()))
        return m_folderDropAccepts && m_folderDropAccepts() ? Taken::World : Taken::Nothing;
    const std::optional<QString> file = firstFile(paths);
    return file && m_dropAccepts && m_dropAccepts(*file) ? Taken::HeightFile : Taken::Nothing;
}

void TLandScape::take(const QStringList &paths)
{
    switch (whatIsTaken(paths)) {
    case Taken::Nothing:
        return;
    case Taken::World:
        // Not inside the drop: reading a world takes a while, and a message
        // box there would hold up the file manager the drag came from.
        QMetaObject::invokeMethod(
            this, [this, folder = paths.front()] { showWorldFolder(folder); }, Qt::QueuedConnection);
        return;
    case Taken::HeightFile:
        m_dropTake(*firstFile(paths));
        return;
    }
}

bool TLandScape::acceptsDrop(const QMimeData *mime) const
{
    return whatIsTaken(TFilenameEdit::droppedPaths(mime)) != Taken::Nothing;
}

void TLandScape::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
}

void TLandScape::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TLandScape::dropEvent(QDropEvent *event)
{
    if (!acceptsDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    take(TFilenameEdit::droppedPaths(event->mimeData()));
}

void TLandScape::openHeightFileOrWorld()
{
    const QString path = m_openDialog(this);
    if (path.isEmpty())
        return;
    if (whatIsTaken({path}) == Taken::Nothing) {
        if (m_errorDisplay)
            m_errorDisplay(platform::errorDisplayText(
                platform::fileErrorText(platform::FileError::Operation::Open, path, kNothingToOpenReason)));
        return;
    }
    take({path});
}
