// Loads a module of ours: a shared library that a program opens only when a run
// needs what is in it, so that its start stays light. A module is looked for
// beside the program (the build tree) and then in the installed module folder,
// found from the program's own folder, never from the library search path.
// A module once loaded stays loaded for the rest of the process.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

struct ModuleSymbol {
    QFunctionPointer function = nullptr;
    QString failure; // why function is null: the loader's own words
};

// Where fileName is looked for, in order.
QStringList moduleLocations(const QString &fileName);

// Loads the module fileName and resolves symbol in it.
ModuleSymbol loadModuleSymbol(const QString &fileName, const char *symbol);

} // namespace platform
