#include "LoadedPictureCodec.h"

#include "SharedModule.h"

const PictureCodec *LoadedPictureCodec::loaded() const
{
    std::call_once(m_loading, [this] {
        const platform::ModuleSymbol entry
            = platform::loadModuleSymbol(QStringLiteral(TESSALINE_PICTURES_MODULE), kPictureCodecEntry);
        if (entry.function)
            m_codec = reinterpret_cast<PictureCodecEntry>(entry.function)();
        else
            m_failure = entry.failure;
    });
    return m_codec;
}

QString LoadedPictureCodec::unavailableReason() const
{
    return loaded() ? QString() : m_failure;
}

// The reader asks unavailableReason() first; without a module nothing is decoded.
platform::DecodedPicture LoadedPictureCodec::decodePng(const QByteArray &file, platform::GeodataPixels pixels) const
{
    const PictureCodec *codec = loaded();
    return codec ? codec->decodePng(file, pixels) : platform::DecodedPicture();
}

QByteArray LoadedPictureCodec::formatOf(const QByteArray &head) const
{
    const PictureCodec *codec = loaded();
    return codec ? codec->formatOf(head) : QByteArray();
}

QByteArray LoadedPictureCodec::landscapePng(const THeightGrid &grid) const
{
    const PictureCodec *codec = loaded();
    return codec ? codec->landscapePng(grid) : QByteArray();
}

const LoadedPictureCodec &picturesModule()
{
    static const LoadedPictureCodec codec;
    return codec;
}
