#pragma once
// Assembling the posted body from the body text, the video embed and the gathered material.
#include <string>

#include "platform/app_folder.h"
#include "platform/work_files.h"

namespace velkarin {

// Appends the lines of a work file of the application folder to `material`, each trimmed of
// blanks (U+0020) at both ends, with nothing between them. A work file that does not exist yet
// contributes nothing.
void AppendWorkFile(std::string& material, const AppFolder& folder, const std::string& name);

// Which work files go into the material while the gate is open, and which product blocks come
// from today's shops and so need the advertising disclosure.
struct MaterialChoice {
    bool digest = true;
    bool rakuten = false;
    bool amazon = false;
    bool rakutenDisclosed = false;
    bool amazonDisclosed = false;
};

// The work files AssembleBody reads the material from; a run that posts an earlier run's material
// again needs them as they were.
inline constexpr const char* kMaterialWorkFiles[] = {work_files::kBlogSearchDigest, work_files::kRakutenBlock,
                                                     work_files::kAmazonBlock};

// The posted body, plain HTML: the body with every CR LF as "<br>", the embed and the material.
// The material is the blog-search digest (when chosen), then the Rakuten block, then the Amazon
// block (when chosen), read only while the gate is open. When a disclosed product block is in the
// material and `disclosureLabel` is not empty, the body text is preceded by the label as one
// paragraph, escaped. Nothing else is escaped: the XML-RPC request wraps the body in its CDATA
// section itself, and every other publisher and the preview take it as it is.
std::string AssembleBody(const AppFolder& folder, const std::string& bodyText, const std::string& embed, bool gate,
                         const MaterialChoice& choice, const std::string& disclosureLabel);

}  // namespace velkarin
