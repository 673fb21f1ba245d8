#pragma once
// What a run knows of its blogs' categories, so that a loop of many records to one blog asks the
// blog for its categories once instead of once per record; and, behind it, the category IDs a
// blog kind chooses to remember from one run to the next.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace velkarin {

// One blog as its categories are known: the key of its registry row ("xmlrpc", "wordpress-rest"),
// the address its categories are asked at (the endpoint, the REST root) and the login, since
// another user of the same blog may see other categories.
struct CategoryBlog {
    std::string kind;
    std::string address;
    std::string loginId;

    bool operator<(const CategoryBlog& other) const;
};

// Category name → the blog's ID of it, as text.
using CategoryIds = std::map<std::string, std::string>;

// Category IDs kept between runs. Implementations swallow their own failures: a memory that cannot
// be read recalls nothing, and the category is then looked up as if it had never been seen.
class CategoryMemory {
public:
    virtual ~CategoryMemory() = default;
    virtual CategoryIds Recall(const CategoryBlog& blog) = 0;
    virtual void Remember(const CategoryBlog& blog, const std::string& name, const std::string& id) = 0;
    virtual void Forget(const CategoryBlog& blog, const std::string& name) = 0;
};

// The categories one run has learned, per blog. Safe to share between the run's threads; a lookup
// runs outside the lock.
class CategoryCache {
public:
    // With `memory`, the IDs of a blog looked up with `remember` are also kept for later runs.
    explicit CategoryCache(CategoryMemory* memory = nullptr) : memory_(memory) {}

    // What the blog answered: the names it knows with their IDs. `wholeList` says the answer holds
    // every category of the blog (mt.getCategoryList), not just those matching the name asked for
    // (a search).
    struct Lookup {
        std::function<CategoryIds()> ask;
        bool wholeList = false;
    };

    // The ID of `name` on `blog`. Known to the run (or, with `remember`, recalled from the memory):
    // given without a request. Else the blog is asked, once per run for a whole list and once per
    // name for a search; a name the answer lacks is asked for once more in the run (a category made
    // since), then std::nullopt without a request. Exceptions of the lookup pass through.
    std::optional<std::string> Find(const CategoryBlog& blog, const std::string& name, const Lookup& lookup,
                                    bool remember = false);

    // Asks the blog again whatever the run knows (an ID the blog no longer takes): what the answer
    // says replaces what the run and the memory held for `name`; std::nullopt, with `name`
    // forgotten, when the blog lacks it.
    std::optional<std::string> LookUpAgain(const CategoryBlog& blog, const std::string& name, const Lookup& lookup,
                                           bool remember = false);

    // Whether the ID given for `name` came from the memory of an earlier run, not from this run's
    // lookup (and so may be out of date).
    bool Recalled(const CategoryBlog& blog, const std::string& name) const;

private:
    void Take(const CategoryBlog& blog, const std::string& name, const Lookup& lookup, bool remember);

    CategoryMemory* memory_;
    mutable std::mutex mutex_;
    std::map<CategoryBlog, CategoryIds> known_;
    std::set<CategoryBlog> recalled_;                            // blogs whose memory was read
    std::set<std::pair<CategoryBlog, std::string>> fromMemory_;  // names known only from the memory
    std::set<std::pair<CategoryBlog, std::string>> asked_;       // (blog, "" or name): lookups made
    std::set<std::pair<CategoryBlog, std::string>> askedAgain_;  // names asked for a second time
};

}  // namespace velkarin
