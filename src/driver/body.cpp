/*
 * Builds the HTML of a post. The gathered work files are read into one string before the body is
 * put together, because the disclosure paragraph in front of the text depends on whether a
 * disclosed product block added anything to it.
 */
#include "driver/body.h"

#include <system_error>

#include "driver/disclosure.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/work_files.h"

namespace velkarin {

void AppendWorkFile(std::string& material, const AppFolder& folder, const std::string& name) {
    const auto path = folder.File(name);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    for (const std::string& line : ReadTextLines(path)) {
        std::size_t b = line.find_first_not_of(' ');
        // Drops a line of blanks only. Past this point a non-blank exists, so e is found too and e
        // - b + 1 is at least 1.
        if (b == std::string::npos) continue;
        std::size_t e = line.find_last_not_of(' ');
        material.append(line, b, e - b + 1);
    }
}

std::string AssembleBody(const AppFolder& folder, const std::string& bodyText, const std::string& embed, bool gate,
                         const MaterialChoice& choice, const std::string& disclosureLabel) {
    std::string material;
    bool disclose = false;
    auto appendBlock = [&](bool wanted, bool disclosed, const char* name) {
        if (!wanted) return;
        const std::size_t before = material.size();
        AppendWorkFile(material, folder, name);
        // Judged by what was added, not by the choice: a missing or blank block leaves the size as
        // it was and calls for no disclosure.
        if (disclosed && material.size() > before) disclose = true;
    };
    if (gate) {
        if (choice.digest) AppendWorkFile(material, folder, work_files::kBlogSearchDigest);
        appendBlock(choice.rakuten, choice.rakutenDisclosed, work_files::kRakutenBlock);
        appendBlock(choice.amazon, choice.amazonDisclosed, work_files::kAmazonBlock);
    }
    std::string body;
    if (disclose) body += DisclosureParagraph(disclosureLabel);
    body += ReplaceAll(bodyText, "\r\n", "<br>");
    body += embed;
    body += material;
    return body;
}

}  // namespace velkarin
