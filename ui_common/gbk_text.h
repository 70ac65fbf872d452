#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace pravix {

// QString views of the GBK byte strings the core keeps. The platform's converter does
// the work; these only carry the text across the UTF-8/UTF-16 step.

// Never fails: a byte that is no GBK character comes through as a private-use
// character that QStringToGbk turns back into that byte.
QString GbkToQString(std::string_view gbk);

// nullopt when `text` holds a character that GBK cannot hold.
std::optional<std::string> QStringToGbk(const QString& text);

// The first character of `text` that GBK cannot hold, or an empty string when every
// character fits. Lets a dialog say which character it refuses.
QString FirstCharacterNotInGbk(const QString& text);

}  // namespace pravix
