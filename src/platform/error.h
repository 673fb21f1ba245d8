#pragma once
// The one error type of the program: a message a person understands, the step that failed and,
// where the fault is one the program knows, its kind, so code that reacts to a fault compares a value.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/failure.h"
#include "platform/published.h"

namespace velkarin {

class VelkarinError : public std::runtime_error {
public:
    VelkarinError(std::string message, std::string step = {})
        : std::runtime_error(std::move(message)), step_(std::move(step)) {}
    VelkarinError(Failure failure, std::string message, std::string step)
        : std::runtime_error(std::move(message)), step_(std::move(step)), failure_(failure) {}
    const std::string& step() const { return step_; }
    Failure failure() const { return failure_; }

private:
    std::string step_;
    Failure failure_ = Failure::Other;
};

// Thrown by a wait or a request when the user pressed Cancel.
class Cancelled : public VelkarinError {
public:
    Cancelled() : VelkarinError("中止しました。", "cancel") {}
    // A cancel that left something on the blog says what, so the user finds it before posting again.
    explicit Cancelled(const std::string& leftBehind) : VelkarinError("中止しました。" + leftBehind, "cancel") {}
};

// What a cancel says when it came while the blog was creating the article: the request may have
// arrived, and the article may exist although no answer said so.
inline constexpr char kCancelledWhileCreating[] =
    "記事の作成を頼んだ後に中止したため、記事がブログにできているかもしれません。"
    "もう一度投稿する前に、ブログの記事一覧を確かめてください。";

// A cancel that came after the creating request went out: the history must keep the attempt as
// unknown, not as cancelled, or the next run that skips posted articles would post it twice.
class CancelledWhileCreating : public Cancelled {
public:
    CancelledWhileCreating() : Cancelled(kCancelledWhileCreating) {}
};

// Thrown by a publisher when the blog may have created the article but the program cannot tell
// (a creating request sent and then no readable answer): the run must not call it failed, or the
// next try would post it twice.
class OutcomeUnknown : public VelkarinError {
public:
    using VelkarinError::VelkarinError;
};

// Thrown by a publisher when the blog answered the creating request with 429 or 503: it turned the
// request away before doing anything, so the same post may be sent again. `retryAfter` is the wait
// in seconds its Retry-After asked for, when it gave one.
class CreateRefusedBusy : public VelkarinError {
public:
    CreateRefusedBusy(Failure failure, std::string message, std::string step, std::optional<std::int64_t> retryAfter)
        : VelkarinError(failure, std::move(message), std::move(step)), retryAfter_(retryAfter) {}
    const std::optional<std::int64_t>& retryAfter() const { return retryAfter_; }

private:
    std::optional<std::int64_t> retryAfter_;
};

// Thrown by a publisher when the post was made but a later step on it failed (setting its category,
// publishing it): the article is on the blog by `postId`, and sending it again would post it twice.
class PostMadeError : public VelkarinError {
public:
    PostMadeError(Failure failure, std::string message, std::string step, std::string postId)
        : VelkarinError(failure, std::move(message), std::move(step)), postId_(std::move(postId)) {}
    const std::string& postId() const { return postId_; }

private:
    std::string postId_;
};

// Thrown by a publisher that drives a browser when the service's login page did not load, or loaded
// without its login form: nothing was typed into the service yet, so the post may be tried again.
class LoginPageNotLoaded : public VelkarinError {
public:
    using VelkarinError::VelkarinError;
};

// Thrown by a publisher when the blog made the article but keeps it in another state than the one
// asked for (held back for review, left a draft): the run has failed, yet the article is on the blog,
// and the history must keep it with its ID so that it can be found, changed or removed.
class CreatedUnpublished : public VelkarinError {
public:
    CreatedUnpublished(std::string message, std::string step, Published made)
        : VelkarinError(std::move(message), std::move(step)), made_(std::move(made)) {}
    const Published& made() const { return made_; }

private:
    Published made_;
};

}  // namespace velkarin
