#pragma once
// Publishing through a blog's XML-RPC endpoint (metaWeblog / Movable Type API): the article is
// created unpublished, its category looked up and set, and then published; the post log xxx.txt
// records the last exchange without the password.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/http_request.h"
#include "platform/blog_service.h"
#include "platform/context.h"
#include "platform/published.h"
#include "platform/publisher_args.h"

namespace velkarin {

// Undoes one level of HTML escaping (&amp; &lt; &gt; &quot; &#039; &apos; and numeric
// references). Blogs send category names escaped twice; the XML parser undoes the first level.
std::string DecodeCategoryName(const std::string& text);

// The posted body (plain HTML) as the content of a <string>: wrapped in one CDATA section, as the
// blogs have always been sent it, with every "]]>" inside split so that it cannot end the section
// early.
std::string XmlRpcBodyValue(const std::string& postedBody);

// The members dateCreated and date_created_gmt of a post's struct for `time` (seconds since 1970
// UTC); nothing for 0.
std::string XmlRpcDateMembers(std::int64_t time);

// The four request texts. A new post given `publishAt` (seconds since 1970 UTC, 0 for none) carries
// it as its date, so that the blog keeps it unpublished until then once it is published.
std::string BuildNewPostRequest(const std::string& loginId, const std::string& password,
                                const std::string& articleTitle, const std::string& postedBody,
                                std::int64_t publishAt = 0);
std::string BuildGetCategoryListRequest(const std::string& loginId, const std::string& password);
std::string BuildSetPostCategoriesRequest(const std::string& postId, const std::string& loginId,
                                          const std::string& password, const std::string& categoryId);
std::string BuildPublishPostRequest(const std::string& postId, const std::string& loginId, const std::string& password);
std::string BuildGetPostRequest(const std::string& postId, const std::string& loginId, const std::string& password);

// One category of a blog as mt.getCategoryList gives it, the name decoded.
struct BlogCategory {
    std::string id;
    std::string name;
};

// What an XML-RPC answer says: a value, or a fault.
struct XmlRpcAnswer {
    bool fault = false;
    std::string faultCode;
    std::string faultString;
    std::string scalar;                    // the first param as text (a post ID, a result)
    std::vector<BlogCategory> categories;  // structs of the first param holding categoryName
    // The members of the first param when it is a struct (metaWeblog.getPost's post), as text.
    std::vector<std::pair<std::string, std::string>> members;

    // The text of member `name` of the struct; empty when it has none.
    std::string Member(const std::string& name) const;
};

// Parses an answer; throws VelkarinError (naming `host` and `method`) when it is not an
// XML-RPC answer at all.
XmlRpcAnswer ParseXmlRpcAnswer(const std::string& responseText, const std::string& host, const std::string& method);

// One exchange: POST of `requestText` to `blogUrl`. Throws when the request cannot be made, the
// answer has an HTTP error status, is no XML-RPC answer, or is a fault (the message quotes the
// fault string). Returns the answer and its raw text.
XmlRpcAnswer XmlRpcCall(HttpRequest& request, const std::string& blogUrl, const std::string& method,
                        const std::string& requestText, std::string* responseText = nullptr);

// The whole publisher. A draft is created and given its category but not published; a scheduled
// post is created with its date and published, which the blog keeps back until that date. A
// published or scheduled post is then read back (metaWeblog.getPost) for its address and for
// whether the blog really kept it back; a blog that does not answer that leaves the post ID alone.
// A create whose request went out and whose answer is lost or unreadable throws OutcomeUnknown.
Published PostByXmlRpc(const RunContext& ctx, const PublisherArgs& args);

// The registry's row of the classic XML-RPC kind ("xmlrpc"), with its address rule; also the row
// an address no rule takes goes to (FallbackBlogService, driver/blog_kind.h).
const BlogService& XmlRpcService();

}  // namespace velkarin
