// The collator behind the order of names, for the kit's own sources: it names ICU's types.
#pragma once

#include <unicode/coll.h>

namespace CastwardenKit::Text {

// This thread's collator in the user's locale (the root order under the C and POSIX locales) with
// letter case ignored and accents counted; null when ICU has none. A collator may not be used by two
// threads at once, hence one each.
icu::Collator* nameCollator();

} // namespace CastwardenKit::Text
