#include "Form.h"

#include "FileError.h"
#include "FileKinds.h"
#include "HeightFileAnalysis.h"
#include "HeightFileReader.h"
#include "MapName.h"
#include "OutputTarget.h"
#include "SysUtils.h"
#include "TFilenameEdit.h"
#include "TPaintBox.h"
#include "TSpinEdit.h"
#include "TileEdit.h"
#include "Unit2.h"

#include "NumberText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>

namespace {

const QString kCaption = QStringLiteral("Tessaline \u2013 geodata converter by the Tessaline team");
const QString kStatusCredit = QStringLiteral("\u00A9 TSL");
// "Convert >>" with nothing in the file field: no job, but the user clicked.
const QString kNoBitmapText = QStringLiteral("Nothing converted: choose a geodata bitmap first");
const QString kNothingToEditText = QStringLiteral("Nothing to edit: choose a geodata bitmap first");
const QString kEditText = QStringLiteral("Edit\u2026");
const QString kHeightFileReason = QStringLiteral("it is a converted height file, which is shown rather than converted");
const QString kHeightFileText = QStringLiteral("Not converted: \"%1\" is a height file, to be shown");
const QString kShowHeightFileHint
    = QStringLiteral("To show a converted height file, drop it on this window or the preview window, or choose "
                     "\"Open height file or world\u2026\" on the preview window's menu (a right click on it).");

// A batch's notes listed one by one in the status panel's tooltip; beyond
// them, a count.
constexpr qsizetype kListedNotes = 20;

constexpr QSize kClientSize {398, 137};
constexpr QPoint kWindowPosition {441, 367};
constexpr int kStatusPanelWidth = 350;
constexpr int kStatusPanelGap = 2;
constexpr int kStatusPanelTopGap = 2;

// "MS Sans Serif", 8 points. Where it is missing, the nearest faces of the same
// narrow metrics come first; the common default sans face is too wide for the
// form's fixed control sizes.
QFont formFont()
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                    QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

// Labels size themselves to their text: where the fallback font runs wider
// than the one the form was laid out for, the label grows rather than cutting
// its text.
void placeLabel(QLabel *label, const QRect &geometry)
{
    label->setGeometry(QRect(geometry.topLeft(), geometry.size().expandedTo(label->sizeHint())));
}

QString notesText(const QStringList &notes)
{
    QStringList lines;
    for (qsizetype i = 0; i < notes.size() && i < kListedNotes; ++i)
        lines << platform::errorDisplayText(notes[i]);
    if (notes.size() > kListedNotes)
        lines << QStringLiteral("\u2026and %1 more.").arg(notes.size() - kListedNotes);
    return lines.join(u'\n');
}

} // namespace

// Construction: the form as it stands at start, then its wiring.

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , m_errorDisplay([this](const QString &text) { showDefaultError(this, text); })
    , m_refreshClock([this] { paintPendingAreas(); }, [] { QCoreApplication::processEvents(); })
{
    setUpWindow();
    createControls();
    placeControls();
    setStartState();
    setTabOrder();
    connectEvents();
}

TForm1::~TForm1() = default;

void TForm1::setUpWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    // A fixed-size window with a caption and a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    move(kWindowPosition);

    setFont(formFont());

    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);
    setAcceptDrops(true);
}

