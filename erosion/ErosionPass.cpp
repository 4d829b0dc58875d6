#include "ErosionPass.h"

#include "ThermalErosion.h"
#include "WorkerThreads.h"

#include <algorithm>

namespace {

// The cells a region's droplets may touch: the region and half a region around
// it, so that two regions of one round, a region apart, never share a cell.
struct Region {
    CellBox reach;
};

std::vector<Region> regionsOf(const ErosionField &field, int columns, int rows)
{
    constexpr int margin = kRegionSide / 2;
    std::vector<Region> regions;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int left = column * kRegionSide;
            const int top = row * kRegionSide;
            const int right = std::min(field.width, left + kRegionSide);
            const int bottom = std::min(field.height, top + kRegionSide);
            regions.push_back({{std::max(0, left - margin), std::max(0, top - margin),
                                std::min(field.width, right + margin), std::min(field.height, bottom + margin)}});
        }
    }
    return regions;
}

struct Start {
    float x = 0;
    float y = 0;
};

// A droplet's start, the first two numbers of its generator.
Start startOf(const ErosionField &field, DropletRandom &random)
{
    // Anywhere a droplet can stand: between the first and the last cell centres.
    const float x = float(random.unit() * (field.width - 1));
    const float y = float(random.unit() * (field.height - 1));
    return {x, y};
}

class DropletSchedule {
public:
    DropletSchedule(ErosionField &field, const ErosionSettings &settings, WorkerThreads &workers)
        : m_field(field)
        , m_settings(settings)
        , m_workers(workers)
        , m_runner(DropletParameters::withStrength(settings.strength), field.width)
        , m_columns((field.width + kRegionSide - 1) / kRegionSide)
        , m_rows((field.height + kRegionSide - 1) / kRegionSide)
        , m_regions(regionsOf(field, m_columns, m_rows))
        , m_tallies(m_regions.size())
        , m_fallen(m_regions.size(), 0)
        , m_batch(m_regions.size())
    {
    }

    void run(const ErosionProgress &progress)
    {
        for (qint64 first = 0; first < m_settings.droplets; first += kDropletsPerBatch) {
            const qint64 count = std::min(kDropletsPerBatch, m_settings.droplets - first);
            sortIntoRegions(first, count);
            for (int round = 0; round < 4; ++round)
                runRound(round);
            if (progress.droplets)
                progress.droplets(first + count, m_settings.droplets);
        }
    }

    void addTo(ErosionReport &report) const
    {
        for (std::size_t region = 0; region < m_regions.size(); ++region) {
            report.material += m_tallies[region];
            report.droplets += m_fallen[region];
        }
    }

private:
    void sortIntoRegions(qint64 first, qint64 count)
    {
        for (std::vector<qint64> &droplets : m_batch)
            droplets.clear();
        for (qint64 droplet = first; droplet < first + count; ++droplet) {
            DropletRandom random(m_settings.seed, quint64(droplet));
            const Start start = startOf(m_field, random);
            const int column = std::min(m_columns - 1, int(start.x) / kRegionSide);
            const int row = std::min(m_rows - 1, int(start.y) / kRegionSide);
            m_batch[std::size_t(row * m_columns + column)].push_back(droplet);
        }
    }

    // The regions of one round lie an odd region apart from every other
    // round's: round = column parity + 2 × row parity.
    void runRound(int round)
    {
        std::vector<int> regions;
        for (int row = round / 2; row < m_rows; row += 2) {
            for (int column = round % 2; column < m_columns; column += 2) {
                const int region = row * m_columns + column;
                if (!m_batch[std::size_t(region)].empty())
                    regions.push_back(region);
            }
        }
        m_workers.run(int(regions.size()), [&](int item) { runRegion(regions[std::size_t(item)]); });
    }

    void runRegion(int region)
    {
        const Region &box = m_regions[std::size_t(region)];
        MaterialTally &tally = m_tallies[std::size_t(region)];
        for (const qint64 droplet : m_batch[std::size_t(region)]) {
            DropletRandom random(m_settings.seed, quint64(droplet));
            const Start start = startOf(m_field, random);
            if (m_runner.run(m_field, box.reach, start.x, start.y, random, tally))
                ++m_fallen[std::size_t(region)];
        }
    }

    ErosionField &m_field;
    const ErosionSettings &m_settings;
    WorkerThreads &m_workers;
    const DropletRunner m_runner;
    const int m_columns;
    const int m_rows;
    const std::vector<Region> m_regions;
    std::vector<MaterialTally> m_tallies;
    std::vector<qint64> m_fallen;
    std::vector<std::vector<qint64>> m_batch; // each region's droplets of this batch, in order
};

} // namespace

qint64 defaultDropletCount(qint64 cells)
{
    return cells / kCellsPerDroplet;
}

ErosionReport erodeField(ErosionField &field, const ErosionSettings &settings, const ErosionProgress &progress)
{
    ErosionReport report;
    WorkerThreads workers(settings.threads);
    // A droplet stands between four cells' centres: a field needs two of each way.
    if (field.width >= 2 && field.height >= 2 && settings.droplets > 0) {
        DropletSchedule schedule(field, settings, workers);
        schedule.run(progress);
        schedule.addTo(report);
    }
    ThermalErosion thermal;
    for (int pass = 0; pass < settings.thermalPasses; ++pass) {
        thermal.pass(field, workers, report.material);
        ++report.thermalPasses;
        if (progress.thermalPasses)
            progress.thermalPasses(pass + 1, settings.thermalPasses);
    }
    return report;
}
