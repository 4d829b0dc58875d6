/*
 * Implements the file-name field on a QLineEdit. The browse action and Alt+Down both call
 * browse(), which builds a BrowseRequest from the current value and passes it to the replaceable
 * dialog function. Drops go through droppedPaths and isSingleFile instead. Both routes end either
 * in setFileName, which rewrites the text, or in the filesChosen signal, which leaves the text as
 * it is.
 */
#include "TFilenameEdit.h"

#include "FileNameValue.h"
#include "FileNames.h"
#include "SysUtils.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

TFilenameEdit::TFilenameEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // addAction puts the icon inside the edit box at its trailing end, and the returned pointer is
    // kept so that browseAction() can hand it out.
    m_browseAction = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    m_browseAction->setToolTip(QStringLiteral("Browse (Alt+Down)"));
    connect(m_browseAction, &QAction::triggered, this, &TFilenameEdit::browse);
}

QString TFilenameEdit::FileName() const
{
    return controls::fileNameValue(text());
}

void TFilenameEdit::setFileName(const QString &path)
{
    setText(controls::fileNameFieldText(path));
}

void TFilenameEdit::browse()
{
    // Calling an empty std::function, which setFileDialog can install, would throw, so browse
    // returns early; a disabled field also ignores Alt+Down.
    if (!isEnabled() || !m_fileDialog)
        return;
    const QString current = FileName();
    const BrowseRequest request {m_dialogTitle, m_filter, platform::ExtractFilePath(current),
                                 platform::ExtractFileName(current)};
    const QStringList chosen = m_fileDialog(this, request);
    // One path replaces the text. Two or more go to the window and the text stays. An empty list,
    // from a cancel, does nothing.
    if (chosen.size() == 1)
        setFileName(chosen.front());
    else if (!chosen.isEmpty())
        emit filesChosen(chosen);
}

QStringList TFilenameEdit::runFileDialog(QWidget *parent, const BrowseRequest &request)
{
    QFileDialog dialog(parent, request.title, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (!request.selectedFile.isEmpty())
        dialog.selectFile(request.selectedFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void TFilenameEdit::keyPressEvent(QKeyEvent *event)
{
    // Only Alt alone with Down opens the dialog; any other combination, such as Alt+Shift+Down,
    // goes on to QLineEdit.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        browse();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

std::optional<QString> TFilenameEdit::droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    for (const QUrl &url : mime->urls()) {
        const QString path = platform::localFileName(url);
        if (platform::FileExists(path))
            return path;
    }
    return std::nullopt;
}

QStringList TFilenameEdit::droppedPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        const QString path = platform::localFileName(url);
        // Paths that are neither an existing file nor an existing folder are left out, so a drag
        // carrying only such URLs counts as a plain-text drag.
        if (platform::FileExists(path) || platform::folderExists(path))
            paths << path;
    }
    return paths;
}

bool TFilenameEdit::isSingleFile(const QStringList &paths)
{
    return paths.size() == 1 && platform::FileExists(paths.front());
}

// A file from a file manager replaces the text, as the browse button would; any
// other drag (plain text) is the edit box's own business.
void TFilenameEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QLineEdit::dragEnterEvent(event);
}

void TFilenameEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QLineEdit::dragMoveEvent(event);
}

void TFilenameEdit::dropEvent(QDropEvent *event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // A single folder, or several entries, fails isSingleFile and goes to filesChosen rather than
    // into the text.
    if (isSingleFile(paths))
        setFileName(paths.front());
    else
        emit filesChosen(paths);
    event->acceptProposedAction();
}