void TForm1::createControls()
{
    // The frame first, so that the controls it encloses lie above it.
    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);

    FilenameEdit1 = new TFilenameEdit(this);
    Label1 = new QLabel(QStringLiteral("Geo BMP file:"), this);
    Button1 = new QPushButton(QStringLiteral("Convert >>"), this);
    StatusBar1 = new QStatusBar(this);
    RadioButton1 = new QRadioButton(QStringLiteral("Used C++ Array"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Morlen alg"), this);
    SpinEdit1 = new TSpinEdit(this);
    Label2 = new QLabel(QStringLiteral("Multiplier:"), this);
    Edit1 = new QLineEdit(this);
    Label3 = new QLabel(QStringLiteral("Map Name:"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("View LandScape"), this);
    m_editButton = new QPushButton(kEditText, this);
    m_editButton->setAccessibleName(kEditText);
    m_editButton->setObjectName(QStringLiteral("EditButton"));

    // The two options form one group wherever they stand.
    auto *options = new QButtonGroup(this);
    options->addButton(RadioButton1);
    options->addButton(RadioButton2);

    // The panels are placed by hand and fixed in size, so that a new status text
    // repaints its panel only and never lays out the bar again.
    m_statusPanel = new QLabel(StatusBar1);
    m_creditPanel = new QLabel(kStatusCredit, StatusBar1);
    for (QLabel *panel : {m_statusPanel, m_creditPanel}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
    }
    m_creditPanel->setAlignment(Qt::AlignCenter);
    StatusBar1->setSizeGripEnabled(false);

    const std::pair<QWidget *, const char *> names[] = {
        {FilenameEdit1, "FilenameEdit1"},
        {Label1, "Label1"},
        {Button1, "Button1"},
        {StatusBar1, "StatusBar1"},
        {RadioButton1, "RadioButton1"},
        {RadioButton2, "RadioButton2"},
        {Bevel1, "Bevel1"},
        {SpinEdit1, "SpinEdit1"},
        {Label2, "Label2"},
        {Edit1, "Edit1"},
        {Label3, "Label3"},
        {CheckBox1, "CheckBox1"},
    };
    for (const auto &[control, name] : names)
        control->setObjectName(QLatin1StringView(name));
}

void TForm1::placeControls()
{
    placeLabel(Label1, {3, 3, 65, 13});
    FilenameEdit1->setGeometry(8, 16, 169, 21);
    placeLabel(Label3, {179, 2, 55, 13});
    Edit1->setGeometry(184, 16, 82, 21);
    Button1->setGeometry(278, 17, 72, 21);
    // In the free space at the end of the file field's row.
    m_editButton->setGeometry(353, 17, 40, 21);
    RadioButton1->setGeometry(8, 40, 101, 17);
    Bevel1->setGeometry(112, 40, 121, 73);
    RadioButton2->setGeometry(128, 41, 88, 17);
    placeLabel(Label2, {120, 64, 44, 13});
    SpinEdit1->setGeometry(125, 82, 97, 22);
    CheckBox1->setGeometry(279, 45, 106, 17);
    StatusBar1->setGeometry(0, 118, 398, 19);
    placeStatusPanels();
}

void TForm1::placeStatusPanels()
{
    // Panel 0 holds the status text; the last panel runs to the bar's right edge.
    const QRect bar = StatusBar1->rect().adjusted(0, kStatusPanelTopGap, 0, 0);
    m_statusPanel->setGeometry(bar.left(), bar.top(), kStatusPanelWidth, bar.height());
    m_creditPanel->setGeometry(QRect(QPoint(kStatusPanelWidth + kStatusPanelGap, bar.top()), bar.bottomRight()));
    m_statusPanel->setFixedSize(m_statusPanel->size());
    m_creditPanel->setFixedSize(m_creditPanel->size());
}

void TForm1::setStartState()
{
    FilenameEdit1->setFilter(QStringLiteral("Geo BMP files (%1)").arg(bitmapNamePatterns().join(u' ')));
    FilenameEdit1->setDialogTitle(QStringLiteral("Browse"));
    methodButton(kStartHeightMethod)->setChecked(true);
    for (const HeightMethod method : kHeightMethods)
        methodButton(method)->setToolTip(heightMethodRule(method, kMinusSign));
    SpinEdit1->setRange(kMultiplierMinimum, kMultiplierMaximum);
    SpinEdit1->setSingleStep(1);
    SpinEdit1->setValue(kMultiplierStart);
    m_mapName = Edit1->text();
}

QRadioButton *TForm1::methodButton(HeightMethod method) const
{
    switch (method) {
    case HeightMethod::Table:
        return RadioButton1;
    case HeightMethod::Linear:
        return RadioButton2;
    }
    Q_UNREACHABLE();
    return nullptr;
}

void TForm1::setTabOrder()
{
    QWidget::setTabOrder(FilenameEdit1, Button1);
    QWidget::setTabOrder(Button1, RadioButton1);
    QWidget::setTabOrder(RadioButton1, RadioButton2);
    QWidget::setTabOrder(RadioButton2, SpinEdit1);
    QWidget::setTabOrder(SpinEdit1, Edit1);
    QWidget::setTabOrder(Edit1, CheckBox1);
    // Last, so that the form's own order stays as it was.
    QWidget::setTabOrder(CheckBox1, m_editButton);
}

void TForm1::connectEvents()
{
    connect(FilenameEdit1, &QLineEdit::textChanged, this, &TForm1::FilenameEdit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_editButton, &QPushButton::clicked, this, &TForm1::editFileInField);
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &text) { m_mapName = text; });
    connect(FilenameEdit1, &TFilenameEdit::filesChosen, this, &TForm1::convertFiles);
    m_job.setOutputCommitter(&m_committer);
    m_job.attachGridReadyStep([this](const THeightGrid &) {
        // The last progress text of the job is shown too, however short its life.
        m_refreshClock.paintUnpaintedText();
        GenerateLS();
    });

    // A file dropped on another edit box belongs to the file-name field, so those
    // boxes pass file drags on to the window; the field itself passes on only
    // converted height files, which the window shows rather than converts.
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->installEventFilter(this);
}

