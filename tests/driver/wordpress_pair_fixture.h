#pragma once
// A run against one WordPress blog through XML-RPC and one through the REST API, both holding the
// category 日記 (ID 7), with an article for them and readers of what the run left: the history's
// rows and the run's refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/post_history.h"
#include "driver/post_run.h"
#include "fakes/fake_wordpress_rest.h"
#include "fakes/fake_xmlrpc_blog.h"
#include "platform/error.h"
#include "platform/work_files.h"
#include "support/test_support.h"

namespace velkarin::test {

class WordPressPairTest : public ::testing::Test {
protected:
    explicit WordPressPairTest(const std::string& title) {
        xmlrpc.AddCategory("7", "日記");
        rest.AddCategory(7, "日記");
        SendServicesNowhere(app.settings);
        input.article.loginId = "hanako";
        input.article.password = "pw";
        input.article.blogTitle = "B";
        input.article.title = title;
        input.article.category = "日記";
        input.article.body = "本文";
    }

    std::vector<HistoryEntry> History() {
        auto h = PostHistory::OpenForReading(app.Path() / work_files::kPostHistory);
        return h ? h->Newest() : std::vector<HistoryEntry>{};
    }

    // What the run threw; empty when it went through.
    std::string Refusal(PostResult& result) {
        try {
            PostArticle(app.Context(), input, result);
        } catch (const VelkarinError& e) {
            return e.what();
        }
        return {};
    }

    TempAppFolder app;
    FakeXmlRpcBlog xmlrpc{"hanako", "pw"};
    FakeWordPressRest rest{"hanako", "pw"};
    PostInput input;
};

}  // namespace velkarin::test
