// The converter's PictureCodec: the pictures module, loaded the first time a
// tile needs it. When it cannot be loaded, unavailableReason() says why, and
// each tile that needs it fails with that reason while the others go on.
#pragma once

#include "PictureCodec.h"

#include <mutex>

class LoadedPictureCodec final : public PictureCodec {
public:
    QString unavailableReason() const override;
    platform::DecodedPicture decodePng(const QByteArray &file, platform::GeodataPixels pixels) const override;
    QByteArray formatOf(const QByteArray &head) const override;
    QByteArray landscapePng(const THeightGrid &grid) const override;

private:
    const PictureCodec *loaded() const;

    mutable std::once_flag m_loading;
    mutable const PictureCodec *m_codec = nullptr;
    mutable QString m_failure;
};

// One per process: the module is loaded once.
const LoadedPictureCodec &picturesModule();
