#include "ConversionJob.h"

#include "AtomicFile.h"
#include "FileKinds.h"
#include "NumberText.h"
#include "Palette.h"
#include "RunWriter.h"
#include "SysUtils.h"
#include "TFileStream.h"

#include <QStringBuilder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Enables the two controls a job disables, in the window's order, however the
// job ends.
class ControlsReenabler {
public:
    explicit ControlsReenabler(MainWindowOperations &operations)
        : m_operations(operations)
    {
    }
    ~ControlsReenabler()
    {
        m_operations.setFileNameEnabled(true);
        m_operations.setConvertEnabled(true);
    }
    ControlsReenabler(const ControlsReenabler &) = delete;
    ControlsReenabler &operator=(const ControlsReenabler &) = delete;

private:
    MainWindowOperations &m_operations;
};

// Where in the file name each header number is read, counted from 0.
constexpr qsizetype kMapNumber1At = 0;
constexpr qsizetype kMapNumber2At = 3;
constexpr qsizetype kMapNumberLength = 2;

QStringView mapNumberText(const QString &fileName, qsizetype first)
{
    return QStringView(fileName).mid(first, kMapNumberLength);
}

quint8 mapNumberFrom(const QString &fileName, qsizetype first)
{
    // Only the low 8 bits fit the header: "-1" becomes 255.
    return quint8(platform::StrToIntDef(mapNumberText(fileName, first), 0) & 0xFF);
}

// The parse behind the header numbers also takes signs, blanks and hexadecimal
// digits, and gives 0 for anything else, so only two plain digits say what a
// reader of the name expects.
bool isTwoDigits(QStringView text)
{
    return text.size() == kMapNumberLength
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString characterRange(qsizetype first)
{
    return QStringLiteral("%1-%2").arg(first + 1).arg(first + kMapNumberLength);
}

std::optional<QString> mapNumbersNote(const QString &bitmapPath, const QString &fileName,
                                      const THeightFileHeader &header)
{
    if (TConversionJob::namesMapNumbersPlainly(fileName))
        return std::nullopt;
    const QStringView first = mapNumberText(fileName, kMapNumber1At);
    const QStringView second = mapNumberText(fileName, kMapNumber2At);
    return QStringLiteral("\"%1\" gives the map numbers %2 and %3: the header takes them from characters %4 and %5 "
                          "of the file name (\"%6\" and \"%7\"), which are not two digits each")
        .arg(platform::fullPath(bitmapPath), QString::number(header.MapNumber1), QString::number(header.MapNumber2),
             characterRange(kMapNumber1At), characterRange(kMapNumber2At), first.toString(), second.toString());
}

QString cellsOutsidePaletteNote(const QString &bitmapPath, int cells)
{
    const QString palette = QStringLiteral("(%1 to %2)").arg(kPaletteFirstKey).arg(kPaletteLastKey);
    const QString counted = cells == 1
        ? QStringLiteral("1 cell had a key outside the palette %1 and was written as 0").arg(palette)
        : QStringLiteral("%1 cells had keys outside the palette %2 and were written as 0")
              .arg(groupedNumber(cells), palette);
    return QStringLiteral("\"%1\": ").arg(platform::fullPath(bitmapPath)) + counted;
}

// Wide arithmetic keeps every multiplier the field can hold free of overflow; the
// file keeps the low 16 bits, as the format has always wrapped.
qint16 lowSixteenBits(qint64 value)
{
    return qint16(quint16(quint64(value) & 0xFFFF));
}

// Height1 of the linear method with drop 0, Height2 with kLinearSecondHeightDrop.
qint16 linearHeight(quint8 key, int multiplier, int drop)
{
    return lowSixteenBits((qint64(key) - kLinearKeyOffset) * multiplier - drop);
}

// Usually the field hands back the very characters it gave for the previous
// cell: then there is nothing to compare. A buffer we still share cannot change,
// a view's text stays put (see mapNameText), and every job rebuilds its first
// progress text, so equal characters at the same place are equal text.
bool isSameText(const QString &text, const QString &previous)
{
    if (text.constData() == previous.constData() && text.size() == previous.size())
        return true;
    return text == previous;
}

} // namespace

QStringList bitmapNamePatterns()
{
    QStringList patterns;
    for (const QString &suffix : kBitmapSuffixes)
        patterns << u'*' + suffix;
    return patterns;
}

CellsByKey cellsByKey(HeightMethod method, int multiplier)
{
    CellsByKey cells {};
    for (int key = 0; key < int(cells.size()); ++key)
        cells[std::size_t(key)] = heightsOfKey(method, quint8(key), multiplier).value_or(THeightCell {});
    return cells;
}

