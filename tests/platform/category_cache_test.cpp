// What a run knows of its blogs' categories: which lookups it makes, which it saves, and what it
// keeps in the memory behind it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/category_cache.h"

namespace velkarin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

// A blog answering lookups from `names`, counting them; a whole list or a search.
struct Blog {
    CategoryIds names;
    bool wholeList = true;
    int asked = 0;
    bool fail = false;

    CategoryCache::Lookup For(const std::string& name) {
        return {[this, name] {
                    ++asked;
                    if (fail) throw std::runtime_error("connection refused");
                    if (wholeList) return names;
                    const auto it = names.find(name);
                    return it == names.end() ? CategoryIds{} : CategoryIds{*it};
                },
                wholeList};
    }
};

struct Memory : CategoryMemory {
    std::map<std::string, CategoryIds> kept;  // by login
    std::vector<std::string> calls;
    CategoryIds Recall(const CategoryBlog& blog) override {
        calls.push_back("recall");
        return kept[blog.loginId];
    }
    void Remember(const CategoryBlog& blog, const std::string& name, const std::string& id) override {
        calls.push_back("remember " + name + "=" + id);
        kept[blog.loginId][name] = id;
    }
    void Forget(const CategoryBlog& blog, const std::string& name) override {
        calls.push_back("forget " + name);
        kept[blog.loginId].erase(name);
    }
};

const CategoryBlog kBlog{"xmlrpc", "http://a.example/xmlrpc.php", "admin"};

TEST(CategoryCacheTest, AWholeListIsAskedForOnceAndAMissingNameOnceMore) {
    CategoryCache cache;
    Blog blog{{{"日記", "1"}, {"旅", "2"}}};
    EXPECT_THAT(cache.Find(kBlog, "日記", blog.For("日記")), Optional(std::string("1")));
    EXPECT_THAT(cache.Find(kBlog, "旅", blog.For("旅")), Optional(std::string("2")));
    EXPECT_THAT(cache.Find(kBlog, "日記", blog.For("日記")), Optional(std::string("1")));
    EXPECT_EQ(blog.asked, 1);

    // A name the list lacks: the blog is asked once more (it may have been made since), then no more.
    EXPECT_EQ(cache.Find(kBlog, "料理", blog.For("料理")), std::nullopt);
    EXPECT_EQ(blog.asked, 2);
    EXPECT_EQ(cache.Find(kBlog, "料理", blog.For("料理")), std::nullopt);
    EXPECT_EQ(blog.asked, 2);
    // Made on the blog after the list was read: the second look finds it, and no third is made.
    blog.names["写真"] = "3";
    EXPECT_THAT(cache.Find(kBlog, "写真", blog.For("写真")), Optional(std::string("3")));
    EXPECT_THAT(cache.Find(kBlog, "写真", blog.For("写真")), Optional(std::string("3")));
    EXPECT_EQ(blog.asked, 3);
}

TEST(CategoryCacheTest, EachBlogKindAddressAndLoginHasItsOwnList) {
    CategoryCache cache;
    Blog blog{{{"日記", "1"}}};
    for (const CategoryBlog& other : {CategoryBlog{"wordpress-rest", kBlog.address, kBlog.loginId},
                                      CategoryBlog{kBlog.kind, "http://b.example/xmlrpc.php", kBlog.loginId},
                                      CategoryBlog{kBlog.kind, kBlog.address, "editor"}, kBlog}) {
        EXPECT_THAT(cache.Find(other, "日記", blog.For("日記")), Optional(std::string("1")));
    }
    EXPECT_EQ(blog.asked, 4);
}

TEST(CategoryCacheTest, ASearchIsMadeOncePerName) {
    CategoryCache cache;
    Blog blog{{{"日記", "5"}, {"旅", "6"}}, false};
    EXPECT_THAT(cache.Find(kBlog, "日記", blog.For("日記")), Optional(std::string("5")));
    EXPECT_THAT(cache.Find(kBlog, "日記", blog.For("日記")), Optional(std::string("5")));
    EXPECT_EQ(blog.asked, 1);
    EXPECT_THAT(cache.Find(kBlog, "旅", blog.For("旅")), Optional(std::string("6")));
    EXPECT_EQ(blog.asked, 2);
}

TEST(CategoryCacheTest, ALookupThatFailedIsMadeAgainByTheNextPost) {
    CategoryCache cache;
    Blog blog{{{"日記", "1"}}};
    blog.fail = true;
    EXPECT_THROW(cache.Find(kBlog, "日記", blog.For("日記")), std::runtime_error);
    EXPECT_THROW(cache.Find(kBlog, "日記", blog.For("日記")), std::runtime_error);
    blog.fail = false;
    EXPECT_THAT(cache.Find(kBlog, "日記", blog.For("日記")), Optional(std::string("1")));
    EXPECT_EQ(blog.asked, 3);
}

TEST(CategoryCacheTest, RememberedIdsAreUsedWithoutAskingAndReplacedWhenOutOfDate) {
    Memory memory;
    memory.kept["admin"] = {{"日記", "5"}};
    CategoryCache cache(&memory);
    Blog blog{{{"日記", "9"}}, false};

    // Without `remember` the memory is not read.
    CategoryCache plain(&memory);
    EXPECT_THAT(plain.Find(kBlog, "日記", blog.For("日記")), Optional(std::string("9")));
    EXPECT_THAT(memory.calls, IsEmpty());
    blog.asked = 0;

    EXPECT_THAT(cache.Find(kBlog, "日記", blog.For("日記"), true), Optional(std::string("5")));
    EXPECT_TRUE(cache.Recalled(kBlog, "日記"));
    EXPECT_EQ(blog.asked, 0);

    // The blog no longer takes 5: asked again, the new ID replaces it here and in the memory.
    EXPECT_THAT(cache.LookUpAgain(kBlog, "日記", blog.For("日記"), true), Optional(std::string("9")));
    EXPECT_FALSE(cache.Recalled(kBlog, "日記"));
    EXPECT_THAT(cache.Find(kBlog, "日記", blog.For("日記"), true), Optional(std::string("9")));
    EXPECT_EQ(blog.asked, 1);
    EXPECT_EQ(memory.kept["admin"], (CategoryIds{{"日記", "9"}}));

    // Deleted on the blog: forgotten in both.
    blog.names.clear();
    EXPECT_EQ(cache.LookUpAgain(kBlog, "日記", blog.For("日記"), true), std::nullopt);
    EXPECT_THAT(memory.kept["admin"], IsEmpty());
    EXPECT_THAT(memory.calls, ElementsAre("recall", "forget 日記", "remember 日記=9", "forget 日記", "forget 日記"));
}

}  // namespace
}  // namespace velkarin
