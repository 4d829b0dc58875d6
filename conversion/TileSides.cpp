#include "TileSides.h"

TileSide oppositeSide(TileSide side)
{
    switch (side) {
    case TileSide::North:
        return TileSide::South;
    case TileSide::East:
        return TileSide::West;
    case TileSide::South:
        return TileSide::North;
    case TileSide::West:
        return TileSide::East;
    }
    return side;
}
