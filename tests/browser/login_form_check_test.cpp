// The check after a browser blog's login step, on a page whose search for the login form answers as
// each case says; no Chromium needed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "browser/browser_run.h"
#include "platform/error.h"

namespace velkarin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A page whose search for a form by name answers as `formSearch` does (found when it returns).
class NoDocument : public Document {
public:
    std::string readyState() override { return "complete"; }
    std::unique_ptr<Form> Forms(const std::string&) override {
        if (formSearch) formSearch();
        return nullptr;
    }
    std::unique_ptr<Form> Forms(int) override { return nullptr; }
    std::unique_ptr<Element> All(const std::string&) override { return nullptr; }
    std::string BodyInnerHTML() override { return {}; }
    int linksLength() override { return 0; }
    Link links(int) override { return {}; }

    std::function<void()> formSearch;
};

class PageAt : public Browser {
public:
    void navigate(const std::string&) override {}
    void navigate2(const std::string&) override {}
    void SetVisible(bool) override {}
    Document& document() override { return document_; }
    std::string locationurl() override { return "http://blog.example/login"; }
    void Refresh() override {}
    PageState State() override { return {"complete", 0, false, locationurl(), {}}; }
    void Quit() override {}

    NoDocument document_;
};

TEST(LoginFormCheckTest, OnlyTheFormsAbsenceLetsTheRunGoOn) {
    const VelkarinError formGone(Failure::PageChanged, "ページ http://blog.example/ に必要な入力欄…", "browser");
    const VelkarinError closed(Failure::BrowserClosed, "ブラウザはもう閉じています。", "browser");
    PageAt page;
    const auto check = [&](const std::function<void()>& search) {
        RequireLoginFormLeft(
            page, [&](Document&) { search(); }, "JUGEM", "会員 ID を確かめてください。");
    };

    EXPECT_NO_THROW(check([&] { throw formGone; }));

    try {
        check([] {});
        ADD_FAILURE() << "a login form still on the page went unnoticed";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::WrongLogin);
        EXPECT_THAT(e.what(), StartsWith("ブログ JUGEM にログインできませんでした。会員 ID を確かめてください。"));
        EXPECT_THAT(e.what(), HasSubstr("http://blog.example/login"));
    }

    // A cancel and a browser that went away are no answer to the login: they reach the run as they came.
    EXPECT_THROW(check([] { throw Cancelled(); }), Cancelled);
    try {
        check([&] { throw closed; });
        ADD_FAILURE() << "a closed browser was taken for an answer";
    } catch (const Cancelled&) {
        ADD_FAILURE() << "turned into a cancel";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::BrowserClosed);
        EXPECT_STREQ(e.what(), closed.what());
    }
}

// The same after the save step: a browser that went away while saving is no saved article.
TEST(LoginFormCheckTest, OnlyTheEntryFormsAbsenceCountsAsSaved) {
    const VelkarinError formGone(Failure::PageChanged, "ページ http://blog.example/ に必要な入力欄…", "browser");
    const VelkarinError closed(Failure::BrowserClosed, "ブラウザはもう閉じています。", "browser");
    PageAt page;
    const auto check = [&](std::function<void()> search) {
        page.document_.formSearch = std::move(search);
        RequireEntryFormLeft(page, "entry", "DTI ブログ");
    };

    EXPECT_NO_THROW(check([&] { throw formGone; }));

    try {
        check([] {});
        ADD_FAILURE() << "an entry form still on the page went unnoticed";
    } catch (const VelkarinError& e) {
        EXPECT_THAT(e.what(), StartsWith("DTI ブログ の記事は保存されなかったかもしれません。"));
        EXPECT_THAT(e.what(), HasSubstr("http://blog.example/login"));
    }

    EXPECT_THROW(check([] { throw Cancelled(); }), Cancelled);
    try {
        check([&] { throw closed; });
        ADD_FAILURE() << "a closed browser was taken for a saved article";
    } catch (const Cancelled&) {
        ADD_FAILURE() << "turned into a cancel";
    } catch (const VelkarinError& e) {
        EXPECT_EQ(e.failure(), Failure::BrowserClosed);
        EXPECT_STREQ(e.what(), closed.what());
    }
}

// Until the login form is found nothing was typed into the service: whatever fails there may be
// tried again, and says so by its type; a cancel stays a cancel.
TEST(LoginFormCheckTest, WhatFailsBeforeTheLoginFormIsFoundIsALoginPageThatDidNotLoad) {
    PageAt page;
    const VelkarinError refused(Failure::ConnectionRefused, "接続できませんでした。", "browser");
    const VelkarinError formMissing(Failure::PageChanged, "ページにフォーム \"login\" がありません", "browser");
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> find;
        Failure failure;
        const char* message;
    };
    const Case cases[] = {
        {"the page did not load", [&] { throw refused; }, [] {}, Failure::ConnectionRefused, refused.what()},
        {"loaded without the form", [] {}, [&] { throw formMissing; }, Failure::PageChanged, formMissing.what()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            OpenLoginPage(page, c.open, [&](Document&) { c.find(); });
            ADD_FAILURE() << "no error";
        } catch (const LoginPageNotLoaded& e) {
            EXPECT_EQ(e.failure(), c.failure);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_NO_THROW(OpenLoginPage(
        page, [] {}, [](Document&) {}));
    try {
        OpenLoginPage(
            page, [] { throw Cancelled(); }, [](Document&) {});
        ADD_FAILURE() << "the cancel was lost";
    } catch (const LoginPageNotLoaded&) {
        ADD_FAILURE() << "a cancel taken for a page that did not load";
    } catch (const Cancelled&) {
    }
}

}  // namespace
}  // namespace velkarin
