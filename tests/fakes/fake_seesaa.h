#pragma once
// A stand-in Seesaa, reached as the account host "ssl.seesaa.localhost" and the blog host
// "blog.seesaa.localhost": the login page, the category page and the article page with the blog
// selector "blog_id" over the account's blogs (each with its own categories), the category form
// "input_form", the article form "myform" and the logout address. Changing the selector switches
// the account's current blog, as the service does, by reloading the page for that blog.
#include <memory>

#include "fakes/fake_blog_site.h"
#include "fakes/raw_target_front.h"

#include "platform/settings.h"

namespace velkarin::test {

class FakeSeesaa : public FakeBlogSite {
public:
    struct Blog {
        std::string id;
        std::string title;
        std::vector<SiteCategory> categories;
    };

    FakeSeesaa(std::string login, std::string password, std::vector<Blog> blogs);
    ~FakeSeesaa() override;

    // The account host is reached through a front that takes its login address with the plain
    // return address in the query.
    std::string AccountHost() const { return "http://ssl.seesaa.localhost:" + std::to_string(front_->Port()); }
    std::string BlogHost() const { return BaseFor("blog.seesaa"); }
    // Points the settings' Seesaa hosts at this server.
    void Configure(Settings& settings) const;
    // A blog's public address ("http://NAME.seesaa.localhost:PORT/").
    std::string BlogUrl(const std::string& name) const { return BaseFor(name + ".seesaa") + "/"; }

    std::vector<Blog> Blogs() const;
    // The return address the login page was opened with, and the next path of the last logout.
    std::string ReturnUrl() const;
    std::string LogoutNextPath() const;
    // Targets of the requests to the account host, as the browser sent them.
    std::vector<std::string> AccountHostTargets() const { return front_->RawTargets(); }

private:
    std::string SelectorHtml(const std::string& page) const;
    Blog& Current();

    std::vector<Blog> blogs_;
    std::size_t current_ = 0;
    int nextCategoryId_ = 900;
    std::string returnUrl_;
    std::string nextPath_;
    std::unique_ptr<RawTargetFront> front_;
};

}  // namespace velkarin::test
