// Reading a converted height file back, on files made from the fuzz input: a
// grid of keys converted by either method, then damaged or not (cut short,
// lengthened, one byte changed). Properties, each against a second statement:
// - a file is well-formed exactly when writing back the map numbers and grid
//   the reader decoded, behind the format's fixed header fields, gives the very
//   same bytes;
// - the cells decoded are the file's cells, by the format's offsets, as far as
//   the file holds them whole;
// - an undamaged file is found to be made by its method, with its multiplier
//   among those listed;
// - whatever method is found, the restored keys convert back to every cell by
//   that method's rule.

#include "FuzzCheck.h"
#include "HeightFile.h"
#include "HeightFileAnalysis.h"
#include "HeightFileReader.h"
#include "TestSupport.h"

#include <QtEndian>

#include <cstdint>
#include <memory>

namespace {

enum Flags : std::uint8_t { kTable = 1, kCut = 2, kLengthen = 4, kChangeByte = 8 };

struct Input {
    const std::uint8_t *data;
    std::size_t size;
    std::uint8_t at(std::size_t index) const { return index < size ? data[index] : 0; }
};

THeightCell cellAt(const QByteArray &file, int index)
{
    const qint64 heights = index == 0 ? 20 : 24 + qint64(index - 1) * 6 + 2;
    return {qFromLittleEndian<qint16>(file.constData() + heights),
            qFromLittleEndian<qint16>(file.constData() + heights + 2)};
}

qint64 wholeCells(qint64 size)
{
    if (size < 24)
        return 0;
    return qMin<qint64>(kGridCells, (size - 24) / 6 + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Input input {data, size};
    const std::uint8_t flags = input.at(0);
    const int multiplier = input.at(1) % 100 + 1;
    const bool table = flags & kTable;
    constexpr std::size_t kKeysFrom = 8;
    const std::size_t keyCount = size > kKeysFrom ? size - kKeysFrom : 0;
    auto key = [&](int row, int column) {
        return keyCount == 0 ? quint8(0) : quint8(data[kKeysFrom + std::size_t(cellIndex(row, column)) % keyCount]);
    };

    QByteArray file = testsupport::heightFile(input.at(2), input.at(3), [&](int row, int column) {
        return table ? testsupport::tableHeights(key(row, column))
                     : testsupport::linearHeights(key(row, column), multiplier);
    });
    const quint16 amount = quint16(input.at(4) | (input.at(5) << 8));
    if (flags & kCut)
        file.truncate(qMax<qint64>(0, file.size() - amount));
    if (flags & kLengthen)
        file += QByteArray(amount % 512 + 1, char(input.at(6)));
    if ((flags & kChangeByte) && !file.isEmpty()) {
        const qint64 offset = (qint64(amount) * 7 + input.at(6)) % file.size();
        file[offset] = char(file[offset] ^ (input.at(7) | 1));
    }
    const bool damaged = flags & (kCut | kLengthen | kChangeByte);

    auto reading = std::make_unique<HeightFileReading>();
    parseHeightFile(file, file.size(), *reading);
    const QString detail = QStringLiteral("%1 bytes, flags %2, problems: %3")
                               .arg(file.size())
                               .arg(flags)
                               .arg(reading->problems.join(QStringLiteral("; ")));

    auto image = std::make_unique<HeightFileImage>();
    HeightFileStream stream(*image);
    // The fixed fields as the format has them, not as found: a damaged one must
    // not write itself back.
    THeightFileHeader header;
    header.MapNumber1 = reading->header.MapNumber1;
    header.MapNumber2 = reading->header.MapNumber2;
    WriteHeightFile(stream, header, reading->grid);
    const bool writesBack = file.size() == kHeightFileBytes && QByteArrayView(stream.data(), stream.size()) == file;
    fuzzCheck(reading->isWellFormed() == writesBack, "well-formed exactly when the bytes write back", detail);
    fuzzCheck(damaged || reading->isWellFormed(), "an undamaged file is well-formed", detail);

    fuzzCheck(reading->cellCount == wholeCells(file.size()), "every whole cell is decoded", detail);
    for (int i = 0; i < reading->cellCount; ++i)
        fuzzCheck(reading->grid[i] == cellAt(file, i), "cells decoded at the format's offsets", detail);
    for (int i = reading->cellCount; i < kGridCells; ++i)
        fuzzCheck(reading->grid[i] == THeightCell {}, "cells beyond the file are 0", detail);

    const HeightSummary summary = summarizeHeights(reading->grid, reading->cellCount);
    if (!damaged) {
        fuzzCheck(summary.method == (table ? HeightMethod::Table : HeightMethod::Linear),
                  "an undamaged file's method is found", detail);
        fuzzCheck(table || summary.multipliers.contains(multiplier), "its multiplier is among those listed", detail);
    }
    if (const std::optional<TPixelKeys> keys = restoredKeys(reading->grid, summary)) {
        for (int i = 0; i < summary.cellCount; ++i) {
            const THeightCell converted = summary.method == HeightMethod::Table
                ? testsupport::tableHeights((*keys)[i])
                : testsupport::linearHeights((*keys)[i], summary.multipliers.constFirst());
            fuzzCheck(converted == reading->grid[i], "restored keys convert back to every cell", detail);
        }
    }
    return 0;
}
