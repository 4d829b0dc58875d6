#include "OpenGLTerrainSurface.h"

namespace {

// No #version: Qt then defines the precision words away on desktop OpenGL, so
// the same text compiles there and on OpenGL ES.
const char kVertexShader[] = R"(
attribute highp vec3 position;
attribute lowp vec4 colour;
uniform highp mat4 viewProjection;
varying lowp vec4 shade;
void main()
{
    // A QRgb is 0xAARRGGBB: in memory, on the little-endian machines we build
    // for, blue comes first, so the attribute's first component is blue.
    shade = vec4(colour.b, colour.g, colour.r, 1.0);
    gl_Position = viewProjection * vec4(position, 1.0);
}
)";

const char kFragmentShader[] = R"(
varying lowp vec4 shade;
void main()
{
    gl_FragColor = shade;
}
)";

constexpr int kPositionAttribute = 0;
constexpr int kColourAttribute = 1;

} // namespace

OpenGLTerrainSurface::OpenGLTerrainSurface(QWidget *parent)
    : QOpenGLWidget(parent)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    // One sample a pixel, as the software renderer draws.
    format.setSamples(0);
    setFormat(format);
}

OpenGLTerrainSurface::~OpenGLTerrainSurface()
{
    // The buffers belong to the context, which must be current to free them.
    if (!isValid())
        return;
    makeCurrent();
    releaseBuffers();
    m_vertexArray.destroy();
    m_program.removeAllShaders();
    doneCurrent();
}

void OpenGLTerrainSurface::setMesh(std::shared_ptr<const TerrainMesh> mesh)
{
    m_mesh = std::move(mesh);
    m_meshPending = true;
    update();
}

void OpenGLTerrainSurface::setPose(const CameraPose &pose)
{
    m_pose = pose;
    update();
}

QImage OpenGLTerrainSurface::picture()
{
    // Draws a frame now if none is current, shown or not; what it reads back
    // is what the screen shows.
    return grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

bool OpenGLTerrainSurface::hasFailed() const
{
    return m_programFailed || (isVisible() && !isValid());
}

void OpenGLTerrainSurface::initializeGL()
{
    initializeOpenGLFunctions();
    m_programFailed = !m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)
        || !m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    m_program.bindAttributeLocation("position", kPositionAttribute);
    m_program.bindAttributeLocation("colour", kColourAttribute);
    m_programFailed = m_programFailed || !m_program.link();
    m_vertexArray.create();
    // A context made anew (the widget moved to another window) starts without
    // the buffers of the old one, so the mesh is kept, shared with the view.
    m_meshPending = true;
}

void OpenGLTerrainSurface::uploadMesh()
{
    releaseBuffers();
    m_meshPending = false;
    if (!m_mesh)
        return;
    const TerrainMesh &mesh = *m_mesh;
    m_minimum = mesh.minimum;
    m_maximum = mesh.maximum;
    m_indexCount = int(mesh.indices.size());

    const QOpenGLVertexArrayObject::Binder binder(&m_vertexArray);
    m_positions.create();
    m_positions.bind();
    m_positions.allocate(mesh.positions.data(), int(mesh.positions.size() * sizeof(QVector3D)));
    m_program.enableAttributeArray(kPositionAttribute);
    m_program.setAttributeBuffer(kPositionAttribute, GL_FLOAT, 0, 3, sizeof(QVector3D));
    m_colours.create();
    m_colours.bind();
    m_colours.allocate(mesh.colours.data(), int(mesh.colours.size() * sizeof(QRgb)));
    m_program.enableAttributeArray(kColourAttribute);
    glVertexAttribPointer(kColourAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QRgb), nullptr);
    m_indices.create();
    m_indices.bind();
    m_indices.allocate(mesh.indices.data(), int(mesh.indices.size() * sizeof(quint32)));
}

void OpenGLTerrainSurface::releaseBuffers()
{
    m_positions.destroy();
    m_colours.destroy();
    m_indices.destroy();
    m_indexCount = 0;
}

void OpenGLTerrainSurface::paintGL()
{
    glClearColor(qRed(kViewBackground) / 255.0f, qGreen(kViewBackground) / 255.0f, qBlue(kViewBackground) / 255.0f,
                 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_programFailed)
        return;
    if (m_meshPending)
        uploadMesh();
    if (m_indexCount == 0)
        return;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    m_program.bind();
    // The matrix is for the picture in pixels the user sees, the framebuffer
    // being that times the device pixel ratio.
    m_program.setUniformValue("viewProjection", viewProjection(m_pose, m_minimum, m_maximum, size()));
    const QOpenGLVertexArrayObject::Binder binder(&m_vertexArray);
    glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr);
    m_program.release();
}