std::optional<THeightCell> heightsOfKey(HeightMethod method, quint8 key, int multiplier)
{
    switch (method) {
    case HeightMethod::Table:
        if (const std::optional<qint16> height = paletteLookup(key))
            return THeightCell {*height, *height};
        return std::nullopt;
    case HeightMethod::Linear:
        return THeightCell {linearHeight(key, multiplier, 0), linearHeight(key, multiplier, kLinearSecondHeightDrop)};
    }
    return std::nullopt;
}

TConversionBuffers &sharedBuffers()
{
    static TConversionBuffers buffers;
    return buffers;
}

TConversionJob::TConversionJob(MainWindowOperations &operations, TConversionBuffers &buffers,
                               const bitmap::PictureDecoder &pictures)
    : m_operations(operations)
    , m_buffers(buffers)
    , m_pictures(pictures)
{
}

THeightFileHeader TConversionJob::headerForFileName(const QString &fileName)
{
    THeightFileHeader header;
    header.MapNumber1 = mapNumberFrom(fileName, kMapNumber1At);
    header.MapNumber2 = mapNumberFrom(fileName, kMapNumber2At);
    return header;
}

bool TConversionJob::namesMapNumbersPlainly(const QString &fileName)
{
    return isTwoDigits(mapNumberText(fileName, kMapNumber1At)) && isTwoDigits(mapNumberText(fileName, kMapNumber2At));
}

JobOutcome TConversionJob::Button1Click()
{
    m_notes.clear();
    const QString bitmapPath = m_operations.fileNameValue();
    if (!platform::FileExists(bitmapPath))
        return JobOutcome::NoSuchFile;

    m_operations.setFileNameEnabled(false);
    m_operations.setConvertEnabled(false);
    const ControlsReenabler reenabler(m_operations);

    const QString bitmapName = platform::ExtractFileName(bitmapPath);
    const QString bitmapFolder = platform::ExtractFilePath(bitmapPath);
    std::optional<platform::TFileStream> input = platform::TFileStream::openForReading(bitmapPath);
    // Converting a file this project wrote would turn its heights or its
    // picture into noise over a good tile of the same map name.
    if (const std::optional<QString> own = ownFileOf(*input)) {
        m_skipReason = QStringLiteral("it is ") + *own;
        return JobOutcome::Skipped;
    }
    const THeightFileHeader header = headerForFileName(bitmapName);
    if (std::optional<QString> note = mapNumbersNote(bitmapPath, bitmapName, header))
        m_notes << *note;
    const QString outputName = m_operations.mapNameText() + kOutputSuffix;
    readPixelBlock(*input);
    input.reset();

    runHeightMethods();
    if (m_cellsOutsidePalette > 0)
        m_notes << cellsOutsidePaletteNote(bitmapPath, m_cellsOutsidePalette);
    if (m_gridReadyStep)
        m_gridReadyStep(m_buffers.grid);
    writeOutput(bitmapFolder, outputName, header);

    m_operations.setStatusText(kDoneText);
    return JobOutcome::Converted;
}

std::optional<QString> TConversionJob::ownFileOf(platform::TFileStream &input)
{
    QByteArray head(qsizetype(std::min(input.size(), kFileKindHeadBytes)), Qt::Uninitialized);
    head.truncate(qsizetype(input.readAt(0, head.data(), head.size())));
    // Only a PNG names its writer, in text chunks before its pixels.
    if (fileKindOf(head, input.size()) == FileKind::Png) {
        head.resize(qsizetype(std::min(input.size(), kOwnPictureHeadBytes)));
        head.truncate(qsizetype(input.readAt(0, head.data(), head.size())));
    }
    return ownFileDescription(head, input.size());
}

void TConversionJob::readPixelBlock(platform::TFileStream &input)
{
    bitmap::readGeodataBitmap(input, m_buffers.pixels, m_bitmapReading, m_pictures);
}

void TConversionJob::runHeightMethods()
{
    m_progressPercent = -1;
    m_fileBodyHoldsGrid = false;

    // Every job's grid starts from zeros: cells the table method leaves alone
    // must not carry heights over from an earlier job. The linear method writes
    // every cell, so the grid needs clearing only when it does not run alone.
    // The second option is read only after the first method has run, so a switch
    // made during the table method runs the linear method as well.
    bool cleared = false;
    m_cellsOutsidePalette = 0;
    if (m_operations.isTableMethodSelected()) {
        m_buffers.grid.fill(THeightCell {});
        cleared = true;
        C_Alg();
    }
    if (m_operations.isLinearMethodSelected()) {
        // Every cell the table method left at 0 gets a linear height now.
        m_cellsOutsidePalette = 0;
        Morlen_Alg();
    } else if (!cleared) {
        m_buffers.grid.fill(THeightCell {});
    }
}

