// The pictures module: Qt Gui's picture decoder and the preview's PNG writer
// behind the converter's PictureCodec. It wraps the functions the window links
// directly; it holds no logic of its own.

#include "LandscapePng.h"
#include "PictureCodec.h"
#include "QtPictureDecoder.h"

namespace {

class QtPictureCodec final : public PictureCodec {
public:
    QString unavailableReason() const override { return {}; }
    platform::DecodedPicture decode(const QByteArray &file, const char *format,
                                    platform::GeodataPixels pixels) const override
    {
        return platform::qtPictureDecoder().decode(file, format, pixels);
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
