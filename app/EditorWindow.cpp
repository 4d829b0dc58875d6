#include "EditorWindow.h"

#include "ConversionJob.h"
#include "FileError.h"
#include "FileKinds.h"
#include "HeightCanvas.h"
#include "NumberText.h"
#include "Run.h"
#include "RunWriter.h"
#include "ShadedRelief.h"
#include "SysUtils.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <cmath>

namespace {

// The live views follow a stroke at most once a frame.
constexpr std::chrono::milliseconds kLiveViewInterval {16};

const QString kTitle = QStringLiteral("Edit %1[*]");
const QString kNoCellText = QStringLiteral("Drag on the tile to shape it");
const QString kNothingFlaggedText = QStringLiteral("No edge is flagged: nothing to match");
const QString kNotConvertedText = QStringLiteral("Saved, but not converted: a conversion is running");

struct ViewChoice {
    EditorView view;
    const char *text;
};
constexpr std::array<ViewChoice, 2> kViewChoices {{
    {EditorView::ShadedRelief, "Shaded relief"},
    {EditorView::HeightMap, "Height map"},
}};

Qt::Edge pictureEdge(TileSide side)
{
    // The picture has north up.
    switch (side) {
    case TileSide::North:
        return Qt::TopEdge;
    case TileSide::East:
        return Qt::RightEdge;
    case TileSide::South:
        return Qt::BottomEdge;
    case TileSide::West:
        return Qt::LeftEdge;
    }
    Q_UNREACHABLE();
    return Qt::TopEdge;
}

// Picture pixels run from the top-left corner; grid rows count from the
// bottom line, and a cell's centre lies on whole numbers.
GridPoint gridPointOf(QPointF picturePoint)
{
    return {picturePoint.x() + 0.5, kGridRows + 0.5 - picturePoint.y()};
}

QRect picturePartOfCells(const QRect &cells)
{
    return {cells.left() - 1, pictureLineOfRow(cells.bottom()), cells.width(), cells.height()};
}

QPushButton *namedButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}

QSpinBox *namedNumberField(const QString &name, int minimum, int maximum, int value, QWidget *parent)
{
    auto *field = new QSpinBox(parent);
    field->setAccessibleName(name);
    field->setRange(minimum, maximum);
    field->setValue(value);
    return field;
}

// A text of its own for a key the table method leaves at 0.
QString heightText(std::optional<THeightCell> heights)
{
    if (!heights)
        return QStringLiteral("0 (no palette entry)");
    return groupedNumber(heights->Height1, kMinusSign);
}

} // namespace