void TForm1::attachLandScape(TLandScape *landScape)
{
    m_landScape = landScape;
    landScape->setViewCheckBox(CheckBox1);
    // toggled fires for clicks and for changes from code alike: unchecking the
    // box from code (the preview's close) must hide the window too.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click, Qt::UniqueConnection);
    landScape->setErrorDisplay([this](const QString &text) { m_errorDisplay(text); });
    landScape->setFileDrop([this](const QString &path) { return acceptsHeightFile(path); },
                           [this](const QString &path) { showHeightFileLater(path); });
    landScape->setFolderDrop([this] { return !isJobRunning(); });
}

bool TForm1::isHeightFileName(const QString &path)
{
    return path.endsWith(kOutputSuffix);
}

bool TForm1::acceptsHeightFile(const QString &path) const
{
    // Not while a job runs: its plot would replace the file's at once.
    return m_landScape && !isJobRunning() && isHeightFileName(path);
}

void TForm1::showHeightFileLater(const QString &path)
{
    // Not inside the drop itself: a message box there would hold up the file
    // manager the drag came from.
    QMetaObject::invokeMethod(
        this, [this, path] { showHeightFile(path); }, Qt::QueuedConnection);
}

void TForm1::showHeightFile(const QString &path)
{
    auto reading = std::make_unique<HeightFileReading>();
    try {
        std::make_unique<HeightFileReader>()->read(path, *reading);
    } catch (const platform::FileError &error) {
        m_errorDisplay(platform::errorDisplayText(error.message()));
        return;
    }
    if (!reading->isWellFormed()) {
        m_errorDisplay(
            platform::errorDisplayText(QStringLiteral("\"%1\" is not a well-formed converted height file:\n%2")
                                           .arg(platform::fullPath(path), reading->problems.join(u'\n'))));
        return;
    }
    m_landScape->showGrid(reading->grid);
    // The box shows the window, as a click on it would.
    CheckBox1->setChecked(true);
    const HeightSummary summary = summarizeHeights(reading->grid, reading->cellCount);
    setStatusText(oneLineSummary(platform::ExtractFileName(path), summary, kMinusSign));
    // The last conversion's notes do not describe this file.
    m_notes.clear();
    showNotes();
}

// The handlers of the user's actions and the work routines.

