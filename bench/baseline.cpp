// The floors a conversion is measured against, one tile after another on one
// thread:
//
//   flushed (default): read the 196,608 pixel bytes and write a file of the
//   converted size through the same all-or-nothing output as the converter
//   (temporary file, flush to disk, rename), with no conversion in between.
//
//   --no-flush: what a plain program would do without caring for durability:
//   read the pixel bytes, convert them by the linear rule in a plain loop into
//   the file's bytes, write a temporary file beside the output and rename it over
//   the output. Nothing is flushed, so the data may still be in memory only when
//   the program ends. It calls the system directly, as such a program would.
//
// Usage: tessaline-bench-baseline [--no-flush] BITMAP...

#include "AtomicFile.h"
#include "Buffers.h"
#include "HeightFile.h"
#include "RunWriter.h"
#include "TFileStream.h"
#include "TestConditions.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int kMultiplier = 23;

std::array<char, bitmap::kGeodataPixelBytes> g_pixels;
std::array<char, kHeightFileBytes> g_output;

void convertPlainly()
{
    const THeightFileHeader header;
    char *out = g_output.data();
    *out++ = char(header.MapNumber1);
    *out++ = char(header.MapNumber2);
    *out++ = char(header.Fixed128);
    for (const qint32 field : {header.Fixed4096, header.Fixed0, header.RowCount, header.ColumnCount}) {
        qToLittleEndian(field, out);
        out += sizeof field;
    }
    for (int cell = 0; cell < kGridCells; ++cell) {
        const int key = quint8(g_pixels[std::size_t(cell) * bitmap::kGeodataBytesPerPixel]);
        if (cell > 0)
            *out++ = 0;
        *out++ = 0;
        qToLittleEndian(qint16((key - 256) * kMultiplier), out);
        qToLittleEndian(qint16((key - 256) * kMultiplier - 32), out + 2);
        out += 4;
    }
}

bool succeeded(const std::optional<QString> &failure)
{
    if (failure)
        std::fprintf(stderr, "tessaline-bench-baseline: %s\n", qPrintable(*failure));
    return !failure;
}

bool readPixels(const QByteArray &path)
{
    return succeeded(
        platform::testing::readPlainly(path, bitmap::kClassicPixelOffset, g_pixels.data(), g_pixels.size()));
}

bool replacePlainly(const QByteArray &target)
{
    return succeeded(platform::testing::replacePlainly(target + ".plain", g_output.data(), g_output.size()));
}

bool convertWithoutFlush(const QString &input)
{
    const QByteArray path = QFile::encodeName(input);
    if (!readPixels(path))
        return false;
    convertPlainly();
    return replacePlainly(path);
}

bool copyWithFlush(const QString &input)
{
    try {
        platform::TFileStream stream = platform::TFileStream::openForReading(input);
        stream.readAt(bitmap::kClassicPixelOffset, g_pixels.data(), bitmap::kGeodataPixelBytes);
        for (std::size_t b = 0; b < g_pixels.size(); ++b)
            g_output[b] = g_pixels[b];
        platform::AtomicFile output = RunWriter::createUnclaimed(input + QStringLiteral(".out"));
        output.write(g_output.data(), qint64(g_output.size()));
        RunWriter::placeNow(std::move(output));
    } catch (const platform::FileError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    int first = 1;
    bool flush = true;
    if (argc > 1 && std::strcmp(argv[1], "--no-flush") == 0) {
        flush = false;
        ++first;
    }
    for (int i = first; i < argc; ++i) {
        const QString input = QString::fromLocal8Bit(argv[i]);
        if (!(flush ? copyWithFlush(input) : convertWithoutFlush(input)))
            return 1;
    }
    return 0;
}
