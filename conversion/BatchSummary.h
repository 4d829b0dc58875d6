// The closing line of a run over many files, as the window's status bar and the
// command-line tools on a terminal show it: "1,024 converted, 2 failed".
#pragma once

#include <QString>

enum class BatchWork { Converted, Inspected };

QString batchSummary(BatchWork work, int succeeded, int failed);
