#include "RunWriter.h"

#include <algorithm>

RunWriter::RunWriter(Run &run, qsizetype perFlush)
    : m_run(run)
    , m_perFlush(std::max(perFlush, qsizetype(1)))
{
}

RunWriter::~RunWriter()
{
    m_group.discardAll();
}

platform::AtomicFile RunWriter::create(Run::InputId input, const QString &path, FileKind kind)
{
    return create(path, m_run.claim(input, path, kind));
}

platform::AtomicFile RunWriter::create(const QString &path, const platform::OutputTarget &target)
{
    return platform::AtomicFile::create(path, target);
}

platform::AtomicFile RunWriter::createUnclaimed(const QString &path)
{
    return platform::AtomicFile::create(path);
}

void RunWriter::writeNow(Run::InputId input, const QString &path, FileKind kind, QByteArrayView bytes)
{
    writeNow(path, m_run.claim(input, path, kind), bytes);
}

void RunWriter::writeNow(const QString &path, const platform::OutputTarget &target, QByteArrayView bytes)
{
    platform::AtomicFile file = create(path, target);
    file.write(bytes.data(), bytes.size());
    placeNow(std::move(file));
}

void RunWriter::placeNow(platform::AtomicFile &&file)
{
    file.commit();
}

std::vector<RunWriter::Placed> RunWriter::add(Run::InputId input, const QString &path, FileKind kind,
                                              QByteArrayView bytes)
{
    platform::AtomicFile file = create(input, path, kind);
    file.write(bytes.data(), bytes.size());
    return add(input, std::move(file));
}

std::vector<RunWriter::Placed> RunWriter::add(Run::InputId input, platform::AtomicFile &&file)
{
    m_group.add(std::move(file));
    m_groupInputs.push_back(input);
    if (m_group.size() < m_perFlush)
        return {};
    return placeAdded();
}

std::vector<RunWriter::Placed> RunWriter::placeAdded()
{
    std::vector<Placed> results = m_group.commitAll();
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].error)
            continue;
        if (m_groupInputs[i] == Run::kWholeRun)
            m_run.failedRun(results[i].error->message());
        else
            m_run.failed(m_groupInputs[i], results[i].error->message());
    }
    m_groupInputs.clear();
    return results;
}
