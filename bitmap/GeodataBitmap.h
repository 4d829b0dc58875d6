// Reads a geodata bitmap into the pixel block: 256 rows of 256 three-byte pixels,
// row 1 being the picture's bottom row, blue in each pixel's first byte, exactly
// as a classic bottom-up 24-bit bitmap stores them behind its 54-byte header.
//
// A file in that classic layout is taken as it lies, without decoding, so its
// result and its cost stay what they always were. Any other BMP or PNG file is
// decoded as a picture and written into the block as the classic file of the same
// picture would hold it, so one picture gives one height file whatever layout an
// editor chose. What is not a 256 × 256 picture is refused with a FileError; the
// reader never guesses. It knows nothing of the files the conversion writes.
// PNG pictures are decoded by the PictureDecoder it is given; every BMP, and
// every refusal that a header or a file's first bytes show, needs none. Reading
// reuses process-wide memory, like the conversion's buffers: one thread reads at
// a time.
#pragma once

#include "PictureDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace platform {
class TFileStream;
}

namespace bitmap {

enum class BitmapReading {
    // The classic layout as it lies; any other file decoded as a picture or refused.
    Picture,
    // The bytes from offset 54 of any file long enough, header unread, as the
    // converter always did: for whoever relies on that.
    Raw,
};

// Fills every byte of pixels, or throws FileError (Cannot read file "…". reason)
// naming the file and why it is no geodata bitmap. After a throw the block holds
// no meaningful pixels.
void readGeodataBitmap(platform::TFileStream &input, GeodataPixels pixels, BitmapReading reading,
                       const PictureDecoder &decoder);

// Picture formats other than BMP and PNG, told by their first bytes whatever
// the file's length, so that a picture saved in the wrong format is named for
// what it is: "JPEG", "GIF", "TIFF", "WebP"; empty for anything else.
QString foreignPictureFormat(QByteArrayView head);
// Either byte order's TIFF signature.
bool isTiffHead(QByteArrayView head);

} // namespace bitmap
