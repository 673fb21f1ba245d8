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

private:
    std::vector<SiteCategory> categories_;
};

}  // namespace velkarin::test
