// The palette of the table method: keys 56 to 165, in ascending order, each with a
// height on the line 341 × key − 26,495. Keys outside that range have no entry.
#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

inline constexpr int kPaletteFirstKey = 56;
inline constexpr int kPaletteLastKey = 165;

constexpr qint16 paletteHeightOfKey(int key)
{
    return qint16(341 * key - 26495);
}

// The first entry whose key equals the given byte, as a search from the table's
// first row to its last would find it.
constexpr std::optional<qint16> paletteLookup(quint8 key)
{
    if (key < kPaletteFirstKey || key > kPaletteLastKey)
        return std::nullopt;
    return paletteHeightOfKey(key);
}
