// Encodings expat does not know itself, read through ICU's converters; for the kit's own sources, as
// it names expat's types.
#pragma once

#include <expat.h>

namespace CastwardenKit {

// Expat's unknown-encoding handler: fills `info` for the encoding a document declares when ICU has a
// converter for it without shifting states (windows-1252, macintosh, ISO-8859-2, Shift_JIS, EUC-JP,
// GB2312, GBK, Big5, EUC-KR, …), or refuses it, which fails the parse with "unknown encoding".
int XMLCALL declaredEncoding(void* userData, const XML_Char* name, XML_Encoding* info);

} // namespace CastwardenKit
