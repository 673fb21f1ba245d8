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
        if (disclosed && material.size() > before) disclose = true;
    };
    if (gate) {
        if (choice.digest) AppendWorkFile(material, folder, work_files::kBlogSearchDigest);
        appendBlock(choice.rakuten, choice.rakutenDisclosed, work_files::kRakutenBlock);
        appendBlock(choice.amazon, choice.amazonDisclosed, work_files::kAmazonBlock);
    }
    std::string body = "<![CDATA[";
    if (disclose) body += DisclosureParagraph(disclosureLabel);
    body += ReplaceAll(bodyText, "\r\n", "<br>");
    body += embed;
    body += material;
    body += "]]>";
    return body;
}

std::string WithoutCdata(const std::string& postedBody) {
    static const std::string kOpen = "<![CDATA[";
    static const std::string kClose = "]]>";
    if (postedBody.size() >= kOpen.size() + kClose.size() && postedBody.compare(0, kOpen.size(), kOpen) == 0 &&
        postedBody.compare(postedBody.size() - kClose.size(), kClose.size(), kClose) == 0) {
        return postedBody.substr(kOpen.size(), postedBody.size() - kOpen.size() - kClose.size());
    }
    return postedBody;
}

}  // namespace velkarin
