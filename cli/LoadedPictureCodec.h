// The converter's PictureCodec: the pictures module, loaded the first time a
// tile needs it. When it cannot be loaded, unavailableReason() says why, and
// each tile that needs it fails with that reason while the others go on.
#pragma once

#include "PictureCodec.h"
#include "SharedModule.h"

class LoadedPictureCodec final : public PictureCodec {
public:
    LoadedPictureCodec();
    QString unavailableReason() const override;
    bitmap::DecodedPicture decodePng(const QByteArray &file, bitmap::GeodataPixels pixels) const override;
    QByteArray formatOf(const QByteArray &head) const override;
    QByteArray landscapePng(const THeightGrid &grid) const override;

private:
    platform::LoadedModule<PictureCodec> m_module;
};

// One per process: the module is loaded once.
const LoadedPictureCodec &picturesModule();
