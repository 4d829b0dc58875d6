// A picture as the bytes of an image file, through Qt's image writers. Writing
// the bytes to disk is the caller's, through platform::AtomicFile like every
// output.
#pragma once

#include "FileKinds.h"

#include <QByteArray>
#include <QImage>

// Empty when the format has no writer or the writer fails.
QByteArray encodePicture(const QImage &picture, const char *format);

// A PNG that names, in its text chunks, the program writing it and its kind, so
// that no tool of ours takes it for a geodata bitmap later. The quality is
// Qt's, -1 for the writer's default.
QByteArray encodePng(const QImage &picture, PictureKind kind, int quality = -1);
