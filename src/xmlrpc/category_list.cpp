#include "xmlrpc/category_list.h"

#include "net/http_request.h"
#include "net/xml_document.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {

std::vector<std::string> CategoryNamesFromAnswer(const std::string& responseText) {
    static const std::string kMarker = "categoryName";
    XmlDocument doc;
    std::vector<std::string> names;
    if (!doc.LoadXml(responseText, "text/xml; charset=utf-8")) return names;
    for (const XmlNode& st : doc.SelectNodes("//value/struct")) {
        std::string text = st.Text();
        auto p = text.rfind(kMarker);
        if (p == std::string::npos) continue;
        // Blogs send names escaped twice; the document undid one level, this undoes the other.
        names.push_back(DecodeCategoryName(text.substr(p + kMarker.size())));
    }
    return names;
}

std::vector<std::string> GetCategoryList(const RunContext& ctx, const std::string& loginId,
                                         const std::string& password, const std::string& blogUrl) {
    ctx.Step("カテゴリ一覧を取得しています…");
    HttpRequest request(ctx);
    std::string text;
    // Throws on a failed request, an HTTP error or a fault, before catelist.txt is touched.
    XmlRpcCall(request, blogUrl, "mt.getCategoryList", BuildGetCategoryListRequest(loginId, password), &text);
    std::vector<std::string> names = CategoryNamesFromAnswer(text);
    WriteTextLines(ctx.folder.File(work_files::kCategoryList), names);
    return names;
}

}  // namespace velkarin
