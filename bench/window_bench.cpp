// The window's job against the headless job on one tile: click to "Done" with the
// file written, on the offscreen platform, beside the same job run by
// tessaline-convert's code (TConversionJob with HeadlessOperations), measured in
// the same run. Also the longest stretches without event handling during the
// window jobs: from the click to the first pump and between pumps (the height
// methods), and from the last pump to "Done" (the plot, then writing and flushing
// the file, which no pump interrupts). Aim: the window within 4x of the headless
// job, events at least every 16 ms while the methods run.
//
//   tessaline-bench-window [RUNS]    (default 30)

#include "ConversionJob.h"
#include "Form.h"
#include "MainWindowOperations.h"
#include "TFilenameEdit.h"
#include "Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Figures {
    double medianMs = 0;
    double minimumMs = 0;
    double maximumMs = 0;
    double longestGapMs = -1; // -1: not measured
    double longestTailMs = -1;
};

bool writeTile(const QString &path)
{
    QImage image(kGridColumns, kGridRows, QImage::Format_RGB888);
    for (int y = 0; y < kGridRows; ++y) {
        for (int x = 0; x < kGridColumns; ++x) {
            const double height = 128 + 60 * std::sin(x / 23.0) * std::cos(y / 31.0) + 40 * std::sin((x + y) / 11.0);
            image.setPixel(x, y, qRgb(0, 0, qBound(0, int(height), 255)));
        }
    }
    return image.save(path, "BMP");
}

Figures measure(int runs, const std::function<void()> &job)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        job();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        // What the click left to paint ("Done") is painted outside the timing.
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

// Times the window's job from the click and records the longest stretch without
// events: from the click to the first pump, between pumps, and from the last
// pump to the end of the click.
Figures measureWindow(int runs, TForm1 &form)
{
    QElapsedTimer clock;
    qint64 lastEvent = 0;
    qint64 longestGap = 0;
    qint64 longestTail = 0;
    QTimer pump;
    pump.setInterval(0);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        if (!form.isJobRunning())
            return;
        longestGap = std::max(longestGap, clock.nsecsElapsed() - lastEvent);
        lastEvent = clock.nsecsElapsed();
    });
    pump.start();
    Figures figures = measure(runs, [&] {
        clock.start();
        lastEvent = 0;
        form.Button1->click();
        longestTail = std::max(longestTail, clock.nsecsElapsed() - lastEvent);
    });
    pump.stop();
    figures.longestGapMs = double(longestGap) / 1e6;
    figures.longestTailMs = double(longestTail) / 1e6;
    return figures;
}

void print(const char *label, const Figures &figures, double headlessMedian)
{
    std::printf("%-30s median %6.2f ms (min %6.2f, max %6.2f)  %4.2fx headless", label, figures.medianMs,
                figures.minimumMs, figures.maximumMs, figures.medianMs / headlessMedian);
    if (figures.longestGapMs >= 0) {
        std::printf("  without events: %5.2f ms longest before or between pumps, %5.2f ms from the last pump"
                    " to \"Done\" (the plot and the file)",
                    figures.longestGapMs, figures.longestTailMs);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;

    QTemporaryDir folder;
    const QString tile = folder.filePath(QStringLiteral("12_34.bmp"));
    if (!folder.isValid() || !writeTile(tile)) {
        std::fprintf(stderr, "tessaline-bench-window: cannot write the tile in %s\n", qPrintable(folder.path()));
        return 1;
    }

    HeadlessOperations headless;
    headless.fileName = tile;
    headless.mapName = QStringLiteral("12_34");
    TConversionJob headlessJob(headless);
    headlessJob.Button1Click(); // warm-up, as for the windows
    const Figures headlessFigures = measure(runs, [&] { headlessJob.Button1Click(); });

    TForm1 plainForm;
    plainForm.FilenameEdit1->setFileName(tile);
    plainForm.show();
    plainForm.Button1->click();
    const Figures plain = measureWindow(runs, plainForm);
    plainForm.hide();

    TForm1 form;
    TLandScape landScape;
    form.attachLandScape(&landScape);
    form.FilenameEdit1->setFileName(tile);
    form.show();
    form.Button1->click();
    const Figures withHiddenPreview = measureWindow(runs, form);
    form.CheckBox1->click();
    form.Button1->click();
    const Figures withShownPreview = measureWindow(runs, form);

    std::printf("One 256 x 256 tile, linear method, %d runs each, platform %s; headless job = tessaline-convert's\n",
                runs, qPrintable(QGuiApplication::platformName()));
    print("headless job", headlessFigures, headlessFigures.medianMs);
    print("window, no preview attached", plain, headlessFigures.medianMs);
    print("window, preview hidden", withHiddenPreview, headlessFigures.medianMs);
    print("window, preview shown", withShownPreview, headlessFigures.medianMs);
    return 0;
}
