#include "Unit2.h"

#include "AtomicFile.h"
#include "HeightPictures.h"
#include "LandscapePlot.h"
#include "PictureFile.h"
#include "Run.h"
#include "ShadedRelief.h"
#include "SysUtils.h"
#include "TFilenameEdit.h"
#include "TPaintBox.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>

namespace {

constexpr QPoint kWindowPosition {576, 245};

const QString kPngSuffix = QStringLiteral(".png");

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
    };
    for (const auto &[view, text] : views) {
        QAction *action = m_menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(view == m_view);
        m_views->addAction(action);
        connect(action, &QAction::triggered, this, [this, view = view] { setView(view); });
    }
    m_menu->addSeparator();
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
    m_saveAction->setEnabled(true);
    drawView();
}

void TLandScape::setView(LandscapeView view)
{
    m_view = view;
    m_views->actions().at(int(view))->setChecked(true);
    if (m_grid)
        drawView();
}

void TLandScape::drawView()
{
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
    }
    PaintBox1->update();
}

const QImage &TLandScape::viewPicture() const
{
    return m_view == LandscapeView::PointPlot ? PaintBox1->currentPicture() : m_viewPicture;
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

PictureKind pictureKind(LandscapeView view)
{
    switch (view) {
    case LandscapeView::PointPlot:
        return PictureKind::PointPlot;
    case LandscapeView::ShadedRelief:
        return PictureKind::ShadedRelief;
    case LandscapeView::HeightMap:
        return PictureKind::HeightMap;
    }
    return PictureKind::PointPlot;
}

} // namespace

void TLandScape::savePictureAs()
{
    if (viewPicture().isNull())
        return;
    QString path = m_saveDialog(this);
    if (path.isEmpty())
        return;
    if (!path.endsWith(kPngSuffix, Qt::CaseInsensitive))
        path += kPngSuffix;
    // Saved like every output: claimed first, so that a file of another kind
    // at the name chosen is left as it is.
    Run run(RunWork::Save);
    try {
        const platform::OutputTarget target = run.claim(run.addInput(path), path, FileKind::Png);
        const QByteArray png = encodePng(viewPicture(), pictureKind(m_view));
        platform::AtomicFile file = platform::AtomicFile::create(path, target);
        file.write(png.constData(), png.size());
        file.commit();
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

bool TLandScape::acceptsDrop(const QMimeData *mime) const
{
    const std::optional<QString> file = TFilenameEdit::droppedFile(mime);
    return file && m_dropAccepts && m_dropAccepts(*file);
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
    m_dropTake(*TFilenameEdit::droppedFile(event->mimeData()));
}
