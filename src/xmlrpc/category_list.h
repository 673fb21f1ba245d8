#pragma once
// Fetching a blog's category names through mt.getCategoryList into catelist.txt.
#include <string>
#include <vector>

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

}  // namespace velkarin
