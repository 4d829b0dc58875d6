#include "FileGroups.h"

#include "AtomicFile.h"

#include <algorithm>

FileGroups FileGroups::withinDescriptorLimit(int reservedDescriptors, qsizetype filesPerItem, qsizetype largestGroup,
                                             qsizetype groupsInFlight)
{
    // A run must never run out of descriptors: under a low limit fewer files
    // wait, down to one item's.
    FileGroups groups;
    groups.inFlight = std::clamp(platform::pendingFilesWithinDescriptorLimit(reservedDescriptors), filesPerItem,
                                 groupsInFlight * largestGroup);
    groups.perFlush = std::clamp(groups.inFlight / groupsInFlight, qsizetype(1), largestGroup);
    return groups;
}
