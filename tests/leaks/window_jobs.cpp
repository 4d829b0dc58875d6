// COUNT conversions clicked in the real main window (offscreen), with the preview
// window attached and shown, as a long session runs them: both methods, and every
// few clicks one whose bitmap is too short, so the error display's path is counted
// too. Exits non-zero when a click ends otherwise than it should or a file
// descriptor stays open; the memory check is LeakSanitizer's, at exit.
//
// Usage: tessaline-leak-window COUNT

#include "Form.h"
#include "LeakRun.h"
#include "TFilenameEdit.h"
#include "Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace {

constexpr int kFailingEvery = 10;

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    leakrun::Fixture fixture;
    if (const std::optional<int> failure = leakrun::setUp(fixture, argc, argv, "tessaline-leak-window"))
        return *failure;
    const int count = fixture.count;

    TForm1 form;
    TLandScape landScape;
    form.attachLandScape(&landScape);
    int errors = 0;
    form.setErrorDisplay([&errors](const QString &) { ++errors; });
    form.show();
    form.CheckBox1->setChecked(true);

    const int descriptorsBefore = leakrun::openDescriptors();
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const bool failing = i % kFailingEvery == kFailingEvery - 1;
        form.FilenameEdit1->setText(failing ? fixture.shortBitmap : fixture.bitmap);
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
    if (const int kept = leakrun::openDescriptors() - descriptorsBefore; kept != 0) {
        std::fprintf(stderr, "%d file descriptors stayed open\n", kept);
        ++wrong;
    }
    std::printf("%d conversions clicked in the window\n", count);
    return wrong == 0 ? 0 : 1;
}
