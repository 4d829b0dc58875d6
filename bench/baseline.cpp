// The floor a conversion cannot go below: per tile, read the 196,608 pixel bytes
// and write a file of the converted size through the same all-or-nothing output
// (temporary file, flush to disk, rename), with no conversion in between.
//
// Usage: tessaline-bench-baseline BITMAP...

#include "AtomicFile.h"
#include "Buffers.h"
#include "HeightFile.h"
#include "TFileStream.h"

#include <QString>

#include <array>
#include <cstdio>

namespace {

std::array<char, kPixelBlockBytes> g_pixels;
std::array<char, kHeightFileBytes> g_output;

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QString input = QString::fromLocal8Bit(argv[i]);
        try {
            platform::TFileStream stream = platform::TFileStream::openForReading(input);
            stream.readAt(kPixelDataOffset, g_pixels.data(), kPixelBlockBytes);
            for (std::size_t b = 0; b < g_pixels.size(); ++b)
                g_output[b] = g_pixels[b];
            platform::AtomicFile output = platform::AtomicFile::create(input + QStringLiteral(".out"));
            output.write(g_output.data(), qint64(g_output.size()));
            output.commit();
        } catch (const platform::FileError &error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    return 0;
}
