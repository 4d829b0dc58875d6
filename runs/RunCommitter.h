// A job's output claimed through a run and put in place at once, as the window
// does for each job: the run refuses what would destroy work before the job
// creates its file.
#pragma once

#include "AtomicFile.h"
#include "OutputCommitter.h"
#include "Run.h"
#include "RunWriter.h"

class RunCommitter : public OutputCommitter {
public:
    // The run and input the next job's output belongs to.
    void setInput(Run &run, Run::InputId input)
    {
        m_run = &run;
        m_input = input;
    }

    std::optional<platform::OutputTarget> claimOutput(const QString &path) override
    {
        if (!m_run)
            return std::nullopt;
        return m_run->claim(m_input, path, FileKind::HeightFile);
    }
    void commitOutput(platform::AtomicFile &&file) override { RunWriter::placeNow(std::move(file)); }

private:
    Run *m_run = nullptr;
    Run::InputId m_input = 0;
};
