#include "LoadedPictureCodec.h"

LoadedPictureCodec::LoadedPictureCodec()
    : m_module(QStringLiteral(TESSALINE_PICTURES_MODULE), kPictureCodecEntry)
{
}

QString LoadedPictureCodec::unavailableReason() const
{
    return m_module.get() ? QString() : m_module.failure();
}

// The reader asks unavailableReason() first; without a module nothing is decoded.
bitmap::DecodedPicture LoadedPictureCodec::decodePng(const QByteArray &file, bitmap::GeodataPixels pixels) const
{
    const PictureCodec *codec = m_module.get();
    return codec ? codec->decodePng(file, pixels) : bitmap::DecodedPicture();
}

QByteArray LoadedPictureCodec::formatOf(const QByteArray &head) const
{
    const PictureCodec *codec = m_module.get();
    return codec ? codec->formatOf(head) : QByteArray();
}

QByteArray LoadedPictureCodec::landscapePng(const THeightGrid &grid) const
{
    const PictureCodec *codec = m_module.get();
    return codec ? codec->landscapePng(grid) : QByteArray();
}

const LoadedPictureCodec &picturesModule()
{
    static const LoadedPictureCodec codec;
    return codec;
}