void TConversionJob::writeOutput(const QString &bitmapFolder, const QString &outputName,
                                 const THeightFileHeader &header)
{
    const QString outputPath = platform::joinPath(m_outputFolder.isEmpty() ? bitmapFolder : m_outputFolder, outputName);

    // A map name is a name, never a path: it must not move the output elsewhere.
    if (platform::namesAnotherFolder(outputName) || outputName.contains(QChar(0))) {
        throw platform::FileError(platform::FileError::Operation::Create, outputPath,
                                  QStringLiteral("The map name is not a valid file name"));
    }

    const std::optional<platform::OutputTarget> target
        = m_committer ? m_committer->claimOutput(outputPath) : std::nullopt;
    platform::AtomicFile output
        = target ? RunWriter::create(outputPath, *target) : RunWriter::createUnclaimed(outputPath);
    HeightFileStream stream(m_buffers.fileImage);
    if (m_fileBodyHoldsGrid)
        WriteHeightFileHeader(stream, header);
    else
        WriteHeightFile(stream, header, m_buffers.grid);
    output.write(m_buffers.fileImage.data(), kHeightFileBytes);
    if (m_committer)
        m_committer->commitOutput(std::move(output));
    else
        RunWriter::placeNow(std::move(output));
}

void TConversionJob::ShowProgress(int row, int column)
{
    const int percent = ((row - 1) * kGridColumns + column) * 100 / kGridCells;
    const QString mapName = m_operations.mapNameText();
    if (percent != m_progressPercent || !isSameText(mapName, m_progressMapName)) {
        m_progressPercent = percent;
        m_progressMapName = mapName;
        // Joined rather than formatted with arg(): one allocation, and no
        // placeholders to look for in the map name.
        m_progressText = QStringLiteral("Generating ") % QString::number(percent) % QStringLiteral("% \"") % mapName
            % QStringLiteral("\" Geodata");
    }
    m_operations.setStatusText(m_progressText);
    m_operations.updateWindow();
    m_operations.processPendingEvents();
}

void TConversionJob::C_Alg()
{
    m_cellsOutsidePalette = 0;
    if (m_operations.areControlsFixedDuringJob()) {
        HeightsByKey heights {};
        for (int key = 0; key < int(heights.size()); ++key) {
            if (const std::optional<THeightCell> cell = heightsOfKey(HeightMethod::Table, quint8(key), 0))
                heights[std::size_t(key)] = {true, *cell, cellSlot(*cell)};
        }
        m_cellsOutsidePalette = computeRowsWithFixedControls(heights);
        return;
    }
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            ShowProgress(row, column);
            const quint8 key = m_buffers.pixels[pixelOffset(row, column)];
            if (const std::optional<THeightCell> heights = heightsOfKey(HeightMethod::Table, key, 0))
                m_buffers.grid[cellIndex(row, column)] = *heights;
            else
                ++m_cellsOutsidePalette;
        }
    }
}

void TConversionJob::Morlen_Alg()
{
    if (m_operations.areControlsFixedDuringJob()) {
        const int multiplier = m_operations.multiplierValue();
        HeightsByKey heights {};
        for (int key = 0; key < int(heights.size()); ++key) {
            const THeightCell cell = *heightsOfKey(HeightMethod::Linear, quint8(key), multiplier);
            heights[std::size_t(key)] = {true, cell, cellSlot(cell)};
        }
        computeRowsWithFixedControls(heights);
        return;
    }
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            ShowProgress(row, column);
            const quint8 key = m_buffers.pixels[pixelOffset(row, column)];
            THeightCell &cell = m_buffers.grid[cellIndex(row, column)];
            // The multiplier is read afresh for each height, as the window's
            // original did.
            cell.Height1 = heightsOfKey(HeightMethod::Linear, key, m_operations.multiplierValue())->Height1;
            cell.Height2 = heightsOfKey(HeightMethod::Linear, key, m_operations.multiplierValue())->Height2;
        }
    }
}

int TConversionJob::computeRowsWithFixedControls(const HeightsByKey &heights)
{
    int cellsLeftAlone = 0;
    // The file's body is laid out in the same pass, so the file needs no second
    // pass over the grid. A cell the method leaves alone keeps its heights there too.
    char *slot = m_buffers.fileImage.data() + kCellSlotsOffset;
    for (int row = 1; row <= kGridRows; ++row) {
        // The per cent of the row's last cell: the texts still run from 0 to 100.
        ShowProgress(row, kGridColumns);
        const quint8 *pixel = m_buffers.pixels.data() + pixelOffset(row, 1);
        THeightCell *cell = m_buffers.grid.data() + cellIndex(row, 1);
        for (int column = 1; column <= kGridColumns; ++column) {
            const KeyHeights &result = heights[*pixel];
            if (result.writesCell) {
                *cell = result.cell;
                std::memcpy(slot, result.slot.data(), kCellSlotBytes);
            } else {
                std::memcpy(slot, cellSlot(*cell).data(), kCellSlotBytes);
                ++cellsLeftAlone;
            }
            pixel += bitmap::kGeodataBytesPerPixel;
            ++cell;
            slot += kCellSlotBytes;
        }
    }
    m_fileBodyHoldsGrid = true;
    return cellsLeftAlone;
}
