#pragma once
// Changing and removing a post the REST publisher created, by the post ID WordPress gave it.
#include <string>

#include "platform/context.h"
#include "platform/published.h"
#include "platform/publisher_args.h"

namespace velkarin {

// Replaces the title and content of post `postId` (POST …/wp/v2/posts/{id}); its status and date
// stay. With a category in `args`, it is looked up first (nothing changes when the blog lacks it)
// and becomes the post's one category.
Published UpdateByWordPressRest(const RunContext& ctx, const PublisherArgs& args, const std::string& postId);

// The post the update's answer describes. Throws VelkarinError for an error status, and for a 200
// whose answer is not post `postId` (nothing, another post): the blog may have changed it anyway.
Published ReadUpdateAnswer(long status, const std::string& answerText, const std::string& host,
                           const std::string& postId);

// Returns when the delete's answer is post `postId` in the trash; throws VelkarinError otherwise.
void ReadDeleteAnswer(long status, const std::string& answerText, const std::string& host, const std::string& postId);

// Moves post `postId` to the trash (DELETE …/wp/v2/posts/{id}, without force: the user can still
// take it back from the dashboard).
void DeleteByWordPressRest(const RunContext& ctx, const PublisherArgs& args, const std::string& postId);

}  // namespace velkarin
