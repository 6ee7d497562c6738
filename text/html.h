// Text of HTML pages: the encoding from a byte-order mark, a <meta charset>,
// an http-equiv Content-Type or, with none of them, a guess; scripts and
// styles left out, entities decoded.
#pragma once

#include <string>
#include <string_view>

#include "core/work.h"
#include "text/text_common.h"

ExtractResult from_html(std::string_view bytes, Work& work);

// The page as UTF-8 by the rules above.
std::string html_to_utf8(std::string_view bytes);
