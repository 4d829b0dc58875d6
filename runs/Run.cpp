#include "Run.h"

#include "FileError.h"
#include "FileNames.h"
#include "NumberText.h"
#include "SysUtils.h"

namespace {

using platform::FileError;

[[noreturn]] void refuse(const QString &output, const QString &reason)
{
    throw outputNotMade(output, reason);
}

} // namespace

platform::FileError outputNotMade(const QString &output, const QString &reason)
{
    return FileError(FileError::Operation::Create, output, reason);
}

QString skippedText(const QString &input, const QString &reason)
{
    return QStringLiteral("Skipped \"%1\": %2").arg(platform::fullPath(input), reason);
}

QString RunReport::summaryLine() const
{
    QString verb;
    switch (work) {
    case RunWork::Convert:
        verb = QStringLiteral("converted");
        break;
    case RunWork::Inspect:
        verb = QStringLiteral("inspected");
        break;
    case RunWork::Save:
        verb = QStringLiteral("saved");
        break;
    case RunWork::Cut:
        verb = QStringLiteral("cut");
        break;
    case RunWork::Erode:
        verb = QStringLiteral("eroded");
        break;
    }
    QString line = QStringLiteral("%1 %2, ").arg(groupedNumber(done), verb);
    if (skipped > 0)
        line += QStringLiteral("%1 skipped, ").arg(groupedNumber(skipped));
    return line + QStringLiteral("%1 failed").arg(groupedNumber(failed));
}

int RunReport::exitStatus() const
{
    const bool allWell = failed == 0 && !interrupted && notDone == 0;
    switch (work) {
    case RunWork::Convert:
        // A run that converted nothing, every input passed over, did not do
        // what was asked of it.
        return allWell && done > 0 ? 0 : 1;
    case RunWork::Inspect:
    case RunWork::Save:
    case RunWork::Cut:
    case RunWork::Erode:
        return allWell ? 0 : 1;
    }
    return 1;
}

Run::Run(RunWork work, FileKindRule kinds, Listener listener)
    : m_work(work)
    , m_kinds(kinds)
    , m_listener(std::move(listener))
{
}

Run::InputId Run::addSources(const QStringList &inputs)
{
    const InputId first = InputId(m_inputs.size());
    for (const QString &input : inputs) {
        m_inputs.push_back({input});
        if (const std::optional<platform::FileIdentity> identity = platform::fileIdentity(input))
            m_sources.emplace(*identity, input);
    }
    return first;
}

Run::InputId Run::addInput(const QString &input)
{
    m_inputs.push_back({input});
    return InputId(m_inputs.size() - 1);
}

platform::OutputTarget Run::claim(InputId input, const QString &output, FileKind kind)
{
    const platform::OutputTarget target = platform::resolveOutputTarget(output);
    checkNotSource(output, target);
    checkNotClaimed(input, output, target);
    checkKind(output, target, kind);

    const Claim claim {input, output};
    m_claimedNames.emplace(NameInFolder {target.folderIdentity, target.name}, claim);
    if (target.existing)
        m_claimedFiles.emplace(target.existing->identity, claim);
    return target;
}

platform::OutputTarget Run::claimSource(InputId input, FileKind kind)
{
    const QString &output = inputName(input);
    const platform::OutputTarget target = platform::resolveOutputTarget(output);
    const bool isItsSource = target.existing && m_sources.contains(target.existing->identity)
        && m_sources.at(target.existing->identity) == output;
    if (!isItsSource)
        refuse(output, QStringLiteral("It is no longer the file this run read"));
    checkNotClaimed(input, output, target);
    checkKind(output, target, kind);
    const Claim claim {input, output};
    m_claimedNames.emplace(NameInFolder {target.folderIdentity, target.name}, claim);
    m_claimedFiles.emplace(target.existing->identity, claim);
    return target;
}

void Run::checkNotSource(const QString &output, const platform::OutputTarget &target)
{
    if (!target.existing)
        return;
    const platform::FileIdentity identity = target.existing->identity;
    const auto source = m_sources.find(identity);
    if (source == m_sources.end() || m_ownFiles.contains(identity))
        return;
    // The run's own earlier output, given again among the inputs, is passed
    // over rather than read, so its new version may take its place.
    if (m_isOwnFile && m_isOwnFile(source->second)) {
        m_ownFiles.insert(identity);
        return;
    }
    refuse(output, QStringLiteral("It is an input of this run"));
}

void Run::checkNotClaimed(InputId input, const QString &output, const platform::OutputTarget &target) const
{
    const Claim *first = nullptr;
    if (const auto named = m_claimedNames.find({target.folderIdentity, target.name}); named != m_claimedNames.end())
        first = &named->second;
    else if (target.existing) {
        if (const auto file = m_claimedFiles.find(target.existing->identity); file != m_claimedFiles.end())
            first = &file->second;
    }
    if (!first)
        return;
    // The first input keeps the file; the others would silently leave only
    // the last one's output.
    const auto named = [this](InputId claimant) {
        return claimant == kWholeRun ? QStringLiteral("the run as a whole")
                                     : QStringLiteral("\"%1\"").arg(platform::fullPath(inputName(claimant)));
    };
    if (first->input == kWholeRun)
        refuse(output,
               QStringLiteral("It was already written in this run, so it is not written from %1").arg(named(input)));
    refuse(output,
           QStringLiteral("It was already written in this run from %1, so it is not written from %2")
               .arg(named(first->input), named(input)));
}

void Run::checkKind(const QString &output, const platform::OutputTarget &target, FileKind kind) const
{
    // What is not a regular file is refused when the output is created.
    if (!target.existing || !target.existing->isRegularFile)
        return;
    const QByteArray head = platform::readFileHead(target.path(), m_kinds.headBytes);
    if (const std::optional<QString> refusal = m_kinds.replacementRefusal(kind, head, target.existing->size))
        refuse(output, *refusal);
}

void Run::done(InputId input)
{
    Input &entry = m_inputs.at(std::size_t(input));
    if (entry.outcome == InputOutcome::Pending)
        entry.outcome = InputOutcome::Done;
}

void Run::skipped(InputId input, const QString &reason)
{
    Input &entry = m_inputs.at(std::size_t(input));
    entry.outcome = InputOutcome::Skipped;
    if (m_listener.skipped)
        m_listener.skipped(entry.name, reason);
}

void Run::failed(InputId input, const QString &message)
{
    m_inputs.at(std::size_t(input)).outcome = InputOutcome::Failed;
    m_failures << message;
    if (m_listener.failed)
        m_listener.failed(message);
}

void Run::failedRun(const QString &message)
{
    ++m_runFailures;
    if (message.isEmpty())
        return;
    m_failures << message;
    if (m_listener.failed)
        m_listener.failed(message);
}

RunReport Run::report() const
{
    RunReport report;
    report.work = m_work;
    report.interrupted = m_interrupted;
    report.failures = m_failures;
    report.failed = m_runFailures;
    for (const Input &input : m_inputs) {
        switch (input.outcome) {
        case InputOutcome::Pending:
            ++report.notDone;
            break;
        case InputOutcome::Done:
            ++report.done;
            break;
        case InputOutcome::Skipped:
            ++report.skipped;
            break;
        case InputOutcome::Failed:
            ++report.failed;
            break;
        }
    }
    return report;
}
