#!/usr/bin/python3
"""Writes a real elevation model as an ESRI ASCII grid for tessaline-cut.

The model is the Jacksboro fault DEM that Debian's python-matplotlib-data ships
for matplotlib's shading examples: 344 rows of 403 heights in metres, three
arc-seconds (about 90 m) apart, on the Cumberland Plateau in Tennessee. An
ASCII grid is plain text that GDAL reads with no Python bindings, so numpy
(Debian's python3-numpy) is all this needs.

Usage: examples/make_terrain.py OUT.asc [DEM.npz]
"""

import sys

import numpy

DEFAULT_DEM = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz"


def main(arguments):
    if len(arguments) not in (1, 2):
        sys.exit(__doc__.strip().splitlines()[-1])
    output = arguments[0]
    dem = numpy.load(arguments[1] if len(arguments) == 2 else DEFAULT_DEM)
    heights = dem["elevation"]
    rows, columns = heights.shape
    # The archive's "ymin" is the latitude of its first row, the northern edge,
    # and "ymax" the southern one; a grid's rows are written north first too,
    # but it is placed by its south-western corner.
    header = (
        f"ncols {columns}\n"
        f"nrows {rows}\n"
        f"xllcorner {float(dem['xmin'])!r}\n"
        f"yllcorner {min(float(dem['ymin']), float(dem['ymax']))!r}\n"
        f"cellsize {float(dem['dx'])!r}\n"
    )
    with open(output, "w", encoding="ascii") as grid:
        grid.write(header)
        numpy.savetxt(grid, heights, fmt="%d")
    print(f"{output}: {columns} x {rows} cells, {heights.min()} to {heights.max()} m")


if __name__ == "__main__":
    main(sys.argv[1:])
