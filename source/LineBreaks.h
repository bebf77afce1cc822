#pragma once

#include <string>
#include <string_view>

namespace tw {

// Every line break of a text (CR LF, a lone CR, a lone LF) as CR LF; every other byte as it was.
std::string ToCrLf(std::string_view text);

}  // namespace tw
