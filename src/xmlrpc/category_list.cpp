#include "xmlrpc/category_list.h"

#include "net/http_request.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {

std::vector<std::string> CategoryNamesFromAnswer(const std::string& responseText) {
    // The same parse the publisher matches categories with, so the drop-down offers exactly the
    // names a post can find.
    std::vector<std::string> names;
    try {
        for (const BlogCategory& c : ParseXmlRpcAnswer(responseText, "", "mt.getCategoryList").categories) {
            names.push_back(c.name);
        }
    } catch (const VelkarinError&) {
    }
    return names;
}

std::vector<std::string> GetCategoryList(const RunContext& ctx, const std::string& loginId, const std::string& password,
                                         const std::string& blogUrl) {
    if (blogUrl.empty())
        throw VelkarinError(Failure::EmptyField, PlainSentence(Failure::EmptyField, "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ"), "url");
    ctx.Step("カテゴリ一覧を取得しています…");
    HttpRequest request(ctx);
    // Throws on a failed request, an HTTP error or a fault, before catelist.txt is touched.
    XmlRpcAnswer answer;
    try {
        answer = XmlRpcCall(request, blogUrl, "mt.getCategoryList", BuildGetCategoryListRequest(loginId, password));
    } catch (const Cancelled&) {
        throw;
    } catch (const VelkarinError& e) {
        // A fault may quote the call back, password and all.
        SecretMask mask;
        mask.AddBasic(loginId, password);
        throw VelkarinError(e.failure(), mask.Apply(e.what()), e.step());
    }
    std::vector<std::string> names;
    std::vector<std::string> lines;
    for (const BlogCategory& c : answer.categories) {
        names.push_back(c.name);
        // A name Shift_JIS cannot hold is kept as numeric references; the window decodes them.
        // So are control characters: a CR or LF inside a name would split the line.
        std::string line;
        for (char ch : EscapeNonCp932AsHtml(c.name)) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x20 || b == 0x7F) {
                line += "&#" + std::to_string(b) + ";";
            } else {
                line += ch;
            }
        }
        lines.push_back(std::move(line));
    }
    WriteTextLines(ctx.folder.File(work_files::kCategoryList), lines);
    return names;
}

std::vector<std::string> ReadCategoryList(const AppFolder& folder) {
    std::vector<std::string> names = ReadTextLines(folder.File(work_files::kCategoryList));
    for (std::string& name : names) name = DecodeNumericReferences(name);
    return names;
}

}  // namespace velkarin
