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
    bitmap::DecodedPicture decodePng(const QByteArray &file, bitmap::GeodataPixels pixels) const override
    {
        return bitmap::qtPictureDecoder().decodePng(file, pixels);
    }
    QByteArray formatOf(const QByteArray &head) const override { return bitmap::qtPictureDecoder().formatOf(head); }
    QByteArray landscapePng(const THeightGrid &grid) const override { return ::landscapePng(grid); }
};

} // namespace

extern "C" Q_DECL_EXPORT const PictureCodec *tessalinePictureCodec()
{
    static const QtPictureCodec codec;
    return &codec;
}