void TForm1::Button1Click()
{
    m_notes.clear();
    Run run(RunWork::Convert, kFileKindRule);
    const Run::InputId input = run.addSources({fileNameValue()});
    if (isHeightFileName(run.inputName(input))) {
        // A height file is shown, not converted: no failure, only the wrong
        // road to it, so the window says which road leads there.
        run.skipped(input, kHeightFileReason);
        setStatusText(kHeightFileText.arg(platform::ExtractFileName(run.inputName(input))));
        m_notes << kShowHeightFileHint;
        showNotes();
        return;
    }
    convertInRun(run, input);
    switch (run.outcome(input)) {
    case InputOutcome::Pending:
    case InputOutcome::Done:
        break;
    case InputOutcome::Skipped:
        showJobError(skippedText(run.inputName(input), m_job.skipReason()));
        break;
    case InputOutcome::Failed:
        if (run.inputName(input).isEmpty())
            reportMissingInput();
        else
            showJobError(run.report().failures.constFirst());
        break;
    }
    showNotes();
}

// One job as one input of a run, its outcome recorded there; its notes are
// gathered for the window to show.
void TForm1::convertInRun(Run &run, Run::InputId input)
{
    m_committer.setInput(run, input);
    try {
        switch (m_job.Button1Click()) {
        case JobOutcome::NoSuchFile:
            run.failed(input,
                       platform::fileErrorText(platform::FileError::Operation::Open, run.inputName(input),
                                               platform::missingFileReason(run.inputName(input))));
            return;
        case JobOutcome::Skipped:
            run.skipped(input, m_job.skipReason());
            return;
        case JobOutcome::Converted:
            run.done(input);
            m_notes << m_job.notes();
            return;
        }
    } catch (const platform::FileError &error) {
        run.failed(input, error.message());
    }
}

void TForm1::showNotes()
{
    // "Done" stays the status text, and a box per tile would stop a batch or
    // ask for a click each time. So the notes are the status panel's tooltip,
    // which pops up once by itself, takes no focus and comes back on hovering.
    const QString text = notesText(m_notes);
    m_statusPanel->setToolTip(text);
    if (!text.isEmpty() && m_statusPanel->isVisible())
        QToolTip::showText(m_statusPanel->mapToGlobal(m_statusPanel->rect().center()), text, m_statusPanel);
}

void TForm1::reportMissingInput()
{
    // The job returns silently on a name that is no file; a user who clicked
    // "Convert >>" must still learn that nothing was written. An empty field
    // is no error, only a step left out.
    const QString path = fileNameValue();
    if (path.isEmpty()) {
        setStatusText(kNoBitmapText);
        return;
    }
    showJobError(
        platform::fileErrorText(platform::FileError::Operation::Open, path, platform::missingFileReason(path)));
}

void TForm1::showJobError(const QString &message)
{
    // Neither "Done" of an earlier job nor a progress text of this one may
    // stay: either would make the failed job look finished.
    setStatusText({});
    // The one place file errors end: the application's default error display.
    m_errorDisplay(platform::errorDisplayText(message));
}

void TForm1::convertFiles(const QStringList &paths)
{
    if (isJobRunning())
        return;
    // Disabled at once, so that nothing else starts before the batch does. The
    // batch runs outside the drop: a file manager waits for its drop to end.
    FilenameEdit1->setEnabled(false);
    Button1->setEnabled(false);
    QTimer::singleShot(0, this, [this, paths] {
        m_notes.clear();
        m_batch.run(paths);
        showNotes();
    });
}

void TForm1::editFileInField()
{
    const QString path = fileNameValue();
    if (path.isEmpty()) {
        setStatusText(kNothingToEditText);
        return;
    }
    openEditor(path);
}

