// The one rule for how many written files a run keeps waiting to be put in
// place, so that flushing them in groups never runs the process out of
// descriptors.
#pragma once

#include <QtGlobal>

// How many written files wait to be put in place at once: as many as the limit
// of open files allows (each holds two descriptors), keeping reservedDescriptors
// for the rest of the work, but at least one item's files (a tile's bitmap and
// height file go together) and at most groupsInFlight groups of largestGroup.
struct FileGroups {
    qsizetype inFlight = 1;
    // Flushed and put in place together: what inFlight leaves each group.
    qsizetype perFlush = 1;

    static FileGroups withinDescriptorLimit(int reservedDescriptors, qsizetype filesPerItem, qsizetype largestGroup,
                                            qsizetype groupsInFlight = 1);
};
