#pragma once
// The one table of charset labels: every spelling under which mail and pages name a charset, and the
// charset the program reads text so labelled in.
#include <string>
#include <string_view>

namespace platform {
// The charset a label names, as browsers read labels: blanks around it dropped, letters in any case,
// each label taken for the charset its senders write under it (the superset where a label names a
// smaller set: "iso-8859-1" and "us-ascii" Windows-1252, "euc-kr" Windows-949, "big5" Big5-HKSCS,
// "iso-8859-9" Windows-1254, "tis-620" Windows-874, "gb2312" GBK, "shift_jis" Windows-31J). The
// name returned is one the converters know ("windows-1252", "us-ascii" for text read as the system
// reads text without a charset, "utf-16" for UTF-16 whose byte order only a mark gives). A label
// the table does not hold comes back in lower case, for the converters to look up.
std::string CharsetOfLabel(std::string_view label);
}  // namespace platform
