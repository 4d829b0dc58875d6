// The palette of the table method: keys 56 to 165, in ascending order, each with a
// height on the line 341 × key − 26,495. Keys outside that range have no entry.
#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

inline constexpr int kPaletteFirstKey = 56;
inline constexpr int kPaletteLastKey = 165;
inline constexpr int kPaletteHeightPerKey = 341;
inline constexpr int kPaletteHeightOfKeyZero = -26495;

constexpr qint16 paletteHeightOfKey(int key)
{
    return qint16(kPaletteHeightPerKey * key + kPaletteHeightOfKeyZero);
}

// The key whose palette entry has this height, if any.
constexpr std::optional<quint8> paletteKeyOfHeight(int height)
{
    const int scaled = height - kPaletteHeightOfKeyZero;
    if (scaled % kPaletteHeightPerKey != 0)
        return std::nullopt;
    const int key = scaled / kPaletteHeightPerKey;
    if (key < kPaletteFirstKey || key > kPaletteLastKey)
        return std::nullopt;
    return quint8(key);
}

// The first entry whose key equals the given byte, as a search from the table's
// first row to its last would find it.
constexpr std::optional<qint16> paletteLookup(quint8 key)
{
    if (key < kPaletteFirstKey || key > kPaletteLastKey)
        return std::nullopt;
    return paletteHeightOfKey(key);
}
