// Times a stroke of the largest brush: its first dab and 50 moves along a drag,
// each kind of brush, beside copying the tile's keys in the same run, which
// every stroke does once. The window redraws after each move, so a move is
// what a user feels. On a shared machine single moves now and then wait a
// scheduler tick or two: the medians leave those out, the slowest shows them.
//
// Usage: tessaline-bench-brush [ROUNDS]

#include "HeightBrush.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMoves = 50;

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void fillKeys(TPixelKeys &keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = quint8((i * 7 + i / kGridColumns * 13) % 256);
}

struct StrokeTimes {
    double stroke = 0; // first dab and every move
    std::vector<double> moves;
};

StrokeTimes timeStroke(TPixelKeys &keys, BrushKind kind)
{
    // A drag across the middle, a few cells per move as a mouse reports it.
    const GridPoint first(40, 60);
    const auto start = Clock::now();
    BrushStroke stroke(keys, {kind, kMaximumBrushRadius, 50}, first);
    std::vector<double> moves;
    for (int move = 1; move <= kMoves; ++move) {
        const auto moveStart = Clock::now();
        stroke.moveTo(first + GridPoint(move * 3.5, move * 2.5));
        moves.push_back(microsecondsSince(moveStart));
    }
    return {microsecondsSince(start), moves};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const auto keys = std::make_unique<TPixelKeys>();
    const auto copy = std::make_unique<TPixelKeys>();
    fillKeys(*keys);

    std::vector<double> copies;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        *copy = *keys;
        copies.push_back(microsecondsSince(start));
    }
    std::printf("radius %d stroke of %d moves, median of %d rounds\n", kMaximumBrushRadius, kMoves, rounds);
    std::printf("  baseline, copying the keys: %8.1f us\n", median(copies));
    for (const BrushKind kind : kBrushKinds) {
        std::vector<double> strokes;
        std::vector<double> moves;
        for (int round = 0; round < rounds; ++round) {
            fillKeys(*keys);
            const StrokeTimes times = timeStroke(*keys, kind);
            strokes.push_back(times.stroke);
            moves.insert(moves.end(), times.moves.begin(), times.moves.end());
        }
        std::printf("  %-8s stroke %8.1f us, move %7.1f us, slowest move %7.1f us\n", qPrintable(brushName(kind)),
                    median(strokes), median(moves), *std::max_element(moves.begin(), moves.end()));
    }
    return 0;
}
