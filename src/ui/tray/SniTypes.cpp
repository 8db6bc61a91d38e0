#include "ui/tray/SniTypes.h"

#include <QDBusMetaType>
#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvanex::ui {

namespace {

// Words of ARGB in this machine's byte order to big-endian ones, as the bus wants them. Four at a
// time where the processor has vectors: the items' pictures are redrawn on most ticks, and a
// word at a time this took as long as drawing them.
void toBigEndianWords(const uchar* in, qsizetype count, uchar* out) {
    qsizetype i = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    for (; i + 4 <= count; i += 4) {
        __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
        // The halves of each word swapped, then the bytes of each half.
        words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, _MM_SHUFFLE(2, 3, 0, 1)),
                                    _MM_SHUFFLE(2, 3, 0, 1));
        words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), words);
    }
#endif
    qToBigEndian<quint32>(in + i * 4, count - i, out + i * 4);
}

} // namespace

SniPixmap SniPixmap::from(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width();
    const int height = argb.height();
    SniPixmap pixmap{width, height, {}};
    pixmap.bytes.resize(qsizetype(width) * height * 4);
    // Line by line: a line may be padded.
    auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
    for (int y = 0; y < height; ++y) {
        toBigEndianWords(argb.constScanLine(y), width, out);
        out += qsizetype(width) * 4;
    }
    return pixmap;
}

void registerSniTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)registered;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

} // namespace morvanex::ui
