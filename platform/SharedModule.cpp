#include "SharedModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>

namespace platform {

QStringList moduleLocations(const QString &fileName)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder + u'/' + fileName,
            programFolder + QStringLiteral("/" TESSALINE_MODULE_FOLDER_FROM_PROGRAM "/") + fileName};
}

ModuleSymbol loadModuleSymbol(const QString &fileName, const char *symbol)
{
    // The first one present is the one meant. Where there is none, the loader's
    // message would name a variant of the name it tried last, so we say it.
    const QStringList locations = moduleLocations(fileName);
    const auto present = std::find_if(locations.cbegin(), locations.cend(),
                                      [](const QString &location) { return QFileInfo::exists(location); });
    if (present == locations.cend()) {
        QStringList folders;
        for (const QString &location : locations)
            folders += u'"' + QDir::toNativeSeparators(QFileInfo(location).absolutePath()) + u'"';
        return {nullptr, QStringLiteral("%1 is neither in %2").arg(fileName, folders.join(QStringLiteral(" nor in ")))};
    }
    QLibrary library(QFileInfo(*present).absoluteFilePath());
    if (!library.load())
        return {nullptr, library.errorString()};
    if (const QFunctionPointer function = library.resolve(symbol))
        return {function, {}};
    return {nullptr, library.errorString()};
}

} // namespace platform