EditorWindow::EditorWindow(std::unique_ptr<TileEdit> edit, MainWindowLink link, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_edit(std::move(edit))
    , m_link(std::move(link))
    , m_savePath(m_edit->path())
    , m_savesClassic(m_edit->isClassicLayout())
    , m_grid(std::make_unique<THeightGrid>())
{
    setObjectName(QStringLiteral("EditorWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing an editor never ends the program; only the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);
    createControls();
    layOutControls();
    createUndoActions();
    connectEvents();
    updateTitle();
    redraw();
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::createControls()
{
    m_canvas = new HeightCanvas(this);
    m_canvas->setAccessibleName(QStringLiteral("Tile"));

    m_brushes = new QButtonGroup(this);
    m_brushes->setExclusive(true);
    for (const BrushKind kind : kBrushKinds) {
        QPushButton *button = namedButton(brushName(kind), this);
        button->setCheckable(true);
        m_brushes->addButton(button, int(kind));
    }
    m_brushes->button(int(BrushKind::Raise))->setChecked(true);

    m_radius = namedNumberField(QStringLiteral("Radius"), kMinimumBrushRadius, kMaximumBrushRadius, kDefaultBrushRadius,
                                this);
    m_strength = namedNumberField(QStringLiteral("Strength"), kMinimumBrushStrength, kMaximumBrushStrength,
                                  kDefaultBrushStrength, this);
    m_strength->setSuffix(QStringLiteral(" %"));

    m_viewChoice = new QComboBox(this);
    m_viewChoice->setAccessibleName(QStringLiteral("View"));
    for (const ViewChoice &choice : kViewChoices)
        m_viewChoice->addItem(QString::fromLatin1(choice.text), int(choice.view));

    m_matchEdges = namedButton(kMatchEdgesName, this);
    m_save = namedButton(QStringLiteral("Save"), this);
    m_saveAndConvert = namedButton(QStringLiteral("Save and convert"), this);

    m_status = new QLabel(kNoCellText, this);
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void EditorWindow::layOutControls()
{
    auto *tools = new QVBoxLayout;
    for (QAbstractButton *button : m_brushes->buttons())
        tools->addWidget(button);

    auto *numbers = new QFormLayout;
    for (QSpinBox *field : {m_radius, m_strength}) {
        auto *label = new QLabel(field->accessibleName(), this);
        label->setBuddy(field);
        numbers->addRow(label, field);
    }
    auto *viewLabel = new QLabel(m_viewChoice->accessibleName(), this);
    viewLabel->setBuddy(m_viewChoice);
    numbers->addRow(viewLabel, m_viewChoice);
    tools->addLayout(numbers);

    tools->addSpacing(12);
    tools->addWidget(m_matchEdges);
    tools->addStretch();
    tools->addWidget(m_save);
    tools->addWidget(m_saveAndConvert);

    auto *columns = new QHBoxLayout;
    columns->addLayout(tools);
    columns->addWidget(m_canvas, 0, Qt::AlignTop);

    auto *window = new QVBoxLayout(this);
    window->addLayout(columns);
    window->addWidget(m_status);
    window->setSizeConstraint(QLayout::SetFixedSize);
}

void EditorWindow::createUndoActions()
{
    // The window's own actions rather than the stack's: an undo must wait for
    // a stroke in progress to end. A number field with the focus takes
    // Ctrl+Z first, as its own undo.
    auto *undoAction = new QAction(QStringLiteral("Undo"), this);
    undoAction->setShortcuts(QKeySequence::Undo);
    auto *redoAction = new QAction(QStringLiteral("Redo"), this);
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    const QKeySequence shiftedUndo(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    if (!redoKeys.contains(shiftedUndo))
        redoKeys.prepend(shiftedUndo);
    redoAction->setShortcuts(redoKeys);
    for (QAction *action : {undoAction, redoAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    QUndoStack &stack = m_edit->undoStack();
    undoAction->setEnabled(stack.canUndo());
    redoAction->setEnabled(stack.canRedo());
    connect(&stack, &QUndoStack::canUndoChanged, undoAction, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, redoAction, &QAction::setEnabled);
    connect(undoAction, &QAction::triggered, this, &EditorWindow::undo);
    connect(redoAction, &QAction::triggered, this, &EditorWindow::redo);
}

void EditorWindow::connectEvents()
{
    connect(m_canvas, &HeightCanvas::strokePressed, this, &EditorWindow::beginStroke);
    connect(m_canvas, &HeightCanvas::strokeDragged, this, &EditorWindow::continueStroke);
    connect(m_canvas, &HeightCanvas::strokeReleased, this, &EditorWindow::endStroke);
    connect(m_canvas, &HeightCanvas::hovered, this, &EditorWindow::showCell);
    connect(m_canvas, &HeightCanvas::left, this, [this] { m_status->setText(kNoCellText); });

    connect(m_viewChoice, &QComboBox::currentIndexChanged, this,
            [this] { setView(EditorView(m_viewChoice->currentData().toInt())); });
    connect(m_matchEdges, &QPushButton::clicked, this, &EditorWindow::matchEdges);
    connect(m_save, &QPushButton::clicked, this, &EditorWindow::save);
    connect(m_saveAndConvert, &QPushButton::clicked, this, &EditorWindow::saveAndConvert);

    connect(m_edit.get(), &TileEdit::keysChanged, this, &EditorWindow::keysChanged);
    connect(&m_edit->undoStack(), &QUndoStack::cleanChanged, this, &EditorWindow::showModified);

    m_liveViews.setSingleShot(true);
    m_liveViews.setInterval(kLiveViewInterval);
    connect(&m_liveViews, &QTimer::timeout, this, [this] {
        if (m_link.showGrid)
            m_link.showGrid(*m_grid);
    });
}

// The brushes.

BrushSettings EditorWindow::brushSettings() const
{
    return {.kind = BrushKind(m_brushes->checkedId()), .radius = m_radius->value(), .strength = m_strength->value()};
}

void EditorWindow::beginStroke(QPointF picturePoint)
{
    m_edit->beginStroke(brushSettings(), gridPointOf(picturePoint));
}

void EditorWindow::continueStroke(QPointF picturePoint)
{
    if (m_edit->isStroking())
        m_edit->continueStroke(gridPointOf(picturePoint));
}

void EditorWindow::endStroke()
{
    if (m_edit->isStroking())
        m_edit->endStroke();
}

void EditorWindow::undo()
{
    if (!m_edit->isStroking())
        m_edit->undoStack().undo();
}

void EditorWindow::redo()
{
    if (!m_edit->isStroking())
        m_edit->undoStack().redo();
}

void EditorWindow::matchEdges()
{
    if (m_edit->isStroking())
        return;
    if (!m_edit->matchEdges(m_link.method(), m_link.multiplier()))
        m_status->setText(kNothingFlaggedText);
}

void EditorWindow::showCell(QPointF picturePoint)
{
    const int column = int(picturePoint.x()) + 1;
    const int row = kGridRows - int(picturePoint.y());
    if (column < 1 || column > kGridColumns || row < 1 || row > kGridRows)
        return;
    const quint8 key = m_edit->keys()[std::size_t(cellIndex(row, column))];
    // Named as the tile names and the pictures count, from the top: the grid
    // rows the heights are stored by count from the bottom, which a map maker
    // never sees.
    m_status->setText(QStringLiteral("Row %1 from the north, column %2 from the west \u00B7 key %3 \u00B7 Height1 %4")
                          .arg(pictureLineOfRow(row) + 1)
                          .arg(column)
                          .arg(key)
                          .arg(heightText(heightsOfKey(m_link.method(), key, m_link.multiplier()))));
}

QString EditorWindow::statusText() const
{
    return m_status->text();
}

// The pictures.

void EditorWindow::computeGrid()
{
    const CellsByKey cells = cellsByKey(m_link.method(), m_link.multiplier());
    const TPixelKeys &keys = m_edit->keys();
    for (std::size_t cell = 0; cell < keys.size(); ++cell)
        (*m_grid)[cell] = cells[keys[cell]];
}

QImage EditorWindow::viewPicture() const
{
    switch (m_view) {
    case EditorView::ShadedRelief:
        return shadedRelief(*m_grid, m_range).convertToFormat(QImage::Format_RGB32);
    case EditorView::HeightMap:
        return greyHeightView(*m_grid, m_range).convertToFormat(QImage::Format_RGB32);
    }
    Q_UNREACHABLE();
    return {};
}

void EditorWindow::redraw()
{
    computeGrid();
    m_range = heightRangeOf(*m_grid);
    m_canvas->setPicture(viewPicture());
    showEdges();
}

void EditorWindow::redrawCells(QRect cells)
{
    computeGrid();
    const HeightRange range = heightRangeOf(*m_grid);
    if (range.minimum != m_range.minimum || range.maximum != m_range.maximum) {
        // Every colour is drawn over the range: all of it changes.
        m_range = range;
        m_canvas->setPicture(viewPicture());
        showEdges();
        return;
    }
    // A cell's shade depends on its neighbours: the ring around changes too.
    m_canvas->updatePicture(viewPicture(), picturePartOfCells(cells).adjusted(-1, -1, 1, 1));
    Qt::Edges flagged;
    for (const TileSide side : m_edit->flaggedSides(m_link.method(), m_link.multiplier()))
        flagged |= pictureEdge(side);
    m_canvas->setFlaggedEdges(flagged);
}

void EditorWindow::showEdges()
{
    const HeightMethod method = m_link.method();
    const int multiplier = m_link.multiplier();
    const CellsByKey cells = cellsByKey(method, multiplier);
    auto colourOf = [&](quint8 key) {
        const double position = rangePosition(cells[key].Height1, m_range);
        switch (m_view) {
        case EditorView::ShadedRelief:
            return reliefRampColour(position);
        case EditorView::HeightMap: {
            const int grey = int(std::lround(position * 255));
            return qRgb(grey, grey, grey);
        }
        }
        Q_UNREACHABLE();
        return QRgb {};
    };

    for (const TileSide side : kTileSides)
        m_canvas->setEdgeLine(pictureEdge(side), QImage());
    for (const NeighbourEdge &edge : m_edit->neighbours()) {
        const bool across = edge.side == TileSide::North || edge.side == TileSide::South;
        QImage line
            = across ? QImage(kGridColumns, 1, QImage::Format_RGB32) : QImage(1, kGridRows, QImage::Format_RGB32);
        for (int i = 0; i < int(edge.keys.size()); ++i) {
            // East and west lines run south to north; the picture top down.
            const QPoint pixel = across ? QPoint(i, 0) : QPoint(0, kGridRows - 1 - i);
            line.setPixel(pixel, colourOf(edge.keys[std::size_t(i)]));
        }
        m_canvas->setEdgeLine(pictureEdge(edge.side), line);
    }

    Qt::Edges flagged;
    for (const TileSide side : m_edit->flaggedSides(method, multiplier))
        flagged |= pictureEdge(side);
    m_canvas->setFlaggedEdges(flagged);
}

void EditorWindow::setView(EditorView view)
{
    if (view == m_view)
        return;
    m_view = view;
    m_viewChoice->setCurrentIndex(m_viewChoice->findData(int(view)));
    redraw();
}

void EditorWindow::keysChanged(QRect cells)
{
    redrawCells(cells);
    if (!m_liveViews.isActive())
        m_liveViews.start();
}

void EditorWindow::heightSettingsChanged()
{
    redraw();
    if (!m_liveViews.isActive())
        m_liveViews.start();
}

void EditorWindow::showModified()
{
    setWindowModified(m_edit->isModified());
}

void EditorWindow::updateTitle()
{
    setWindowTitle(kTitle.arg(platform::ExtractFileName(m_savePath)));
    showModified();
}

// Saving.

QString EditorWindow::saveTarget() const
{
    if (m_savesClassic)
        return m_savePath;
    // A PNG's bytes under a bitmap's name, or a bitmap's under a PNG's, would
    // mislead whoever reads the name; a PNG keeps its name and the bitmap goes
    // beside it.
    const QString &bitmapSuffix = kBitmapSuffixes.first();
    if (m_savePath.endsWith(bitmapSuffix, Qt::CaseInsensitive))
        return m_savePath;
    const QFileInfo opened(m_savePath);
    return platform::joinPath(opened.path(), opened.completeBaseName() + bitmapSuffix);
}

bool EditorWindow::confirmsLayout(const QString &target)
{
    if (m_savesClassic)
        return true;
    const QString opened = platform::fullPath(m_savePath);
    QString text;
    if (target == m_savePath) {
        text = QStringLiteral("\"%1\" is not in the classic bitmap layout. Save it in the classic layout?").arg(opened);
    } else {
        text = QStringLiteral("\"%1\" stays as it is. Save the edited tile beside it as the classic bitmap \"%2\"?")
                   .arg(opened, platform::fullPath(target));
        if (platform::FileExists(target))
            text += QStringLiteral(" The file of that name is replaced.");
    }
    return m_layoutQuestion(this, text);
}

bool EditorWindow::confirmsOverwrite(const QString &target)
{
    // Only the file the editor read or saved is known; a file beside it that
    // a PNG's save would write is asked about as the layout.
    if (target != m_savePath || m_edit->fileIsAsKnown(target))
        return true;
    const QString text = QStringLiteral("\"%1\" was changed by another program after it was opened or last saved "
                                        "here. Overwrite it with the edited tile, reload it and drop the edits, "
                                        "or cancel?")
                             .arg(platform::fullPath(target));
    switch (m_changedFileQuestion(this, text)) {
    case ChangedFileAnswer::Overwrite:
        return true;
    case ChangedFileAnswer::Reload:
        reload();
        return false;
    case ChangedFileAnswer::Cancel:
        return false;
    }
    return false;
}

void EditorWindow::reload()
{
    try {
        m_edit->reload(m_savePath);
    } catch (const platform::FileError &error) {
        if (m_link.showError)
            m_link.showError(platform::errorDisplayText(error.message()));
        return;
    }
    m_savesClassic = m_edit->isClassicLayout();
    redraw();
    updateTitle();
    if (!m_liveViews.isActive())
        m_liveViews.start();
}

bool EditorWindow::writeFile(const QString &target, const QByteArray &bytes)
{
    // Saved like every output: claimed first, so that a file of another kind
    // at that name is left as it is, then put in place whole or not at all.
    Run run(RunWork::Save, kFileKindRule);
    const Run::InputId input = run.addInput(target);
    try {
        RunWriter(run).writeNow(input, target, FileKind::Bitmap, bytes);
        run.done(input);
        return true;
    } catch (const platform::FileError &error) {
        run.failed(input, error.message());
        if (m_link.showError)
            m_link.showError(platform::errorDisplayText(error.message()));
        return false;
    }
}

bool EditorWindow::save()
{
    if (m_edit->isStroking())
        return false;
    const QString target = saveTarget();
    if (!confirmsOverwrite(target) || !confirmsLayout(target))
        return false;
    const QByteArray bytes = m_edit->savedBytes();
    if (!writeFile(target, bytes))
        return false;
    m_edit->markSaved(bytes);
    m_savesClassic = true;
    if (target != m_savePath) {
        m_savePath = target;
        if (m_link.chooseFile)
            m_link.chooseFile(target);
    }
    updateTitle();
    return true;
}

bool EditorWindow::saveAndConvert()
{
    if (!save())
        return false;
    if (m_link.convert && !m_link.convert(m_savePath))
        m_status->setText(kNotConvertedText);
    return true;
}

bool EditorWindow::askLayout(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, QStringLiteral("Save"), text) == QMessageBox::Yes;
}

QMessageBox::StandardButton EditorWindow::askClose(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, QStringLiteral("Close"), text,
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
}

EditorWindow::ChangedFileAnswer EditorWindow::askChangedFile(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save"), text, QMessageBox::NoButton, parent);
    QPushButton *overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    QPushButton *reload = box.addButton(QStringLiteral("Reload"), QMessageBox::ResetRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == overwrite)
        return ChangedFileAnswer::Overwrite;
    if (box.clickedButton() == reload)
        return ChangedFileAnswer::Reload;
    return ChangedFileAnswer::Cancel;
}

void EditorWindow::closeEvent(QCloseEvent *event)
{
    endStroke();
    if (!m_edit->isModified()) {
        event->accept();
        return;
    }
    const QString text
        = QStringLiteral("\"%1\" has edits that are not saved.").arg(platform::ExtractFileName(m_savePath));
    switch (m_closeQuestion(this, text)) {
    case QMessageBox::Save:
        if (save())
            event->accept();
        else
            event->ignore();
        return;
    case QMessageBox::Discard:
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
}