EditorWindow *TForm1::openEditor(const QString &path)
{
    const QString opened = platform::fullPath(path);
    // By the file, not the name: two editors of one file through a link or
    // another spelling would each save over the other's edits.
    if (const std::optional<platform::FileIdentity> file = platform::fileIdentity(opened)) {
        for (const QPointer<EditorWindow> &editor : m_editors) {
            // A closed editor waits to be deleted; it is open no more.
            if (editor && editor->isVisible() && platform::fileIdentity(editor->savePath()) == file) {
                editor->show();
                editor->raise();
                editor->activateWindow();
                return editor;
            }
        }
    }
    std::unique_ptr<TileEdit> edit;
    try {
        if (!platform::FileExists(opened))
            throw platform::FileError(platform::FileError::Operation::Open, opened,
                                      platform::missingFileReason(opened));
        edit = TileEdit::openInWorld(opened);
    } catch (const platform::FileError &error) {
        m_errorDisplay(platform::errorDisplayText(error.message()));
        return nullptr;
    }
    auto *editor = new EditorWindow(std::move(edit), editorLink(), this);
    // Height1, the pictures and the seams follow the window's method and
    // multiplier as they change.
    connect(SpinEdit1, &TSpinEdit::valueChanged, editor, &EditorWindow::heightSettingsChanged);
    connect(RadioButton1, &QRadioButton::toggled, editor, &EditorWindow::heightSettingsChanged);
    std::erase_if(m_editors, [](const QPointer<EditorWindow> &old) { return old.isNull(); });
    m_editors.emplace_back(editor);
    editor->show();
    return editor;
}

HeightMethod TForm1::selectedMethod() const
{
    return isTableMethodSelected() ? HeightMethod::Table : HeightMethod::Linear;
}

EditorWindow::MainWindowLink TForm1::editorLink()
{
    return {
        .method = [this] { return selectedMethod(); },
        .multiplier = [this] { return multiplierValue(); },
        .showGrid =
            [this](const THeightGrid &grid) {
                // A job's own plot is not to be replaced while it runs.
                if (m_landScape && !isJobRunning())
                    m_landScape->showGrid(grid);
            },
        .chooseFile = [this](const QString &path) { FilenameEdit1->setFileName(path); },
        .convert = [this](const QString &path) { return convertEditedFile(path); },
        .showError = [this](const QString &text) { m_errorDisplay(text); },
    };
}

bool TForm1::convertEditedFile(const QString &path)
{
    if (isJobRunning())
        return false;
    // The same road as a click on "Convert >>" with the file in the field.
    FilenameEdit1->setFileName(path);
    Button1Click();
    return true;
}

bool TForm1::closeEditors()
{
    for (const QPointer<EditorWindow> &editor : m_editors) {
        if (editor && !editor->close())
            return false;
    }
    return true;
}

BatchRun::Window TForm1::batchWindow()
{
    return {
        .chooseFile = [this](const QString &path) { FilenameEdit1->setFileName(path); },
        .convert = [this](Run &run, Run::InputId input) { convertInRun(run, input); },
        .setControlsEnabled =
            [this](bool enabled) {
                FilenameEdit1->setEnabled(enabled);
                Button1->setEnabled(enabled);
            },
        .setStatusText = [this](const QString &text) { setStatusText(text); },
        .showFailures = [this](const QString &text) { m_errorDisplay(text); },
    };
}

void TForm1::FilenameEdit1Change()
{
    Edit1->setText(mapNameForFileName(FilenameEdit1->FileName()));
}

void TForm1::C_Alg()
{
    m_job.C_Alg();
}

void TForm1::Morlen_Alg()
{
    m_job.Morlen_Alg();
}

void TForm1::GenerateLS()
{
    if (!m_landScape)
        return;
    TPaintBox *const box = m_landScape->PaintBox1;
    m_landScape->showGrid(m_job.grid());
    // A visible window shows the plot at once, before the file is written.
    if (m_landScape->isVisible())
        box->repaint();
}

void TForm1::CheckBox1Click()
{
    if (!m_landScape)
        return;
    if (m_landScape->isVisible())
        m_landScape->hide();
    else
        m_landScape->show();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // An editor with unsaved edits asks first; its Cancel keeps both windows.
    if (!closeEditors()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        m_batch.requestStop();
        emit closed();
    }
}

bool TForm1::acceptsFileDrop(const QMimeData *mime) const
{
    if (!FilenameEdit1->isEnabled())
        return false;
    if (isBatchDrop(mime))
        return true;
    const std::optional<QString> file = TFilenameEdit::droppedFile(mime);
    if (!file)
        return false;
    return !isHeightFileName(*file) || acceptsHeightFile(*file);
}

