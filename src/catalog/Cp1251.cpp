#include "Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {

// cp1251 is one byte per character; a table made once decodes it without a converter per
// call (scripts have a million lines).
const std::array<char16_t, 256>& Cp1251Table() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i) all[i] = char(i);
        QStringDecoder decoder("windows-1251");
        const QString decoded = decoder.decode(all);
        for (int i = 0; i < 256; ++i) t[size_t(i)] = decoded.size() == 256 ? decoded[i].unicode() : char16_t(0xFFFD);
        return t;
    }();
    return table;
}

}  // namespace

QString DecodeCp1251(QByteArrayView bytes) {
    const std::array<char16_t, 256>& table = Cp1251Table();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = table[uint8_t(bytes[i])];
    return text;
}

std::optional<QByteArray> EncodeCp1251(QStringView text, QString* bad) {
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError()) return bytes;
    // The encoder only says that something failed; find the character for the message.
    if (bad) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QStringView character = text.sliced(i, length);
            QStringEncoder single("windows-1251");
            const QByteArray encoded = single.encode(character);  // converts only when assigned
            if (single.hasError()) {
                *bad = character.toString();
                break;
            }
            i += length - 1;
        }
    }
    return std::nullopt;
}
