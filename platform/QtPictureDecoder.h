// The picture decoder of Qt Gui's image readers: BMP and PNG pictures of any
// layout into the geodata pixel block. Linked into the window and the tests;
// tessaline-convert reaches it only through its pictures module, so that its
// start never loads Qt Gui.
#pragma once

#include "PictureDecoder.h"

namespace platform {

class QtPictureDecoder final : public PictureDecoder {
public:
    QString unavailableReason() const override { return {}; }
    DecodedPicture decode(const QByteArray &file, const char *format, GeodataPixels pixels) const override;
    QByteArray formatOf(const QByteArray &head) const override;
};

// One per process. Decoding reuses process-wide memory: one thread decodes at a time.
const PictureDecoder &qtPictureDecoder();

} // namespace platform
