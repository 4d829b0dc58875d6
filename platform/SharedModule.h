// Loads a module of ours: a shared library that a program opens only when a run
// needs what is in it, so that its start stays light. A module is looked for
// beside the program (the build tree) and then in the installed module folder,
// found from the program's own folder, never from the library search path.
// A module once loaded stays loaded for the rest of the process.
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace platform {

struct ModuleSymbol {
    QFunctionPointer function = nullptr;
    QString failure; // why function is null: the loader's own words
};

// Where fileName is looked for, in order.
QStringList moduleLocations(const QString &fileName);

// Loads the module fileName and resolves symbol in it.
ModuleSymbol loadModuleSymbol(const QString &fileName, const char *symbol);

// A module whose one entry returns its Interface, loaded the first time it is
// asked for, from any thread; what it gave, or the loader's reason, stays.
template<typename Interface>
class LoadedModule {
public:
    LoadedModule(QString fileName, const char *entry)
        : m_fileName(std::move(fileName))
        , m_entry(entry)
    {
    }

    // Null when the module cannot be loaded; failure() then says why.
    const Interface *get() const
    {
        std::call_once(m_loading, [this] {
            const ModuleSymbol symbol = loadModuleSymbol(m_fileName, m_entry);
            if (symbol.function)
                m_interface = reinterpret_cast<const Interface *(*)()>(symbol.function)();
            else
                m_failure = symbol.failure;
        });
        return m_interface;
    }
    const QString &failure() const
    {
        get();
        return m_failure;
    }

private:
    const QString m_fileName;
    const char *const m_entry;
    mutable std::once_flag m_loading;
    mutable const Interface *m_interface = nullptr;
    mutable QString m_failure;
};

} // namespace platform
