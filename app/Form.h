// The main window Form1: every control the user works with, each at its fixed
// place in the form, and the main-window operations the conversion job uses.
// "Convert >>" runs the job inside the click; file errors end at the window's
// error display, the application's default one unless replaced. The job's notes,
// which are no failures, become the status panel's tooltip beside "Done".
//
// The job reports progress before each of 65,536 cells. Setting the status text
// is cheap and happens every time; painting and running pending events follow
// the RefreshClock, which keeps the window live without making the job wait for
// the screen. The window does not compute, read or write anything itself.
#pragma once

#include "BatchRun.h"
#include "ConversionJob.h"
#include "EditorWindow.h"
#include "JobSettings.h"
#include "MainWindowOperations.h"
#include "RefreshClock.h"
#include "RunCommitter.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QRadioButton;
class QStatusBar;
class TFilenameEdit;
class TLandScape;
class TSpinEdit;

class TForm1 : public QWidget, private MainWindowOperations {
    Q_OBJECT

public:
    // Shows an error's text, already in its display form (full-stop rule).
    using ErrorDisplay = std::function<void(const QString &text)>;

    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The controls, in the form's declared order.
    TFilenameEdit *FilenameEdit1 = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Button1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QFrame *Bevel1 = nullptr;
    TSpinEdit *SpinEdit1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

    void Button1Click();
    void FilenameEdit1Change();
    void C_Alg();
    void Morlen_Alg();
    void GenerateLS();
    void CheckBox1Click();

    // Start-up's attaching: GenerateLS draws into the window's paint
    // box, CheckBox1 toggles the window and the window's close unchecks the box.
    void attachLandScape(TLandScape *landScape);

    // Converts several bitmaps, or those of folders, in turn: a batch, started
    // once control is back in the event loop.
    void convertFiles(const QStringList &paths);
    // Opens the height editor for a bitmap ("Edit…" for the file field's, or a
    // bitmap dropped with Ctrl held); an editor already open for that file is
    // raised instead. Errors reach the error display; nothing is returned then.
    EditorWindow *openEditor(const QString &path);
    void editFileInField();
    // Shows a converted height file in the preview window, as a drop on either
    // window does: the window is shown and the status bar sums the file up. A
    // damaged file gets the error display with its problems.
    void showHeightFile(const QString &path);

    void setErrorDisplay(ErrorDisplay display) { m_errorDisplay = std::move(display); }
    static void showDefaultError(QWidget *parent, const QString &text);

    // The text of status panel 0.
    QString statusText() const;
    QLabel *statusPanel(int index) const;
    // A job disables the file-name field for exactly as long as it runs.
    bool isJobRunning() const;

    // How often a running job paints and runs pending events; tests shorten it.
    void setRefreshInterval(std::chrono::milliseconds interval) { m_refreshClock.setInterval(interval); }

signals:
    // The window was closed; start-up ends the program once control is back in
    // its event loop, so a running job finishes first.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void placeControls();
    void placeStatusPanels();
    void setStartState();
    QRadioButton *methodButton(HeightMethod method) const;
    void setTabOrder();
    void connectEvents();
    void setUpWindow();
    void paintPendingAreas();
    bool acceptsFileDrop(const QMimeData *mime) const;
    void convertInRun(Run &run, Run::InputId input);
    void showNotes();
    void reportMissingInput();
    void showJobError(const QString &message);
    static bool isBatchDrop(const QMimeData *mime);
    bool passesDropToWindow(const QObject *watched, const QDropEvent *event) const;
    BatchRun::Window batchWindow();
    static bool isHeightFileName(const QString &path);
    bool acceptsHeightFile(const QString &path) const;
    void showHeightFileLater(const QString &path);
    static bool isEditDrop(const QDropEvent *event);
    EditorWindow::MainWindowLink editorLink();
    HeightMethod selectedMethod() const;
    bool convertEditedFile(const QString &path);
    bool closeEditors();

    // MainWindowOperations
    QString fileNameValue() const override;
    QString mapNameText() const override;
    bool isTableMethodSelected() const override;
    bool isLinearMethodSelected() const override;
    int multiplierValue() const override;
    void setStatusText(const QString &text) override;
    void setFileNameEnabled(bool enabled) override;
    void setConvertEnabled(bool enabled) override;
    void updateWindow() override;
    void processPendingEvents() override;

    QPushButton *m_editButton = nullptr;
    QLabel *m_statusPanel = nullptr;
    QLabel *m_creditPanel = nullptr;
    TConversionJob m_job {*this};
    RunCommitter m_committer; // every job's output is claimed through its run
    QPointer<TLandScape> m_landScape;
    std::vector<QPointer<EditorWindow>> m_editors;
    ErrorDisplay m_errorDisplay;
    BatchRun m_batch {batchWindow()};
    // The notes of the last click's job, or of every job of the last batch.
    QStringList m_notes;

    // Read once per cell or more: kept as values, updated when the controls change.
    QString m_mapName;
    QString m_statusText;

    RefreshClock m_refreshClock;
};
