#include "ui_common/gbk_text.h"

#include <gtest/gtest.h>

namespace pravix {
namespace {

struct GbkCase {
    const char* name;
    std::string gbk;
    QString text;
};

TEST(GbkText, ConvertsBothWaysAndBackUnchanged) {
    const GbkCase cases[] = {
        {"empty", "", QString()},
        {"ASCII", "AT89S52", QStringLiteral("AT89S52")},
        {"Chinese", "\xD6\xD0\xCE\xC4", QStringLiteral("中文")},
        {"mixed with line break", "\xC6\xF7\xBC\xFE,\r\nA", QStringLiteral("器件,\r\nA")},
    };
    for (const GbkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GbkToQString(c.gbk), c.text);
        const std::optional<std::string> back = QStringToGbk(c.text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.gbk);
    }
}

TEST(GbkText, BytesThatAreNoGbkCharacterSurviveTheRoundTrip) {
    const std::string broken("A\x80\xFF" "B", 4);
    const std::optional<std::string> back = QStringToGbk(GbkToQString(broken));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, broken);
}

TEST(GbkText, RefusesAndNamesACharacterThatGbkCannotHold) {
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    const QString text = QStringLiteral("芯片") + emoji + QStringLiteral("x");
    EXPECT_FALSE(QStringToGbk(text).has_value());
    EXPECT_EQ(FirstCharacterNotInGbk(text), emoji);
    EXPECT_EQ(FirstCharacterNotInGbk(QStringLiteral("芯片 AT89S52")), QString());
}

}  // namespace
}  // namespace pravix
