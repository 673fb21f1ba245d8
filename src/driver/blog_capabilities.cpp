#include "driver/blog_capabilities.h"

namespace velkarin {

namespace {

// The kinds that can do none of it are the ones driven through the service's pages: their
// publishers fill in the new-article form only and never learn which article they made.
bool DrivenByBrowser(const BlogService& kind) {
    return !kind.can.drafts && !kind.can.scheduling && !kind.can.update && !kind.can.remove;
}

}  // namespace

bool CanDo(const BlogService& kind, Capability capability) {
    switch (capability) {
        case Capability::Draft: return kind.can.drafts;
        case Capability::Schedule: return kind.can.scheduling;
        case Capability::Update: return kind.can.update;
        case Capability::Delete: return kind.can.remove;
    }
    return false;
}

const char* CapabilityName(Capability capability) {
    switch (capability) {
        case Capability::Draft: return "下書き";
        case Capability::Schedule: return "予約投稿";
        case Capability::Update: return "更新";
        case Capability::Delete: return "削除";
    }
    return "?";
}

std::string CannotDoMessage(const BlogService& kind, const std::string& blogUrl, Capability capability) {
    const std::string why =
        DrivenByBrowser(kind)
            ? "ブラウザで投稿するブログは、下書き・予約投稿・更新・削除に対応していません"
            : "このブログの投稿方法には" + std::string(CapabilityName(capability)) + "の手段が公開されていません";
    return std::string(kind.displayName) + " のブログ " + blogUrl + " は" + CapabilityName(capability) +
           "に対応していません（" + why + "）。";
}

bool NeededFor(PostMode mode, Capability& capability) {
    if (mode == PostMode::Draft) {
        capability = Capability::Draft;
        return true;
    }
    if (mode == PostMode::Scheduled) {
        capability = Capability::Schedule;
        return true;
    }
    return false;
}

}  // namespace velkarin
