// The file-name field: an edit box with a browse button inside it (also Alt+Down)
// that opens a file-open dialog, and that takes a file dropped from a file
// manager. Its value, FileName(), follows the rule of controls::fileNameValue; the
// field signals textChanged on every change of its text, however it came.
// Several files, or a folder, chosen or dropped at once are passed on with
// filesChosen and leave the text as it is: they are work for the window.
//
// The dialog is replaceable, so that tests choose a path without blocking.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;

class TFilenameEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)

public:
    struct BrowseRequest {
        QString title;
        QString filter;
        QString folder;       // where the dialog starts: the folder of the current value
        QString selectedFile; // the current value's file-name part
    };
    // Returns the chosen paths, none when the user cancels.
    using FileDialog = std::function<QStringList(QWidget *parent, const BrowseRequest &request)>;

    explicit TFilenameEdit(QWidget *parent = nullptr);

    QString FileName() const;
    // Shows a path as the browse button does: wrapped in double quotes when it
    // holds a blank.
    void setFileName(const QString &path);

    void setFilter(const QString &filter) { m_filter = filter; }
    const QString &filter() const { return m_filter; }
    void setDialogTitle(const QString &title) { m_dialogTitle = title; }
    const QString &dialogTitle() const { return m_dialogTitle; }

    void setFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }
    QAction *browseAction() const { return m_browseAction; }

    // The browse button: asks the dialog and takes the chosen path, if any.
    void browse();

    // The local file (not a folder) a drag from a file manager carries, if any.
    static std::optional<QString> droppedFile(const QMimeData *mime);
    // Every existing local file and folder it carries.
    static QStringList droppedPaths(const QMimeData *mime);
    // One file, not a folder: what the field itself takes.
    static bool isSingleFile(const QStringList &paths);

    static QStringList runFileDialog(QWidget *parent, const BrowseRequest &request);

signals:
    void filesChosen(const QStringList &paths);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QString m_filter;
    QString m_dialogTitle = QStringLiteral("Browse");
    FileDialog m_fileDialog = &TFilenameEdit::runFileDialog;
    QAction *m_browseAction = nullptr;
};
