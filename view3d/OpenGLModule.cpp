// The OpenGL module's entry: the one symbol a program resolves in it.

#include "OpenGLTerrainSurface.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace {

class Views final : public OpenGLTerrainViews {
public:
    bool canMakeContext() const override
    {
        // A context that is made but cannot be made current draws nothing
        // either, as on a display whose OpenGL is broken.
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return false;
        context.doneCurrent();
        return true;
    }

    TerrainSurface *createView(QWidget *parent) const override { return new OpenGLTerrainSurface(parent); }
};

} // namespace

extern "C" Q_DECL_EXPORT const OpenGLTerrainViews *tessalineOpenGLViews()
{
    static const Views views;
    return &views;
}
