// The height editor's canvas after a stroke of the largest brush: from the dab
// to the repainted window, on the offscreen platform, beside a repaint of the
// canvas with nothing changed, measured in the same run in alternating rounds.
// Also the undo of such a stroke, repaint included, and what the LandScape's
// views cost when they follow the edits (at most once a frame). Aim: a stroke
// of radius 64 within one frame (16 ms).
//
//   tessaline-bench-editor [RUNS]    (default 50)

#include "ConversionJob.h"
#include "EditorWindow.h"
#include "HeightBrush.h"
#include "HeightCanvas.h"
#include "TPaintBox.h"
#include "TileEdit.h"
#include "Unit2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool writeTile(const QString &path)
{
    QImage image(kGridColumns, kGridRows, QImage::Format_RGB888);
    for (int y = 0; y < kGridRows; ++y) {
        for (int x = 0; x < kGridColumns; ++x) {
            const double height = 128 + 60 * std::sin(x / 23.0) * std::cos(y / 31.0) + 40 * std::sin((x + y) / 11.0);
            const int key = qBound(0, int(height), 255);
            image.setPixel(x, y, qRgb(key, key, key));
        }
    }
    return image.save(path, "BMP");
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Figures {
    std::vector<double> times;

    double median()
    {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }
    double maximum() const { return *std::max_element(times.begin(), times.end()); }
};

void print(const char *label, Figures &figures, double baseline)
{
    const double median = figures.median();
    std::printf("%-36s median %6.2f ms (max %6.2f)  %5.2fx baseline\n", label, median, figures.maximum(),
                median / baseline);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;

    QTemporaryDir folder;
    const QString tile = folder.filePath(QStringLiteral("12_34.bmp"));
    if (!folder.isValid() || !writeTile(tile)) {
        std::fprintf(stderr, "tessaline-bench-editor: cannot write the tile in %s\n", qPrintable(folder.path()));
        return 1;
    }
    EditorWindow::MainWindowLink link {
        .method = [] { return HeightMethod::Linear; },
        .multiplier = [] { return kMultiplierStart; },
        .showGrid = {},
        .chooseFile = {},
        .convert = {},
        .showError = {},
    };
    auto *editor = new EditorWindow(TileEdit::open(tile), std::move(link));
    editor->show();
    QCoreApplication::processEvents();
    TileEdit &edit = editor->tileEdit();
    HeightCanvas *canvas = editor->canvas();

    // Paints what the edit left invalid, as the event loop would next.
    auto paintNow = [editor] { QCoreApplication::sendPostedEvents(editor, QEvent::UpdateRequest); };

    Figures baseline;
    Figures strokes;
    Figures erodes;
    Figures undos;
    QRandomGenerator random(20);
    for (int run = 0; run < runs; ++run) {
        baseline.times.push_back(elapsedMs([canvas] { canvas->repaint(); }));

        // Raise and lower in turn, so that the keys neither saturate nor the
        // range run away; a point anywhere on the tile.
        const BrushSettings brush {
            .kind = run % 2 == 0 ? BrushKind::Raise : BrushKind::Lower, .radius = kMaximumBrushRadius, .strength = 30};
        const GridPoint point(random.bounded(1, kGridColumns), random.bounded(1, kGridRows));
        strokes.times.push_back(elapsedMs([&] {
            edit.beginStroke(brush, point);
            edit.endStroke();
            paintNow();
        }));

        // The erosion brush lets droplets run as well: its dab costs the most.
        const BrushSettings erode {
            .kind = BrushKind::Erode, .radius = kMaximumBrushRadius, .strength = kDefaultBrushStrength};
        erodes.times.push_back(elapsedMs([&] {
            edit.beginStroke(erode, point);
            edit.endStroke();
            paintNow();
        }));

        if (run % 4 == 3) {
            undos.times.push_back(elapsedMs([&] {
                edit.undoStack().undo();
                paintNow();
            }));
        }
        QCoreApplication::processEvents();
    }

    // The LandScape shown, each of its views following the edited keys.
    TLandScape landScape;
    landScape.show();
    auto grid = std::make_unique<THeightGrid>();
    for (std::size_t cell = 0; cell < edit.keys().size(); ++cell)
        (*grid)[cell]
            = heightsOfKey(HeightMethod::Linear, edit.keys()[cell], kMultiplierStart).value_or(THeightCell {});
    const std::pair<LandscapeView, const char *> views[] = {
        {LandscapeView::PointPlot, "LandScape follows: point plot"},
        {LandscapeView::ShadedRelief, "LandScape follows: shaded relief"},
        {LandscapeView::HeightMap, "LandScape follows: height map"},
    };
    std::vector<std::pair<const char *, Figures>> follows;
    for (const auto &[view, label] : views) {
        landScape.setView(view);
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            figures.times.push_back(elapsedMs([&] {
                landScape.showGrid(*grid);
                QCoreApplication::sendPostedEvents(&landScape, QEvent::UpdateRequest);
            }));
        }
        follows.emplace_back(label, std::move(figures));
    }

    const double base = baseline.median();
    std::printf("Editor canvas %dx%d, %d runs, platform %s\n", canvas->width(), canvas->height(), runs,
                qPrintable(QGuiApplication::platformName()));
    print("repaint, nothing changed (baseline)", baseline, base);
    print("dab of radius 64 to repainted", strokes, base);
    print("erode dab of radius 64 to repainted", erodes, base);
    if (!undos.times.empty())
        print("undo of that dab to repainted", undos, base);
    for (auto &[label, figures] : follows)
        print(label, figures, base);
    delete editor;
    return 0;
}
