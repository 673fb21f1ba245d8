#include "fakes/fake_wordpress_rest.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace velkarin::test {

namespace {

std::string Base64Of(const std::string& in) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

void Error(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    res.set_content(nlohmann::json{{"code", code}, {"message", message}, {"data", {{"status", status}}}}.dump(),
                    "application/json; charset=UTF-8");
}

}  // namespace

FakeWordPressRest::FakeWordPressRest(std::string user, std::string appPassword)
    : user_(std::move(user)), appPassword_(std::move(appPassword)) {
    auto authorized = [this](const httplib::Request& req, httplib::Response& res) {
        const std::string auth = req.get_header_value("Authorization");
        if (refuseWith) {
            res.status = 401;
            res.set_content(refuseWith(auth), "application/json; charset=UTF-8");
            return false;
        }
        if (auth != "Basic " + Base64Of(user_ + ":" + appPassword_)) {
            Error(res, 401, "incorrect_password", "The provided password is an invalid application password.");
            return false;
        }
        return true;
    };
    Http().Get("/wp-json/wp/v2/categories", [this, authorized](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        const std::string search = req.get_param_value("search");
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [id, name] : categories_) {
            if (name.find(search) != std::string::npos) list.push_back({{"id", id}, {"name", name}});
        }
        res.set_header("X-WP-TotalPages", "1");
        res.set_content(notice + list.dump(), "application/json; charset=UTF-8");
    });
    Http().Post("/wp-json/wp/v2/posts", [this, authorized](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        const auto post = nlohmann::json::parse(req.body, nullptr, false);
        if (!post.is_object() || !post.contains("title")) {
            Error(res, 400, "rest_invalid_param", "Invalid parameter(s): title");
            return;
        }
        long id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            created_.push_back(post["title"].get<std::string>());
            id = 100 + static_cast<long>(created_.size());
        }
        // The status asked for; a time less than a minute ahead has as good as come, and is published.
        std::string status =
            post.contains("status") && post["status"].is_string() ? post["status"].get<std::string>() : "publish";
        if (status == "future" && post.contains("date_gmt") && post["date_gmt"].is_string()) {
            std::tm tm{};
            const std::string date = post["date_gmt"].get<std::string>();
            if (strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &tm) && timegm(&tm) <= std::time(nullptr) + 60)
                status = "publish";
        }
        Answer answer;
        answer.body =
            notice +
            nlohmann::json{{"id", id}, {"status", status}, {"link", Base() + "/?p=" + std::to_string(id)}}.dump();
        if (createAnswer) answer = createAnswer(id);
        Send(res, answer);
    });
    auto edit = [this, authorized](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        const long id = std::stol(req.matches[1].str());
        Answer answer;
        answer.status = 200;
        nlohmann::json post = {{"id", id}, {"link", Base() + "/?p=" + std::to_string(id)}};
        post["status"] = req.method == "DELETE" ? "trash" : "publish";
        answer.body = notice + post.dump();
        if (editAnswer) answer = editAnswer(req.method, id);
        Send(res, answer);
    };
    Http().Post(R"(/wp-json/wp/v2/posts/(\d+))", edit);
    Http().Delete(R"(/wp-json/wp/v2/posts/(\d+))", edit);
    Http().Post("/wp-json/wp/v2/media", [this, authorized](const httplib::Request& req, httplib::Response& res) {
        if (!authorized(req, res)) return;
        Answer answer;
        answer.body = notice + nlohmann::json{{"id", 900}, {"source_url", Base() + "/wp-content/uploads/p.png"}}.dump();
        if (mediaAnswer) answer = mediaAnswer();
        Send(res, answer);
    });
    Start();
}

void FakeWordPressRest::Send(httplib::Response& res, const Answer& answer) {
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    res.status = answer.status;
    if (answer.cutAt >= 0) {
        const std::string body = answer.body;
        const long cut = answer.cutAt;
        res.set_content_provider(body.size(), "application/json; charset=UTF-8",
                                 [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) sink.write(body.data(), static_cast<std::size_t>(cut));
                                     return offset == 0;
                                 });
        return;
    }
    res.set_content(answer.body, "application/json; charset=UTF-8");
}

std::vector<std::string> FakeWordPressRest::Created() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
}

}  // namespace velkarin::test
