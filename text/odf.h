// Text of OpenDocument files (.odt, .ods, .odp: content.xml of the package)
// and of EPUB books (the XHTML documents of the spine, in reading order).
#pragma once

#include "archive/zipreader.h"
#include "core/work.h"
#include "text/text_common.h"

ExtractResult from_odf(const ZipReader& zip, Work& work);
ExtractResult from_epub(const ZipReader& zip, Work& work);
