// One PDF document made of every collected source, one page per picture, in list order.
#pragma once

#include "conversion.h"

#include <string>
#include <vector>

namespace pixavo {

// The path of the document: <target>/<PDF name>.pdf, in normal form, before a free name is chosen.
std::string combined_document_path(const JobSettings& settings);

// Writes the document of `files` into the target folder under the first free name. Files that
// cannot be read are left out without a log line; when none can be read, the two "cannot be read"
// lines are logged and no document is made. After the document is written, every file that went
// into it is moved or deleted as the settings say. Memory stays bounded by about one page,
// whatever the number of files. False when no document was written.
bool write_combined_pdf(ConversionContext& context, const std::vector<std::string>& files);

} // namespace pixavo
