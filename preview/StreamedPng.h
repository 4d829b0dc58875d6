// A 16-bit grey PNG written a row at a time, for pictures too large to hold
// whole: the world height map of a large world. Its bytes are exactly those
// Qt's PNG writer gives for the same picture (encodePng), chunk for chunk, so
// that a picture written row by row is the picture written at once.
//
// It holds no picture and writes no file: each piece of the file goes to the
// sink as libpng makes it, and whatever the sink throws ends the picture.
#pragma once

#include "FileKinds.h"

#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>

class StreamedPng {
public:
    using Sink = std::function<void(const char *data, qsizetype size)>;

    // Writes the signature and the chunks before the picture's rows. Throws
    // what the sink throws, or std::runtime_error with libpng's reason.
    StreamedPng(int width, int height, PictureKind kind, Sink sink);
    ~StreamedPng();
    StreamedPng(const StreamedPng &) = delete;
    StreamedPng &operator=(const StreamedPng &) = delete;

    // The next row, top row first: width values in the machine's byte order.
    void writeRow(const quint16 *values);
    // After the last row: the file's end.
    void finish();

private:
    struct Writer;
    std::unique_ptr<Writer> m_writer;
};
