#pragma once
// Text from the user quoted in a message: control bytes and bytes that are
// no part of UTF-8 are written \xHH, so that a message cannot move the
// terminal's cursor or ring its bell, and shows what was given whole.

#include <string>
#include <string_view>

namespace sigrok {

std::string Printable(std::string_view text);

}  // namespace sigrok
