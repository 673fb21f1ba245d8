#pragma once
// A stand-in DTI blog on "dtiblog.com.localhost": the login form "form1" with "id", "pass" and the
// button "submit", the editor (after login: the address + "?mode=editor&process=new") with the
// category select "entry[category]", the new-category box "name", the form "entry", the editor's
// script commands Editor.commands.submit('category'|'save').execute(), and the form "logout".
#include "fakes/fake_blog_site.h"

namespace velkarin::test {

class FakeDtiBlog : public FakeBlogSite {
public:
    FakeDtiBlog(std::string login, std::string password, std::vector<SiteCategory> categories);
    ~FakeDtiBlog() override { Stop(); }

    // The login page of the service, which the blog list names as the blog's address.
    std::string BlogUrl() const { return BaseFor("dtiblog.com") + "/"; }
    std::vector<SiteCategory> Categories() const;

private:
    std::vector<SiteCategory> categories_;
    int nextCategoryId_ = 500;
};

}  // namespace velkarin::test
