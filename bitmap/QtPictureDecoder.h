// The picture decoder: PNG pictures of every colour type and depth into the
// geodata pixel block through libpng, with libpng's messages kept for the
// refusal rather than printed (Qt's own PNG reader lets libpng print them), and
// other formats named by Qt Gui's image readers. Linked into the window and the
// tests; tessaline-convert reaches it only through its pictures module, so that
// its start never loads these libraries.
#pragma once

#include "PictureDecoder.h"

namespace bitmap {

class QtPictureDecoder final : public PictureDecoder {
public:
    QString unavailableReason() const override { return {}; }
    DecodedPicture decodePng(const QByteArray &file, GeodataPixels pixels) const override;
    QByteArray formatOf(const QByteArray &head) const override;
};

// One per process. Decoding reuses process-wide memory: one thread decodes at a time.
const PictureDecoder &qtPictureDecoder();

} // namespace bitmap
