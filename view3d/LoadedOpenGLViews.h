// The OpenGL module, loaded the first time a 3D view is made, and whether this
// process can draw with it. Either answer stays for the rest of the process.
#pragma once

#include "SharedModule.h"
#include "TerrainSurface.h"

#include <optional>

class LoadedOpenGLViews {
public:
    LoadedOpenGLViews();

    // Null when the module does not load or no context can be made; then
    // unavailableReason() says which.
    const OpenGLTerrainViews *usable() const;
    QString unavailableReason() const;

private:
    platform::LoadedModule<OpenGLTerrainViews> m_module;
    mutable std::optional<bool> m_canMakeContext; // asked on the GUI thread only
};

const LoadedOpenGLViews &openGLViews();
