// COUNT conversions clicked in the real main window (offscreen), with the preview
// window attached and shown, as a long session runs them: both methods, and every
// few clicks one whose bitmap is too short, so the error display's path is counted
// too. Exits non-zero when a click ends otherwise than it should or a file
// descriptor stays open; the memory check is LeakSanitizer's, at exit.
//
// Usage: tessaline-leak-window COUNT

#include "Form.h"
#include "TFilenameEdit.h"
#include "TestSupport.h"
#include "Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace {

constexpr int kFailingEvery = 10;
constexpr qsizetype kShortFileBytes = 1000;

int openDescriptors()
{
    namespace fs = std::filesystem;
    return int(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    QTemporaryDir folder;
    if (count <= 0 || !folder.isValid()) {
        std::fprintf(stderr, "usage: tessaline-leak-window COUNT\n");
        return 2;
    }
    const QString bitmap = folder.filePath(QStringLiteral("12_34.bmp"));
    const QString shortBitmap = folder.filePath(QStringLiteral("56_78.bmp"));
    if (!testsupport::writeGeodataBitmap(bitmap, [](int row, int column) { return quint8(row ^ column); })
        || !testsupport::writeFileBytes(shortBitmap, QByteArray(kShortFileBytes, 'x'))) {
        std::fprintf(stderr, "cannot write the bitmaps\n");
        return 1;
    }

    TForm1 form;
    TLandScape landScape;
    form.attachLandScape(&landScape);
    int errors = 0;
    form.setErrorDisplay([&errors](const QString &) { ++errors; });
    form.show();
    form.CheckBox1->setChecked(true);

    const int descriptorsBefore = openDescriptors();
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const bool failing = i % kFailingEvery == kFailingEvery - 1;
        form.FilenameEdit1->setText(failing ? shortBitmap : bitmap);
        (i % 2 == 0 ? form.RadioButton1 : form.RadioButton2)->setChecked(true);
        const int errorsBefore = errors;
        form.Button1->click();
        const bool failed = errors != errorsBefore;
        if (failed != failing || (!failing && form.statusText() != QStringLiteral("Done"))) {
            std::fprintf(stderr, "click %d ended otherwise than expected\n", i + 1);
            ++wrong;
        }
    }
    QApplication::processEvents();
    if (const int kept = openDescriptors() - descriptorsBefore; kept != 0) {
        std::fprintf(stderr, "%d file descriptors stayed open\n", kept);
        ++wrong;
    }
    std::printf("%d conversions clicked in the window\n", count);
    return wrong == 0 ? 0 : 1;
}
