#include "DropletErosion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The height and the slope where a droplet is, between four cells' centres.
struct Sample {
    float height = 0;
    float slopeX = 0;
    float slopeY = 0;
};

// Whether the four cells around (x, y) lie in the box and have ground. A
// negative position truncates towards zero, so it is tested first.
bool canSample(const ErosionField &field, const CellBox &box, float x, float y)
{
    if (!(x >= float(box.left) && y >= float(box.top)))
        return false;
    const int cx = int(x);
    const int cy = int(y);
    if (cx + 1 >= box.right || cy + 1 >= box.bottom)
        return false;
    if (field.ground.empty())
        return true;
    const qsizetype at = qsizetype(cy) * field.width + cx;
    return field.hasGround(at) && field.hasGround(at + 1) && field.hasGround(at + field.width)
        && field.hasGround(at + field.width + 1);
}

Sample sampleAt(const ErosionField &field, float x, float y)
{
    const int cx = int(x);
    const int cy = int(y);
    const float fx = x - float(cx);
    const float fy = y - float(cy);
    const float *cell = field.heights.data() + qsizetype(cy) * field.width + cx;
    const float northWest = cell[0];
    const float northEast = cell[1];
    const float southWest = cell[field.width];
    const float southEast = cell[field.width + 1];
    Sample sample;
    sample.slopeX = (northEast - northWest) * (1 - fy) + (southEast - southWest) * fy;
    sample.slopeY = (southWest - northWest) * (1 - fx) + (southEast - northEast) * fx;
    sample.height
        = northWest * (1 - fx) * (1 - fy) + northEast * fx * (1 - fy) + southWest * (1 - fx) * fy + southEast * fx * fy;
    return sample;
}

// Spreads amount over the four cells around (x, y), nearer ones more.
void depositAt(ErosionField &field, float x, float y, float amount)
{
    const int cx = int(x);
    const int cy = int(y);
    const float fx = x - float(cx);
    const float fy = y - float(cy);
    float *cell = field.heights.data() + qsizetype(cy) * field.width + cx;
    cell[0] += amount * (1 - fx) * (1 - fy);
    cell[1] += amount * fx * (1 - fy);
    cell[field.width] += amount * (1 - fx) * fy;
    cell[field.width + 1] += amount * fx * fy;
}

} // namespace

DropletParameters DropletParameters::withStrength(double strength)
{
    DropletParameters parameters;
    parameters.erosion = float(std::min(1.0, parameters.erosion * strength));
    parameters.deposition = float(std::min(1.0, parameters.deposition * strength));
    return parameters;
}

MaterialTally &MaterialTally::operator+=(const MaterialTally &other)
{
    removed += other.removed;
    deposited += other.deposited;
    lostOverEdge += other.lostOverEdge;
    return *this;
}

DropletRandom::DropletRandom(quint64 seed, quint64 droplet)
    : m_state(seed ^ (droplet * 0xD1B54A32D192ED03ULL))
{
    // Neighbouring numbers give unrelated streams once mixed.
    next();
}

quint64 DropletRandom::next()
{
    quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

DropletRunner::DropletRunner(const DropletParameters &parameters, int fieldWidth)
    : m_parameters(parameters)
{
    constexpr int radius = kDropletErosionRadius;
    float sum = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const float weight = float(radius) - std::sqrt(float(dx * dx + dy * dy));
            if (weight <= 0)
                continue;
            m_kernel.push_back({qsizetype(dy) * fieldWidth + dx, weight});
            sum += weight;
        }
    }
    for (KernelCell &cell : m_kernel)
        cell.weight /= sum;
}

float DropletRunner::erodeAround(ErosionField &field, const CellBox &box, float x, float y, float amount) const
{
    // x and y are never negative: adding a half and truncating rounds.
    const int cx = int(x + 0.5f);
    const int cy = int(y + 0.5f);
    constexpr int radius = kDropletErosionRadius;
    // The world's edge and missing ground are where water leaves and nothing
    // ever settles: ground taken beside them is never given back, and the
    // cells there would be dug into pits. So the ground within the radius of
    // them stays, a bank that the cells behind it wear down to and no further.
    if (cx - radius < box.left || cy - radius < box.top || cx + radius >= box.right || cy + radius >= box.bottom)
        return 0;
    const qsizetype centre = qsizetype(cy) * field.width + cx;
    if (!field.ground.empty()) {
        for (const KernelCell &cell : m_kernel) {
            if (!field.hasGround(centre + cell.offset))
                return 0;
        }
    }
    float *heights = field.heights.data() + centre;
    float taken = 0;
    for (const KernelCell &cell : m_kernel) {
        float &height = heights[cell.offset];
        // Never below the lowest key: there is no ground beneath it to take.
        const float take = std::min(amount * cell.weight, std::max(0.0f, height - kLowestKeyHeight));
        height -= take;
        taken += take;
    }
    return taken;
}

bool DropletRunner::run(ErosionField &field, const CellBox &box, float x, float y, DropletRandom &random,
                        MaterialTally &tally) const
{
    if (!canSample(field, box, x, y))
        return false;
    const DropletParameters &p = m_parameters;
    float directionX = 0;
    float directionY = 0;
    float speed = 1;
    float water = 1;
    float sediment = 0;
    for (int step = 0; step < kDropletSteps; ++step) {
        const Sample here = sampleAt(field, x, y);
        directionX = directionX * p.inertia - here.slopeX * (1 - p.inertia);
        directionY = directionY * p.inertia - here.slopeY * (1 - p.inertia);
        const float length = std::sqrt(directionX * directionX + directionY * directionY);
        if (length > 1e-6f) {
            directionX /= length;
            directionY /= length;
        } else {
            // Flat ground shows no way down: any way will do.
            const double angle = random.unit() * 2 * std::numbers::pi;
            directionX = float(std::cos(angle));
            directionY = float(std::sin(angle));
        }
        const float nextX = x + directionX;
        const float nextY = y + directionY;
        if (!canSample(field, box, nextX, nextY)) {
            tally.lostOverEdge += sediment;
            return true;
        }
        const float drop = sampleAt(field, nextX, nextY).height - here.height; // negative downhill
        const float capacity = std::max(-drop, p.minimumSlope) * speed * water * p.capacity;
        if (sediment > capacity || drop > 0) {
            // Uphill it fills the hollow behind it, at most to the next height.
            const float amount = drop > 0 ? std::min(drop, sediment) : (sediment - capacity) * p.deposition;
            depositAt(field, x, y, amount);
            sediment -= amount;
            tally.deposited += amount;
        } else {
            // Never deeper than the step goes down, or it would dig a pit.
            const float amount = std::min((capacity - sediment) * p.erosion, -drop);
            const float taken = erodeAround(field, box, x, y, amount);
            sediment += taken;
            tally.removed += taken;
        }
        speed = std::sqrt(std::max(0.0f, speed * speed - drop * p.gravity));
        water *= 1 - p.evaporation;
        x = nextX;
        y = nextY;
    }
    // Its water gone, what it still carries settles where it stopped.
    depositAt(field, x, y, sediment);
    tally.deposited += sediment;
    return true;
}
