#include "ui_common/gbk_text.h"

#include <QList>

#include "platform/text_codec.h"

namespace pravix {

QString GbkToQString(std::string_view gbk) {
    const std::string utf8 = GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::optional<std::string> QStringToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FirstCharacterNotInGbk(const QString& text) {
    for (const uint codePoint : text.toUcs4()) {
        const char32_t c = codePoint;
        const QString character = QString::fromUcs4(&c, 1);
        if (!QStringToGbk(character)) {
            return character;
        }
    }
    return {};
}

}  // namespace pravix
