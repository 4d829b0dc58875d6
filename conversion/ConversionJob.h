// The conversion behind "Convert >>": reads a geodata bitmap's pixel bytes,
// computes the height grid by the chosen method while reporting progress before
// every cell, and writes the converted height file beside the bitmap.
//
// The job reaches the window only through MainWindowOperations, and reads each
// control at the moment the window's users expect: a control changed while the job
// runs takes effect exactly where the job next reads it. It shows no errors itself:
// file failures leave as platform::FileError, with the controls enabled again.
// What a job did that its user may not expect, though it is no failure, it keeps
// as notes for the caller to show.
#pragma once

#include "Buffers.h"
#include "GeodataBitmap.h"
#include "HeightFile.h"
#include "JobSettings.h"
#include "MainWindowOperations.h"
#include "OutputCommitter.h"
#include "OutputTarget.h"
#include "QtPictureDecoder.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace platform {
class AtomicFile;
class TFileStream;
} // namespace platform

struct TConversionBuffers {
    TPixelBlock pixels {};
    THeightGrid grid {};
    HeightFileImage fileImage {};
};

// One set per process, reused by every job.
TConversionBuffers &sharedBuffers();

enum class JobOutcome {
    NoSuchFile, // the job returned at once and changed nothing
    Skipped,    // one of the project's own files: passed over, nothing changed
    Converted,
};

inline const QString kOutputSuffix = QStringLiteral("_conv.dat");
// The status text of a job that ended well.
inline const QString kDoneText = QStringLiteral("Done");
// What a folder given in place of bitmaps stands for: its files ending so.
inline const QStringList kBitmapSuffixes {QStringLiteral(".bmp"), QStringLiteral(".png")};
// The same as name patterns (*.bmp), for help texts and file dialogs.
QStringList bitmapNamePatterns();

// The heights the method gives one key, the multiplier held still: nothing for a
// key the table method leaves alone (no palette entry), whose cell stays 0.
std::optional<THeightCell> heightsOfKey(HeightMethod method, quint8 key, int multiplier);

// The cell each key becomes, the multiplier held still, as the height file holds
// it: a key the table method leaves alone gives a cell of 0.
using CellsByKey = std::array<THeightCell, 256>;
CellsByKey cellsByKey(HeightMethod method, int multiplier);

class TConversionJob {
public:
    using GridReadyStep = std::function<void(const THeightGrid &)>;

    // PNG pictures are decoded by pictures: by default the decoder linked into
    // the program (tessaline_picture_decoder);
    // tessaline-convert passes the one in its pictures module instead.
    explicit TConversionJob(MainWindowOperations &operations, TConversionBuffers &buffers = sharedBuffers(),
                            const bitmap::PictureDecoder &pictures = bitmap::qtPictureDecoder());

    // Runs once the grid is computed, before the output file is created.
    void attachGridReadyStep(GridReadyStep step) { m_gridReadyStep = std::move(step); }
    // A folder for the output in place of the bitmap's own; empty restores that.
    void setOutputFolder(const QString &folder) { m_outputFolder = folder; }
    // Without one, each job commits its own file before reporting "Done".
    void setOutputCommitter(OutputCommitter *committer) { m_committer = committer; }
    // How the bitmap's pixels are read; Picture unless set.
    void setBitmapReading(bitmap::BitmapReading reading) { m_bitmapReading = reading; }

    // Throws platform::FileError when the input cannot be opened or read or the
    // output cannot be created or written.
    JobOutcome Button1Click();

    void C_Alg();
    void Morlen_Alg();
    void ShowProgress(int row, int column);

    static THeightFileHeader headerForFileName(const QString &fileName);
    // Whether the file name gives its header numbers as plain digits, as a
    // reader of the name expects them.
    static bool namesMapNumbersPlainly(const QString &fileName);

    const THeightGrid &grid() const { return m_buffers.grid; }
    // Why the last job passed its input over: "it is a height map written by
    // tessaline-inspect".
    const QString &skipReason() const { return m_skipReason; }
    // What the last job did that is worth telling but is no failure, one
    // sentence each: map numbers its file name does not plainly give, cells the
    // table method wrote as 0. Empty at the start of every job.
    const QStringList &notes() const { return m_notes; }

private:
    // A method's result for each key, when the controls cannot change mid-job.
    struct KeyHeights {
        bool writesCell = false;
        THeightCell cell;
        HeightCellSlot slot;
    };
    using HeightsByKey = std::array<KeyHeights, 256>;

    static std::optional<QString> ownFileOf(platform::TFileStream &input);
    void readPixelBlock(platform::TFileStream &input);
    void runHeightMethods();
    // Returns how many cells the method left alone.
    int computeRowsWithFixedControls(const HeightsByKey &heights);
    void writeOutput(const QString &bitmapFolder, const QString &outputName, const THeightFileHeader &header);

    MainWindowOperations &m_operations;
    TConversionBuffers &m_buffers;
    const bitmap::PictureDecoder &m_pictures;
    GridReadyStep m_gridReadyStep;
    QString m_outputFolder;
    OutputCommitter *m_committer = nullptr;
    bitmap::BitmapReading m_bitmapReading = bitmap::BitmapReading::Picture;
    QString m_skipReason;
    // Set once a method has laid out the file's body as it computed the grid.
    bool m_fileBodyHoldsGrid = false;
    // Cells of the last table method whose keys have no palette entry.
    int m_cellsOutsidePalette = 0;
    QStringList m_notes;

    // The progress text is rebuilt only when what it shows changes.
    int m_progressPercent = -1;
    QString m_progressMapName;
    QString m_progressText;
};
