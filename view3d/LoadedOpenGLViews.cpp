#include "LoadedOpenGLViews.h"

LoadedOpenGLViews::LoadedOpenGLViews()
    : m_module(QStringLiteral(TESSALINE_OPENGL_MODULE), kOpenGLViewsEntry)
{
}

const OpenGLTerrainViews *LoadedOpenGLViews::usable() const
{
    const OpenGLTerrainViews *views = m_module.get();
    if (!views)
        return nullptr;
    if (!m_canMakeContext)
        m_canMakeContext = views->canMakeContext();
    return *m_canMakeContext ? views : nullptr;
}

QString LoadedOpenGLViews::unavailableReason() const
{
    if (!m_module.get())
        return QStringLiteral("OpenGL could not be loaded: ") + m_module.failure();
    return usable() ? QString() : QStringLiteral("no OpenGL context can be made on this display");
}

const LoadedOpenGLViews &openGLViews()
{
    static const LoadedOpenGLViews views;
    return views;
}
