/*
 * Finds a category's ID for a blog, first among the IDs already known, then in the remembered
 * store, and last by asking the blog. Find goes through these steps in order and limits repeated
 * lookups; LookUpAgain drops the known ID and asks at once. Both end in Take, which merges the
 * answer and brings the store into line. The mutex guards the shared maps and sets but is released
 * while the store or the blog is asked, so other threads may change them meanwhile.
 */
#include "platform/category_cache.h"

#include <tuple>

namespace velkarin {

bool CategoryBlog::operator<(const CategoryBlog& other) const {
    return std::tie(kind, address, loginId) < std::tie(other.kind, other.address, other.loginId);
}

namespace {

// Takes no lock itself: the caller must hold the mutex. Using find keeps a miss from adding an
// empty entry.
std::optional<std::string> IdIn(const std::map<CategoryBlog, CategoryIds>& known, const CategoryBlog& blog,
                                const std::string& name) {
    const auto b = known.find(blog);
    if (b == known.end()) return std::nullopt;
    const auto n = b->second.find(name);
    if (n == b->second.end()) return std::nullopt;
    return n->second;
}

}  // namespace

std::optional<std::string> CategoryCache::Find(const CategoryBlog& blog, const std::string& name, const Lookup& lookup,
                                               bool remember) {
    bool recall = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto id = IdIn(known_, blog, name)) return id;
        // The insert stands last so that a call without `remember` or without a store does not use
        // up the blog's single recall.
        recall = remember && memory_ && recalled_.insert(blog).second;
    }
    if (recall) {
        const CategoryIds ids = memory_->Recall(blog);
        std::lock_guard<std::mutex> lock(mutex_);
        CategoryIds& known = known_[blog];
        for (const auto& [n, id] : ids) {
            // emplace keeps an ID another thread obtained in the meantime; only names really added
            // are marked as recalled.
            if (known.emplace(n, id).second) fromMemory_.insert({blog, n});
        }
        if (auto id = IdIn(known_, blog, name)) return id;
    }
    // A whole list answers for every name; a search only for the name it was made for.
    const std::pair<CategoryBlog, std::string> scope{blog, lookup.wholeList ? std::string() : name};
    const std::pair<CategoryBlog, std::string> again{blog, name};
    bool second = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With whole lists, "News" makes the first request; "Travel", if missing from that list,
        // gets one more of its own, and after that a miss returns nothing without a request.
        if (!asked_.insert(scope).second) {
            if (!askedAgain_.insert(again).second) return std::nullopt;
            second = true;
        }
    }
    try {
        Take(blog, name, lookup, remember);
    } catch (...) {
        // A lookup that failed learned nothing: it does not use up the run's lookups.
        std::lock_guard<std::mutex> lock(mutex_);
        (second ? askedAgain_.erase(again) : asked_.erase(scope));
        throw;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return IdIn(known_, blog, name);
}

std::optional<std::string> CategoryCache::LookUpAgain(const CategoryBlog& blog, const std::string& name,
                                                      const Lookup& lookup, bool remember) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Dropped before asking, so a failed lookup cannot leave the old ID in use.
        known_[blog].erase(name);
        fromMemory_.erase({blog, name});
    }
    if (remember && memory_) memory_->Forget(blog, name);
    Take(blog, name, lookup, remember);
    std::lock_guard<std::mutex> lock(mutex_);
    return IdIn(known_, blog, name);
}

bool CategoryCache::Recalled(const CategoryBlog& blog, const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fromMemory_.count({blog, name}) > 0;
}

void CategoryCache::Take(const CategoryBlog& blog, const std::string& name, const Lookup& lookup, bool remember) {
    const CategoryIds ids = lookup.ask();
    std::optional<std::string> found;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        CategoryIds& known = known_[blog];
        if (lookup.wholeList) {
            // A whole list replaces everything known, so names the blog no longer has disappear. A
            // search speaks only for its own name and leaves the others.
            known = ids;
            for (auto it = fromMemory_.begin(); it != fromMemory_.end();) {
                it = it->first.kind == blog.kind && it->first.address == blog.address &&
                             it->first.loginId == blog.loginId
                         ? fromMemory_.erase(it)
                         : std::next(it);
            }
        } else {
            known.erase(name);
            for (const auto& [n, id] : ids) {
                known[n] = id;
                fromMemory_.erase({blog, n});
            }
        }
        if (auto id = IdIn(known_, blog, name)) found = id;
    }
    // Done after the lock is released. A name not found is forgotten, so the store does not bring
    // back an outdated ID.
    if (remember && memory_) {
        if (found) {
            memory_->Remember(blog, name, *found);
        } else {
            memory_->Forget(blog, name);
        }
    }
}

}  // namespace velkarin
