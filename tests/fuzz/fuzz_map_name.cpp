// The map name a file name suggests, against a second statement of the rule:
// in the text after the last "/", the two characters before the first "_", the
// "_" and up to two after it; nothing when the "_" comes too early or is missing.
// Whatever the path, the result must never hold a path delimiter, since it names
// a file beside the bitmap.

#include "FuzzCheck.h"
#include "MapName.h"

#include <cstdint>
#include <string>

namespace {

std::u16string referenceMapName(const std::u16string &path)
{
    const std::size_t slash = path.rfind(u'/');
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const std::size_t underscore = name.find(u'_');
    if (underscore == std::u16string::npos || underscore < 2)
        return {};
    return name.substr(underscore - 2, 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString mapName = mapNameForFileName(path);
    const QString detail = QStringLiteral("path %1 gave %2").arg(quoted(path), quoted(mapName));

    fuzzCheck(!mapName.contains(u'/'), "the map name holds no path delimiter", detail);
    fuzzCheck(mapName.size() <= 5, "the map name is at most 5 characters", detail);
    fuzzCheck(mapName.isEmpty() || mapName[2] == u'_', "a map name has its underscore third", detail);
    fuzzCheck(mapName.toStdU16String() == referenceMapName(path.toStdU16String()), "the map name follows the rule",
              detail
                  + QStringLiteral(", expected %1")
                        .arg(quoted(QString::fromStdU16String(referenceMapName(path.toStdU16String())))));
    return 0;
}
