#pragma once

#include <QString>

#include <string_view>

// Menu items, actions and buttons read a single "&" in their text as the
// mark of a keyboard mnemonic and drop it. Every display text they take
// (fixed titles such as "Access & Privilege" as much as a capture's own
// process and user names) passes through `of` first, so it is shown whole.
namespace ActionText {

// "R&D tool" → "R&&D tool": each "&" doubled, nothing else changed.
QString of(const QString& display);
QString of(std::string_view utf8);

// What a menu or button shows for an action text: "&&" reads "&", a lone
// "&" (a mnemonic mark) is dropped, as is one that ends the text.
QString shown(const QString& actionText);

} // namespace ActionText
