#include "StreamedPng.h"

#include <QCoreApplication>
#include <QImage>
#include <QMap>
#include <QString>
#include <QtEndian>

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kBitsPerValue = 16;
// Qt stores a text of this many characters or more compressed.
constexpr qsizetype kLongestPlainText = 39;
// libpng's limit on a text chunk's keyword.
constexpr qsizetype kLongestKeyword = 79;

// Whether Qt writes the text as UTF-8 (iTXt) rather than Latin-1.
bool needsUtf8(const QString &text)
{
    for (const QChar c : text) {
        const uchar cell = c.cell();
        if (c.row() != 0 || (cell < 0x20 && cell != '\n') || (cell > 0x7e && cell < 0xa0))
            return true;
    }
    return false;
}

// The texts as Qt's PNG writer has them from encodePng: keys in order, values
// with their white space simplified.
QMap<QString, QString> pictureTexts(PictureKind kind)
{
    return {
        {QString::fromLatin1(kPictureSoftwareKey), QCoreApplication::applicationName().simplified()},
        {QString::fromLatin1(kPictureKindKey), pictureKindName(kind).simplified()},
    };
}

} // namespace

struct StreamedPng::Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Sink sink;
    std::exception_ptr failure; // what the sink threw
    QString reason;             // or why libpng stopped

    ~Writer() { png_destroy_write_struct(&png, &info); }

    [[noreturn]] void fail() const
    {
        if (failure)
            std::rethrow_exception(failure);
        throw std::runtime_error(reason.toStdString());
    }

    static Writer &of(png_structp png) { return *static_cast<Writer *>(png_get_io_ptr(png)); }

    static void write(png_structp png, png_bytep data, size_t size)
    {
        Writer &writer = of(png);
        bool failed = false;
        try {
            writer.sink(reinterpret_cast<const char *>(data), qsizetype(size));
        } catch (...) {
            writer.failure = std::current_exception();
            failed = true;
        }
        // Out of the handler before jumping: a jump must leave no C++ frame behind it.
        if (failed)
            png_error(png, "the picture's bytes could not be written");
    }

    static void flush(png_structp) {}

    static void error(png_structp png, png_const_charp message)
    {
        static_cast<Writer *>(png_get_error_ptr(png))->reason = QString::fromUtf8(message);
        png_longjmp(png, 1);
    }

    static void warning(png_structp, png_const_charp) {}
};

StreamedPng::StreamedPng(int width, int height, PictureKind kind, Sink sink)
    : m_writer(std::make_unique<Writer>())
{
    Writer &writer = *m_writer;
    writer.sink = std::move(sink);
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, &Writer::error, &Writer::warning);
    if (writer.png)
        writer.info = png_create_info_struct(writer.png);
    if (!writer.png || !writer.info)
        throw std::runtime_error("libpng could not start a picture");

    // The header as Qt's writer makes it for a 16-bit grey picture: the same
    // chunks in the same order, and the same resolution as a new picture's.
    const QImage model(1, 1, QImage::Format_Grayscale16);
    const QMap<QString, QString> texts = pictureTexts(kind);
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    std::vector<png_text> chunks(std::size_t(texts.size()));
    for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
        png_text &chunk = chunks[keys.size()];
        keys.push_back(text.key().left(kLongestKeyword).toLatin1());
        const bool plain = text.value().size() <= kLongestPlainText;
        if (needsUtf8(text.value())) {
            values.push_back(text.value().toUtf8());
            chunk.compression = plain ? PNG_ITXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_zTXt;
            chunk.itxt_length = std::size_t(values.back().size());
            chunk.lang = const_cast<char *>("UTF-8");
            chunk.lang_key = keys.back().data();
        } else {
            values.push_back(text.value().toLatin1());
            chunk.compression = plain ? PNG_TEXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_zTXt;
            chunk.text_length = std::size_t(values.back().size());
        }
        chunk.key = keys.back().data();
        chunk.text = values.back().data();
    }
    const int dotsPerMeterX = model.dotsPerMeterX();
    const int dotsPerMeterY = model.dotsPerMeterY();

    // Each step sets its own jump back: libpng reports an error by jumping
    // there, past no C++ object that would need destroying.
    if (setjmp(png_jmpbuf(writer.png)))
        writer.fail();
    png_set_benign_errors(writer.png, 1);
    png_set_write_fn(writer.png, &writer, &Writer::write, &Writer::flush);
    png_set_IHDR(writer.png, writer.info, png_uint_32(width), png_uint_32(height), kBitsPerValue, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (dotsPerMeterX > 0 || dotsPerMeterY > 0)
        png_set_pHYs(writer.png, writer.info, png_uint_32(dotsPerMeterX), png_uint_32(dotsPerMeterY),
                     PNG_RESOLUTION_METER);
    png_set_text(writer.png, writer.info, chunks.data(), int(chunks.size()));
    png_write_info(writer.png, writer.info);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(writer.png);
}

StreamedPng::~StreamedPng() = default;

void StreamedPng::writeRow(const quint16 *values)
{
    Writer &writer = *m_writer;
    if (setjmp(png_jmpbuf(writer.png)))
        writer.fail();
    png_write_row(writer.png, reinterpret_cast<png_const_bytep>(values));
}

void StreamedPng::finish()
{
    Writer &writer = *m_writer;
    if (setjmp(png_jmpbuf(writer.png)))
        writer.fail();
    png_write_end(writer.png, writer.info);
}
