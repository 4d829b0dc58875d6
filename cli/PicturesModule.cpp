// The pictures module: the picture decoder and the preview's PNG writer
// behind the converter's PictureCodec. It wraps the functions the window links
// directly; it holds no logic of its own.

#include "LandscapePng.h"
#include "PictureCodec.h"
#include "QtPictureDecoder.h"

namespace {

class QtPictureCodec final : public PictureCodec {
public:
    QString unavailableReason() const override { return {}; }
    platform::DecodedPicture decodePng(const QByteArray &file, platform::GeodataPixels pixels) const override
    {
        return platform::qtPictureDecoder().decodePng(file, pixels);
    }
    QByteArray formatOf(const QByteArray &head) const override { return platform::qtPictureDecoder().formatOf(head); }
    QByteArray landscapePng(const THeightGrid &grid) const override { return ::landscapePng(grid); }
};

} // namespace

extern "C" Q_DECL_EXPORT const PictureCodec *tessalinePictureCodec()
{
    static const QtPictureCodec codec;
    return &codec;
}
