// The height editor: one geodata bitmap open for editing in a window of its
// own, the tile shown enlarged as a shaded relief or a height map beside its
// neighbours' edge lines, with the brushes, "Match edges" and the two saves.
// A press-drag-release on the canvas is one stroke and one undo step; Ctrl+Z
// and Ctrl+Shift+Z work on those steps wherever the focus is but in a number
// field, which keeps its own.
//
// The rules live in editing/ (TileEdit): this window only turns the user's
// actions into its calls and its keys into pictures. It reaches the main window
// through MainWindowLink alone: the method and multiplier that give Height1,
// the live views, the file field and the usual conversion job.
#pragma once

#include "Buffers.h"
#include "HeightPictures.h"
#include "JobSettings.h"
#include "TileEdit.h"

#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class HeightCanvas;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

enum class EditorView { ShadedRelief, HeightMap };

class EditorWindow : public QWidget {
    Q_OBJECT

public:
    struct MainWindowLink {
        std::function<HeightMethod()> method;
        std::function<int()> multiplier;
        // The LandScape's views, following the edits.
        std::function<void(const THeightGrid &grid)> showGrid;
        // A save wrote a file of another name: the main window's field takes it.
        std::function<void(const QString &path)> chooseFile;
        // The usual job, as "Convert >>" runs it for that file; false when it
        // cannot start now (another job is running).
        std::function<bool(const QString &path)> convert;
        // An error's text, already in its display form.
        std::function<void(const QString &text)> showError;
    };
    // Returns true when the user agrees.
    using LayoutQuestion = std::function<bool(QWidget *parent, const QString &text)>;
    // Returns Save, Discard or Cancel.
    using CloseQuestion = std::function<QMessageBox::StandardButton(QWidget *parent, const QString &text)>;
    // What to do with a file another program changed since the editor read or
    // saved it.
    enum class ChangedFileAnswer { Overwrite, Reload, Cancel };
    using ChangedFileQuestion = std::function<ChangedFileAnswer(QWidget *parent, const QString &text)>;

    EditorWindow(std::unique_ptr<TileEdit> edit, MainWindowLink link, QWidget *parent = nullptr);
    ~EditorWindow() override;

    TileEdit &tileEdit() { return *m_edit; }
    HeightCanvas *canvas() const { return m_canvas; }
    // The file edited: the one opened until a save wrote another (a PNG's
    // classic bitmap beside it).
    const QString &savePath() const { return m_savePath; }

    EditorView view() const { return m_view; }
    void setView(EditorView view);

    // Each returns whether the file was written. A save over a file another
    // program changed since asks first: overwrite it, reload it (dropping the
    // edits) or cancel.
    bool save();
    bool saveAndConvert();
    void matchEdges();

    // The main window's method or multiplier changed: Height1 and the seams
    // change with them.
    void heightSettingsChanged();

    void setLayoutQuestion(LayoutQuestion question) { m_layoutQuestion = std::move(question); }
    void setCloseQuestion(CloseQuestion question) { m_closeQuestion = std::move(question); }
    void setChangedFileQuestion(ChangedFileQuestion question) { m_changedFileQuestion = std::move(question); }
    static bool askLayout(QWidget *parent, const QString &text);
    static QMessageBox::StandardButton askClose(QWidget *parent, const QString &text);
    static ChangedFileAnswer askChangedFile(QWidget *parent, const QString &text);

    // The status line: the cell under the cursor, its key and Height1. Rows
    // count from the north, the picture's top line, as the tile names do.
    QString statusText() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void layOutControls();
    void createUndoActions();
    void undo();
    void redo();
    void connectEvents();

    BrushSettings brushSettings() const;
    void beginStroke(QPointF picturePoint);
    void continueStroke(QPointF picturePoint);
    void endStroke();
    void showCell(QPointF picturePoint);

    void keysChanged(QRect cells);
    void computeGrid();
    QImage viewPicture() const;
    void redraw();
    void redrawCells(QRect cells);
    void showEdges();
    void showModified();
    void updateTitle();
    QString saveTarget() const;
    bool confirmsLayout(const QString &target);
    // Whether the save may go on over a file changed by another program;
    // Reload reads it anew first.
    bool confirmsOverwrite(const QString &target);
    void reload();
    bool writeFile(const QString &target, const QByteArray &bytes);

    std::unique_ptr<TileEdit> m_edit;
    MainWindowLink m_link;
    LayoutQuestion m_layoutQuestion = &EditorWindow::askLayout;
    CloseQuestion m_closeQuestion = &EditorWindow::askClose;
    ChangedFileQuestion m_changedFileQuestion = &EditorWindow::askChangedFile;
    QString m_savePath;
    // The file at m_savePath is in the classic layout: the opened one was, or
    // a save wrote it so.
    bool m_savesClassic = false;
    EditorView m_view = EditorView::ShadedRelief;

    // The keys as heights by the main window's method and multiplier, and
    // their range, which the pictures are drawn over.
    std::unique_ptr<THeightGrid> m_grid;
    HeightRange m_range;
    // The live views follow at most once a frame.
    QTimer m_liveViews;

    HeightCanvas *m_canvas = nullptr;
    QButtonGroup *m_brushes = nullptr;
    QSpinBox *m_radius = nullptr;
    QSpinBox *m_strength = nullptr;
    QComboBox *m_viewChoice = nullptr;
    QPushButton *m_matchEdges = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_saveAndConvert = nullptr;
    QLabel *m_status = nullptr;
};
