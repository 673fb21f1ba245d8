#pragma once
// Fetching a blog's category names through mt.getCategoryList into catelist.txt, and reading them
// back from it.
#include <string>
#include <vector>

#include "platform/app_folder.h"
#include "platform/context.h"

namespace velkarin {

// The category names of one answer: for each struct, the text after its last "categoryName",
// with "&amp;" turned back into "&". Structs without "categoryName" are left out.
std::vector<std::string> CategoryNamesFromAnswer(const std::string& responseText);

// Asks the blog for its categories and writes catelist.txt (one name a line). A request that
// cannot be made, an HTTP error or a fault answer throws VelkarinError and leaves catelist.txt as
// it was. Returns the names written.
std::vector<std::string> GetCategoryList(const RunContext& ctx, const std::string& loginId, const std::string& password,
                                         const std::string& blogUrl);

// The names catelist.txt holds, as the blog has them: what Shift_JIS cannot hold was written as
// numeric references and is read back as the characters. Throws VelkarinError when the file
// cannot be read.
std::vector<std::string> ReadCategoryList(const AppFolder& folder);

}  // namespace velkarin
