#include "SharedModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace platform {

QStringList moduleLocations(const QString &fileName)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder + u'/' + fileName,
            programFolder + QStringLiteral("/" TESSALINE_MODULE_FOLDER_FROM_PROGRAM "/") + fileName};
}

ModuleSymbol loadModuleSymbol(const QString &fileName, const char *symbol)
{
    const QStringList locations = moduleLocations(fileName);
    // The first one present is the one meant; with none, the installed place
    // is tried for the loader to say what is missing.
    QString path = locations.constLast();
    for (const QString &location : locations) {
        if (QFileInfo::exists(location)) {
            path = location;
            break;
        }
    }
    QLibrary library(QFileInfo(path).absoluteFilePath());
    if (!library.load())
        return {nullptr, library.errorString()};
    if (const QFunctionPointer function = library.resolve(symbol))
        return {function, {}};
    return {nullptr, library.errorString()};
}

} // namespace platform
