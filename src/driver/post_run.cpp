#include "driver/post_run.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "browser/publishers.h"
#include "driver/body.h"
#include "driver/url_encode.h"
#include "net/plain_errors.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/replace_all.h"
#include "platform/settings_records.h"
#include "platform/work_files.h"
#include "sources/sources.h"
#include "xmlrpc/xmlrpc_publisher.h"

namespace velkarin {

const char kCompletionMessage[] = "投稿が完了しました！";

Gathered GatherContent(const RunContext& ctx, const WindowValues& w) {
    Gathered g;
    if (!w.Text2.empty()) {
        ctx.Step("YouTube 動画を検索しています…");
        g.embed = GetYouTubeEmbed(ctx, w.Text2);
    }
    ctx.Step("RSS を取得しています…");
    g.gate = GetRss(ctx, ctx.settings.driver.feed_address);
    const int16_t count = ReadItemCount(w.Text9);
    ctx.Step("ブログ検索をしています…");
    GetYahooBlogs(ctx, UrlEncodeEuc(w.Text8), count);
    const std::string utf8Keyword = UrlEncodeUtf8(w.Text8);
    if (w.Check3) ctx.Step("楽天の商品を検索しています…");
    GetRakutenItems(ctx, utf8Keyword, count, w.Check3, w.rakutenid);
    if (w.Check1) ctx.Step("Amazon の商品を検索しています…");
    GetAmazonItems(ctx, utf8Keyword, w.Check1, w.amazonid);
    return g;
}

bool IsWebAddress(const std::string& text) {
    std::size_t hostStart = 0;
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t n = std::char_traits<char>::length(scheme);
        if (text.size() > n && std::equal(scheme, scheme + n, text.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            hostStart = n;
        }
    }
    if (hostStart == 0) return false;
    const char first = text[hostStart];
    if (first == '/' || first == ':' || first == '?' || first == '#') return false;
    // No blank or control character anywhere: an address never holds one.
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

void Publish(const RunContext& ctx, BlogKind kind, PublisherArgs& args) {
    ctx.cancel.ThrowIfCancelled();
    if (kind != BlogKind::WordPress) args.body = WithoutCdata(args.body);
    std::size_t blanked = 0;
    for (std::string* field : {&args.loginId, &args.password, &args.blogTitle, &args.blogUrl, &args.category,
                               &args.articleTitle, &args.body}) {
        blanked += BlankControlCharacters(*field);
    }
    if (blanked) {
        ctx.Step("送れない制御文字 " + std::to_string(blanked) + " 個を空白に置き換えました。");
    }
    switch (kind) {
        case BlogKind::Fc2: PostToFc2(ctx, args); break;
        case BlogKind::DtiBlog: PostToDtiBlog(ctx, args); break;
        case BlogKind::Seesaa: PostToSeesaa(ctx, args); break;
        case BlogKind::Jugem: PostToJugem(ctx, args); break;
        case BlogKind::WordPress: PostByXmlRpc(ctx, args); break;
    }
}

void PostSingle(const RunContext& ctx, const WindowValues& w) {
    // Before any material is gathered: a run without a blog to post to would only fail at its end.
    if (w.url.empty()) throw VelkarinError(PlainSentence(Failure::EmptyField, "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ"), "url");
    if (!IsWebAddress(w.url)) throw VelkarinError(PlainSentence(Failure::BadAddress, w.url), "url");
    Gathered g = GatherContent(ctx, w);
    PostJob job = PostJobFromWindow(w);
    PublisherArgs args{job.loginId,  job.password,     job.blogTitle,
                       job.blogUrl,  job.category,     job.articleTitle,
                       AssembleBody(ctx.folder, job.bodyText, g.embed, g.gate, w.Check3, w.Check1)};
    Publish(ctx, GetBlogKind(job.blogUrl, ctx.settings), args);
}

int PostLoop(const RunContext& ctx, const WindowValues& w) {
    Gathered g = GatherContent(ctx, w);
    const auto listPath = ctx.folder.File(work_files::kBlogList);
    std::error_code ec;
    if (!std::filesystem::exists(listPath, ec)) {
        throw VelkarinError("ブログリスト wploop.csv がありません: " + listPath.string(), work_files::kBlogList);
    }
    // The list is read whole first so that a record cut short is reported before anything is
    // posted, and so that the status can say "record i of N".
    struct Entry {
        SettingsRecord record;
        std::size_t line;
    };
    std::vector<Entry> entries;
    {
        SettingsRecordReader reader(listPath);
        SettingsRecord r;
        while (reader.Next(r)) entries.push_back({r, reader.RecordLine()});
    }
    // A record whose fields shifted would send its article, and another field as an address, to a
    // stranger: every URL must be an address before the first post. The value is not quoted, since
    // in a shifted record it may be a password.
    for (const Entry& e : entries) {
        if (!IsWebAddress(e.record.blogUrl)) {
            throw VelkarinError("wploop.csv の " + std::to_string(e.line) +
                                    " 行目の RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ が http:// または https:// で始まるアドレスではありません。"
                                    "どの記事も投稿していません。",
                                "wploop.csv");
        }
    }
    const int count = static_cast<int>(entries.size());
    std::string posted;
    for (int i = 0; i < count; ++i) {
        const SettingsRecord& r = entries[static_cast<std::size_t>(i)].record;
        ctx.cancel.ThrowIfCancelled();
        ctx.reporter.Record(i + 1, count, r.blogUrl);
        // The record lists the URL before the blog title and the article title before the
        // category; the publisher arguments take them by meaning, not by position.
        PublisherArgs args{r.loginId, r.password, r.blogTitle, r.blogUrl, r.category, r.articleTitle,
                           AssembleBody(ctx.folder, r.body, g.embed, g.gate, w.Check3, w.Check1)};
        auto stopped = [&](const std::string& why, const std::string& step) {
            std::string done = posted.empty() ? "それより前に投稿できた記事はありません。"
                                              : "投稿済み: " + posted + "。";
            return VelkarinError("wploop.csv の " + std::to_string(i + 1) + " 件目（" +
                                     std::to_string(entries[static_cast<std::size_t>(i)].line) + " 行目、" + r.blogUrl +
                                     "）で止まりました: " + why + "\n" + done + "これより後の記事は投稿していません。",
                                 step);
        };
        try {
            Publish(ctx, GetBlogKind(r.blogUrl, ctx.settings), args);
        } catch (const Cancelled&) {
            throw;
        } catch (const VelkarinError& e) {
            throw stopped(e.what(), e.step());
        } catch (const std::exception& e) {
            throw stopped(e.what(), "publish");
        }
        posted += (posted.empty() ? "" : "、") + std::to_string(i + 1) + " 件目（" + r.blogUrl + "）";
    }
    return count;
}

void PostArticle(const RunContext& ctx, const WindowValues& w) {
    if (w.Check4) {
        PostLoop(ctx, w);
    } else {
        PostSingle(ctx, w);
    }
}

}  // namespace velkarin
