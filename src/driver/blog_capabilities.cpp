#include "driver/blog_capabilities.h"

namespace velkarin {

namespace {

bool DrivenByBrowser(BlogKind kind) {
    return kind == BlogKind::Fc2 || kind == BlogKind::DtiBlog || kind == BlogKind::Seesaa || kind == BlogKind::Jugem;
}

}  // namespace

bool CanDo(BlogKind kind, Capability capability) {
    // The browser publishers fill in the new-article form only; they never learn which article
    // they made, so nothing can be found again to change, and no form of theirs is driven to its
    // draft or schedule fields.
    if (DrivenByBrowser(kind)) return false;
    // livedoor Blog documents no way to schedule an entry through AtomPub.
    if (kind == BlogKind::LivedoorBlog && capability == Capability::Schedule) return false;
    return true;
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

std::string CannotDoMessage(BlogKind kind, const std::string& blogUrl, Capability capability) {
    const std::string why =
        DrivenByBrowser(kind)
            ? "ブラウザで投稿するブログは、下書き・予約投稿・更新・削除に対応していません"
            : "このブログの投稿方法には" + std::string(CapabilityName(capability)) + "の手段が公開されていません";
    return std::string(BlogKindName(kind)) + " のブログ " + blogUrl + " は" + CapabilityName(capability) +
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