// Several files, or a folder: work for a batch rather than a name for the field.
bool TForm1::isBatchDrop(const QMimeData *mime)
{
    const QStringList paths = TFilenameEdit::droppedPaths(mime);
    return !paths.isEmpty() && !TFilenameEdit::isSingleFile(paths);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsFileDrop(event->mimeData()))
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsFileDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm1::dropEvent(QDropEvent *event)
{
    if (!acceptsFileDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    if (isBatchDrop(event->mimeData())) {
        convertFiles(TFilenameEdit::droppedPaths(event->mimeData()));
        return;
    }
    const QString file = *TFilenameEdit::droppedFile(event->mimeData());
    if (isHeightFileName(file)) {
        showHeightFileLater(file);
        return;
    }
    FilenameEdit1->setFileName(file);
    if (isEditDrop(event)) {
        // Not inside the drop: an error box there would hold up the file
        // manager the drag came from.
        QMetaObject::invokeMethod(
            this, [this, file] { openEditor(file); }, Qt::QueuedConnection);
    }
}

// A bitmap dropped with Ctrl held opens in the editor as well.
bool TForm1::isEditDrop(const QDropEvent *event)
{
    return event->modifiers().testFlag(Qt::ControlModifier) && !isBatchDrop(event->mimeData());
}

// The other edit boxes pass on every file drag; the file-name field passes on
// only a converted height file, which the window shows rather than converts,
// and a bitmap dropped with Ctrl held, which the window opens in the editor.
bool TForm1::passesDropToWindow(const QObject *watched, const QDropEvent *event) const
{
    const QMimeData *mime = event->mimeData();
    if (watched != FilenameEdit1)
        return !TFilenameEdit::droppedPaths(mime).isEmpty();
    const std::optional<QString> file = TFilenameEdit::droppedFile(mime);
    if (!file || isBatchDrop(mime))
        return false;
    return isHeightFileName(*file) || isEditDrop(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (passesDropToWindow(watched, static_cast<QDropEvent *>(event))) {
            // Ignored here, the drag travels on to the window.
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// What start-up and the tests read of the window.

bool TForm1::isJobRunning() const
{
    return !FilenameEdit1->isEnabledTo(this);
}

QString TForm1::statusText() const
{
    return m_statusPanel->text();
}

QLabel *TForm1::statusPanel(int index) const
{
    return index == 0 ? m_statusPanel : m_creditPanel;
}

void TForm1::showDefaultError(QWidget *parent, const QString &text)
{
    // The title is the executable's name, as with every error box of the program.
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}

// The main-window operations. The job reads the controls through these at its
// fixed moments; values read per cell come from copies the controls keep current.

QString TForm1::fileNameValue() const
{
    return FilenameEdit1->FileName();
}

QString TForm1::mapNameText() const
{
    return m_mapName;
}

bool TForm1::isTableMethodSelected() const
{
    return methodButton(HeightMethod::Table)->isChecked();
}

bool TForm1::isLinearMethodSelected() const
{
    return methodButton(HeightMethod::Linear)->isChecked();
}

int TForm1::multiplierValue() const
{
    return SpinEdit1->value();
}

void TForm1::setStatusText(const QString &text)
{
    // The job hands over the same text before most cells.
    if (text.isSharedWith(m_statusText))
        return;
    m_statusText = text;
    m_statusPanel->setText(text);
    m_refreshClock.noteTextChanged();
}

void TForm1::setFileNameEnabled(bool enabled)
{
    // A batch keeps the two controls disabled from its first job to its last.
    FilenameEdit1->setEnabled(enabled && !m_batch.isRunning());
    // A job starts: its first progress text is always shown.
    if (!enabled)
        m_refreshClock.startJob();
}

void TForm1::setConvertEnabled(bool enabled)
{
    Button1->setEnabled(enabled && !m_batch.isRunning());
}

void TForm1::updateWindow()
{
    m_refreshClock.paintIfDue();
}

void TForm1::processPendingEvents()
{
    m_refreshClock.pumpEventsIfDue();
}

void TForm1::paintPendingAreas()
{
    // Paints what is invalid now and invalidates nothing, so a job's progress
    // costs only the status panel it changed.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}
