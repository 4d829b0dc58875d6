// Everything tessaline-convert needs from libpng and Qt Gui: decoding PNG
// pictures, naming other formats, and encoding the landscape preview as PNG. It
// lives in the pictures module (PicturesModule.cpp), which the converter loads
// only when a run needs it (LoadedPictureCodec), so that a bitmap converted
// without the preview never loads Qt Gui and its libraries.
//
// The module and the program come from one build and are installed together:
// this interface is their only contract, and no exception crosses it.
#pragma once

#include "Buffers.h"
#include "PictureDecoder.h"

#include <QByteArray>

class PictureCodec : public bitmap::PictureDecoder {
public:
    // The preview's PNG file; empty when it could not be encoded.
    virtual QByteArray landscapePng(const THeightGrid &grid) const = 0;
};

// The module's one exported function, returning its codec.
using PictureCodecEntry = const PictureCodec *(*)();
inline constexpr char kPictureCodecEntry[] = "tessalinePictureCodec";
