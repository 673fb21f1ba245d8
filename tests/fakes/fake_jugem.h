#pragma once
// A stand-in JUGEM: the login form "login_form" at the blog's address, the account's home, the
// new-entry page (home + "?mode=entry") with the category select "category_id" whose options
// carry a label and the form "form1", and the logout address (home + "?mode=logout").
#include "fakes/fake_blog_site.h"

namespace velkarin::test {

class FakeJugem : public FakeBlogSite {
public:
    FakeJugem(std::string login, std::string password, std::vector<SiteCategory> categories);
    ~FakeJugem() override { Stop(); }

    // The blog's address ("http://NAME.jugem.localhost:PORT/").
    std::string BlogUrl(const std::string& name = "example") const { return BaseFor(name + ".jugem") + "/"; }
    // Where the login form sends the ID and password (a server that refuses, to try that case).
    void SetLoginAction(std::string action);

private:
    std::string LoginBody(const std::string& note) const;
    std::vector<SiteCategory> categories_;
    std::string loginAction_ = "/login";
};

}  // namespace velkarin::test
