// Decodes a PNG file into the geodata pixel block: the part of reading a geodata
// bitmap that needs libraries beyond Qt Core. The reader (GeodataBitmap) checks
// headers and reads every BMP itself and asks a decoder only for what it cannot
// read alone, so a run that meets no PNG never loads them. Qt Core types only,
// so that a decoder can live in a module loaded at run time.
#pragma once

#include "ClassicBitmap.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <span>

namespace bitmap {

using GeodataPixels = std::span<quint8, kGeodataPixelBytes>;

// A pixel of the block holds blue, green and red, as a classic bitmap stores them.
inline void storeGeodataColour(quint8 *pixel, quint8 blue, quint8 green, quint8 red)
{
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
}

// Why a picture whose colour indices go past its colour table is refused: the
// index has no colour, and black would pass for the deepest height.
inline QString colourPastTableReason(int index, int colours)
{
    return QStringLiteral("it uses colour %1 of a colour table of %2 colours").arg(index).arg(colours);
}

struct DecodedPicture {
    enum class Outcome {
        Decoded,
        OtherSize,
        Faulty,  // whole, but not a geodata bitmap; reason says why
        Damaged, // its data is broken; reason is the decoder's account
    };
    Outcome outcome = Outcome::Damaged;
    QSize size; // the picture's size where known
    QString reason;
};

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;

    // Empty while the decoder can be used; otherwise why it cannot.
    virtual QString unavailableReason() const = 0;
    // Decodes a whole PNG file into pixels, stored as a classic bottom-up 24-bit
    // bitmap of the same picture stores them. Only on Decoded do pixels hold the
    // picture. Nothing is printed, whatever the file holds.
    virtual DecodedPicture decodePng(const QByteArray &file, GeodataPixels pixels) const = 0;
    // The format of the file that starts with head as Qt names it ("jpeg"), or
    // empty when no reader knows it.
    virtual QByteArray formatOf(const QByteArray &head) const = 0;
};

} // namespace bitmap
