/*
 * Uploads one picture to a WordPress blog through the REST API and returns the web address the
 * blog reports for it. UploadPictureByWordPressRest finds the REST root, posts the raw bytes with
 * the file name in a header, and hands status and body to ReadMediaAnswer. That either returns an
 * address or throws, so failure never comes back as a value.
 */
#include "wprest/media_upload.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <string_view>

#include "net/http_request.h"
#include "net/json_text.h"
#include "net/url.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "wprest/wordpress_rest.h"

namespace velkarin {

namespace {

// RFC 5987's attr-char: ASCII letters and digits, and !#$&+-.^_`|~
bool IsAttrChar(unsigned char c) {
    // The range test comes first because isalnum follows the C locale and might accept bytes above
    // 0x7F, which have to be percent-encoded.
    return c < 0x80 &&
           (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos);
}

}  // namespace

std::string AttachmentDisposition(const std::string& fileName) {
    std::string quoted;
    for (char ch : fileName) {
        const auto c = static_cast<unsigned char>(ch);
        // A quote, a backslash or a control character would end or break the header.
        quoted.push_back(c < 0x20 || c == 0x7F || c == '"' || c == '\\' ? '_' : ch);
    }
    // The name goes out twice: a"b.png gives filename="a_b.png" as the plain form and
    // filename*=UTF-8''a%22b.png, which keeps the real name.
    return "attachment; filename=\"" + quoted + "\"; filename*=UTF-8''" + PercentEncoded(fileName, IsAttrChar);
}

std::string ReadMediaAnswer(long status, const std::string& answerText, const std::string& host,
                            const std::string& fileName) {
    const nlohmann::json answer = ParseJsonAnswer(answerText);
    // The body is parsed before this test because RestError takes the parsed answer along with the
    // status.
    if (status != 200 && status != 201)
        throw RestError(status, answer, host, "画像「" + fileName + "」のアップロード", "media");
    // An answer that is no object yields end() here, so it skips the address check and reaches the
    // errors below.
    const auto url = answer.is_object() ? answer.find("source_url") : answer.end();
    if (url != answer.end() && url->is_string() && IsWebAddress(url->get<std::string>()))
        return url->get<std::string>();
    // An integer id marks a media item: the picture arrived, and only its address is missing or
    // unusable.
    if (answer.is_object() && answer.contains("id") && answer["id"].is_number_integer()) {
        throw VelkarinError(host + " は画像「" + fileName + "」を受け取りましたが、そのアドレスを返しませんでした。",
                            "media");
    }
    // A success status with something else (an empty or HTML body, another route's JSON): the
    // picture may be in the media library all the same.
    throw VelkarinError(host + " は画像「" + fileName + "」のアップロードに HTTP " + std::to_string(status) +
                            " で応えましたが、その応答はメディア項目ではありません。画像が届いたかどうか、"
                            "ブログのメディアライブラリで確かめてください。",
                        "media");
}

std::string UploadPictureByWordPressRest(const RunContext& ctx, const PublisherArgs& args,
                                         const PictureUpload& picture) {
    const RestRoot root = FindRestRoot(args.blogUrl);
    const std::string host = HostOf(args.blogUrl);
    HttpRequest request(ctx);
    ctx.Step("画像「" + picture.fileName + "」をアップロードしています（REST API）…");
    request.Open("POST", RestUrl(root, "wp/v2/media"));
    request.SetRequestHeader("Accept", "application/json");
    request.SetRequestHeader("Authorization", BasicAuthorization(args.loginId, args.password));
    request.SetRequestHeader("Content-Type", picture.mediaType);
    request.SetRequestHeader("Content-Disposition", AttachmentDisposition(picture.fileName));
    request.Send(picture.bytes);
    return ReadMediaAnswer(request.Status(), request.ResponseText(), host, picture.fileName);
}

}  // namespace velkarin
