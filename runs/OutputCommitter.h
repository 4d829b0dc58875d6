// Where a conversion job's output goes through a run: the job asks it to claim
// the output before anything is created, then hands it the written file to put
// in place. The window's committer puts each file in place at once, the
// converter's hands it on to be flushed with others.
#pragma once

#include "AtomicFile.h"
#include "OutputTarget.h"

#include <QString>

#include <optional>

class OutputCommitter {
public:
    virtual ~OutputCommitter() = default;
    // Throws platform::FileError when the run refuses the output; otherwise
    // gives where the path leads, for the output to be created there.
    virtual std::optional<platform::OutputTarget> claimOutput(const QString &path) = 0;
    virtual void commitOutput(platform::AtomicFile &&file) = 0;
};
