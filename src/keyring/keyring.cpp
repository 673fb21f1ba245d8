#include "keyring/keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/error.h"

namespace velkarin {

namespace {

constexpr char kApplication[] = "velkarin";
constexpr char kSecretServiceName[] = "org.freedesktop.secrets";

// Items are matched by their attributes alone (no xdg:schema), so an item stored with secret-tool
// under the same attributes is found too.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.velkarin.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"blog", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"login", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

struct HashTableFree {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableFree>;

Attributes AttributesOf(const KeyringKey& key) {
    Attributes a(g_hash_table_new(g_str_hash, g_str_equal));
    // The strings outlive the table: both belong to the caller's key.
    g_hash_table_insert(a.get(), const_cast<char*>("application"), const_cast<char*>(kApplication));
    g_hash_table_insert(a.get(), const_cast<char*>("name"), const_cast<char*>(key.name.c_str()));
    if (key.name == kKeyringPasswordName) {
        g_hash_table_insert(a.get(), const_cast<char*>("blog"), const_cast<char*>(key.blog.c_str()));
        g_hash_table_insert(a.get(), const_cast<char*>("login"), const_cast<char*>(key.login.c_str()));
    }
    return a;
}

std::string Label(const KeyringKey& key) {
    if (key.name == kKeyringPasswordName) return "Velkarin: " + key.login + " @ " + key.blog;
    return "Velkarin: " + key.name;
}

std::string Described(const KeyringKey& key) {
    if (key.name == kKeyringPasswordName) return "パスワード（" + key.blog + "、" + key.login + "）";
    return key.name;
}

// The error's text, and the error freed.
std::string Consume(GError* error) {
    std::string text = error && error->message ? error->message : "";
    if (error) g_error_free(error);
    return text;
}

// glib's own rule for the session bus: the address in the environment, else the socket in
// XDG_RUNTIME_DIR. Past that glib would try to launch a bus of its own, which is not ours to do.
bool SessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// How often a wait looks at the run's cancel token, which has no way to call anyone.
constexpr std::chrono::milliseconds kCancelPoll{100};

// Cancels the calls of one conversation when a step's deadline passes or the run is cancelled. A
// thread of its own because glib's and libsecret's blocking calls give the caller no turn while
// they wait; it is joined before the conversation's objects go.
class Watchdog {
public:
    explicit Watchdog(const CancelToken* token) : token_(token), cancellable_(g_cancellable_new()) {
        thread_ = std::thread([this] { Watch(); });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
        g_object_unref(cancellable_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The cancellable of the next step, which must end within `limit` (or, without one, whenever
    // the user likes, until the run is cancelled).
    GCancellable* Step(std::optional<std::chrono::milliseconds> limit) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            limited_ = limit.has_value();
            if (limit) until_ = std::chrono::steady_clock::now() + *limit;
        }
        cv_.notify_all();
        return cancellable_;
    }
    bool TimedOut() const { return timedOut_.load(); }
    bool UserCancelled() const { return userCancelled_.load(); }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (token_ && token_->IsCancelled()) {
                userCancelled_ = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (limited_ && now >= until_) {
                timedOut_ = true;
                break;
            }
            auto wait = token_ ? std::chrono::steady_clock::duration(kCancelPoll)
                               : std::chrono::steady_clock::duration(std::chrono::hours(1));
            if (limited_) wait = std::min(wait, until_ - now);
            cv_.wait_for(lock, wait);
        }
        if (done_) return;
        // Cancelled outside the lock: its handlers run here and may take glib's own locks.
        lock.unlock();
        g_cancellable_cancel(cancellable_);
    }

    const CancelToken* token_;
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool limited_ = false;
    std::chrono::steady_clock::time_point until_;
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> userCancelled_{false};
    std::thread thread_;
};

[[noreturn]] void ThrowUnavailable(const std::string& why) {
    throw NoSecretService("キーリング（Secret Service）を使えません: " + why, "keyring");
}

std::string Silent(const std::string& doing) {
    return "キーリングが応答しません（" + doing + "、" + std::to_string(kKeyringCallTimeout.count() / 1000) +
           " 秒待っても答えがありませんでした）。キーリングのデーモンやデスクトップのセッションを確かめてください。";
}

// One conversation with the Secret Service: first a connection of its own to the session bus, to
// find out within the deadline whether anything answers there (a cancelled handshake on the
// process's shared connection would stay its state), then libsecret's objects; and a main context
// of its own, so that nothing of it is dispatched on another thread — the window's — after it ends.
class Conversation {
public:
    Conversation(const CancelToken* cancel, std::string doing)
        : doing_(std::move(doing)), context_(g_main_context_new()), watchdog_(cancel) {
        g_main_context_push_thread_default(context_);
    }
    ~Conversation() {
        if (service_) g_object_unref(service_);
        if (bus_) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
        // What the conversation left queued (its objects' last signals) runs here, not elsewhere.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    GCancellable* Step() { return watchdog_.Step(kKeyringCallTimeout); }
    GCancellable* Prompt() { return watchdog_.Step(std::nullopt); }

    // Throws for `error`: no answer in time, the user's cancel, or `failure` with glib's words.
    void Check(GError* error, const std::string& failure) {
        if (!error) return;
        const std::string text = Consume(error);
        if (watchdog_.UserCancelled()) throw Cancelled();
        if (watchdog_.TimedOut()) throw VelkarinError(Failure::TimedOut, Silent(doing_), "keyring");
        throw VelkarinError(failure + "（" + text + "）", "keyring");
    }

    // Why there is no Secret Service to talk to, or nothing when the connection is made and one
    // is there (owning its name, or started by the bus on demand).
    std::optional<std::string> Connect() {
        if (!SessionBusKnown())
            return "D-Bus のセッションがありません（デスクトップの外や、ヘッドレスのサーバーでは使えません）";
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, Step(), &error);
        if (!address) {
            if (watchdog_.TimedOut() || watchdog_.UserCancelled()) Check(error, {});
            return "D-Bus のセッションに接続できません（" + Consume(error) + "）";
        }
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, Step(), &error);
        g_free(address);
        if (!bus_) {
            // A socket nobody listens on fails at once; one that takes the connection and never
            // answers is a keyring that does not answer, not an absent one.
            if (watchdog_.TimedOut() || watchdog_.UserCancelled()) Check(error, {});
            return "D-Bus のセッションに接続できません（" + Consume(error) + "）";
        }
        if (BusHas("NameHasOwner", g_variant_new("(s)", kSecretServiceName)) || BusHas("ListActivatableNames", nullptr))
            return std::nullopt;
        if (g_dbus_connection_is_closed(bus_)) return "D-Bus のセッションが終わっています";
        return "セッションに Secret Service（GNOME Keyring や KWallet）がありません";
    }

    // The Secret Service's proxy on this conversation's connection; throws NoSecretService when
    // there is none.
    SecretService* Service() {
        if (service_) return service_;
        if (auto why = Connect()) ThrowUnavailable(*why);
        GError* error = nullptr;
        // The process's shared connection: libsecret builds its objects on no other. Connecting
        // it is bounded like the rest, and the bus just answered on this conversation's own.
        service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, Step(), &error);
        Check(error, "キーリングを開けません");
        // A session bus that goes away must not end the program with it.
        g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(service_)), FALSE);
        return service_;
    }

private:
    bool BusHas(const char* method, GVariant* args) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, Step(), &error);
        if (!reply) {
            if (watchdog_.TimedOut() || watchdog_.UserCancelled()) Check(error, {});
            Consume(error);
            return false;
        }
        bool found = false;
        if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            found = owned;
        } else if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const gchar* each = nullptr;
            while (g_variant_iter_next(names, "&s", &each)) found = found || g_strcmp0(each, kSecretServiceName) == 0;
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        return found;
    }

    std::string doing_;
    GMainContext* context_;
    Watchdog watchdog_;
    GDBusConnection* bus_ = nullptr;
    SecretService* service_ = nullptr;
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

GList* Search(Conversation& c, GHashTable* attributes, SecretSearchFlags flags, const std::string& failure) {
    GError* error = nullptr;
    GList* found = secret_service_search_sync(
        c.Service(), Schema(), attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), c.Step(), &error);
    c.Check(error, failure);
    return found;
}

std::optional<std::string> SecretOf(SecretItem* item) {
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return out;
}

}  // namespace

const std::vector<std::string>& ServiceSecretNames() {
    static const std::vector<std::string> names = {"rakuten_access_key", "amazon_client_secret", "youtube_api_key"};
    return names;
}

bool IsServiceSecretName(std::string_view name) {
    const auto& names = ServiceSecretNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<std::string> KeyringUnavailable() {
    try {
        Conversation c(nullptr, "D-Bus のセッションに尋ねています");
        return c.Connect();
    } catch (const VelkarinError& e) {
        return std::string(e.what());
    }
}

std::optional<std::string> KeyringLookup(const KeyringKey& key, const KeyringAsk& ask) {
    Conversation c(ask.cancel, Described(key) + " を読もうとしました");
    Attributes attributes = AttributesOf(key);
    const std::string failure = Described(key) + " を読めません";
    // Locked items are found without their secrets; asking for them is what would prompt.
    ItemList found{Search(c, attributes.get(), SECRET_SEARCH_LOAD_SECRETS, failure)};
    GList* locked = nullptr;
    for (GList* at = found.items; at; at = at->next) {
        auto* item = SECRET_ITEM(at->data);
        if (auto value = SecretOf(item)) return value;
        if (secret_item_get_locked(item)) locked = g_list_append(locked, item);
    }
    if (!locked || !ask.mayUnlock) {
        g_list_free(locked);
        return std::nullopt;
    }
    GError* error = nullptr;
    GList* unlocked = nullptr;
    secret_service_unlock_sync(c.Service(), locked, c.Prompt(), &unlocked, &error);
    g_list_free(locked);
    ItemList opened{unlocked};
    c.Check(error, "キーリングの鍵を開けられません");
    // A prompt the user dismissed unlocks nothing: the item stays as good as not kept.
    for (GList* at = opened.items; at; at = at->next) {
        auto* item = SECRET_ITEM(at->data);
        secret_item_load_secret_sync(item, c.Step(), &error);
        c.Check(error, failure);
        if (auto value = SecretOf(item)) return value;
    }
    return std::nullopt;
}

void KeyringStore(const KeyringKey& key, const std::string& value) {
    Conversation c(nullptr, Described(key) + " を保存しようとしました");
    const std::string failure = Described(key) + " を保存できません";
    GError* error = nullptr;
    // A locked collection would make libsecret prompt, and nothing here may wait for a person.
    SecretCollection* collection = secret_collection_for_alias_sync(c.Service(), SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, c.Step(), &error);
    c.Check(error, failure);
    if (collection) {
        const bool locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
        if (locked)
            throw VelkarinError(
                failure + "（キーリングに鍵がかかっています。デスクトップで鍵を開けてから、もう一度保存してください）",
                "keyring");
    }
    Attributes attributes = AttributesOf(key);
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    const gboolean ok = secret_service_store_sync(c.Service(), Schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                  Label(key).c_str(), secret, c.Step(), &error);
    secret_value_unref(secret);
    c.Check(error, failure);
    if (!ok) throw VelkarinError(failure, "keyring");
}

bool KeyringDelete(const KeyringKey& key) {
    Conversation c(nullptr, Described(key) + " を削除しようとしました");
    GError* error = nullptr;
    Attributes attributes = AttributesOf(key);
    const gboolean removed = secret_service_clear_sync(c.Service(), Schema(), attributes.get(), c.Step(), &error);
    c.Check(error, Described(key) + " を削除できません");
    return removed;
}

std::vector<KeyringKey> KeyringList() {
    Conversation c(nullptr, "一覧を読もうとしました");
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("application"), const_cast<char*>(kApplication));
    // Only the attributes are loaded: a list never holds a value, and locked items need no prompt.
    ItemList found{Search(c, attributes.get(), SECRET_SEARCH_NONE, "一覧を読めません")};
    std::vector<KeyringKey> out;
    for (GList* at = found.items; at; at = at->next) {
        GHashTable* a = secret_item_get_attributes(SECRET_ITEM(at->data));
        auto get = [&](const char* name) {
            const auto* v = static_cast<const char*>(g_hash_table_lookup(a, name));
            return std::string(v ? v : "");
        };
        out.push_back({get("name"), get("blog"), get("login")});
        g_hash_table_unref(a);
    }
    std::sort(out.begin(), out.end(), [](const KeyringKey& x, const KeyringKey& y) {
        return std::tie(x.name, x.blog, x.login) < std::tie(y.name, y.blog, y.login);
    });
    return out;
}

void ApplyKeyringSecrets(Settings& s) {
    struct Need {
        const char* name;
        const char* environment;
        std::string* member;
        bool chosen;
    };
    const Need needs[] = {
        {"rakuten_access_key", "VELKARIN_RAKUTEN_ACCESS_KEY", &s.sources.rakuten_access_key,
         s.sources.rakuten_api == RakutenApi::OpenApi},
        {"amazon_client_secret", "VELKARIN_AMAZON_CLIENT_SECRET", &s.sources.amazon_client_secret,
         s.sources.amazon_api == AmazonApi::Creators},
        {"youtube_api_key", "VELKARIN_YOUTUBE_API_KEY", &s.sources.youtube_api_key,
         s.sources.youtube_api == YouTubeApi::DataApi},
    };
    std::optional<std::string> unavailable;
    bool asked = false;
    for (const Need& need : needs) {
        const char* env = std::getenv(need.environment);
        if (!need.chosen || (env && *env)) continue;
        if (!asked) {
            asked = true;
            unavailable = KeyringUnavailable();
        }
        if (unavailable) break;
        try {
            if (auto value = KeyringLookup({need.name, {}, {}}); value && !value->empty()) *need.member = *value;
        } catch (const VelkarinError& e) {
            unavailable = e.what();
            break;
        }
    }
    if (unavailable) {
        s.warnings.push_back(
            "キーリング（Secret Service）を使えないため、サービスの秘密の値は環境変数と "
            "velkarin.toml から取ります: " +
            *unavailable);
    }
}

Settings LoadSettings(const std::filesystem::path& file) {
    Settings s = LoadSettingsWithoutKeyring(file);
    ApplyKeyringSecrets(s);
    return s;
}

std::string BlogPasswords::For(const std::string& given, const std::string& blogUrl, const std::string& login) {
    if (!given.empty()) return given;
    const bool keptThere = ctx_.settings.security.passwords_in_keyring;
    const std::string whose = blogUrl + "（" + login + "）";
    if (noSecretService_ && !keptThere) return given;
    std::optional<std::string> kept;
    try {
        kept = KeyringLookup({kKeyringPasswordName, blogUrl, login}, {ctx_.reporter.MayUnlockKeyring(), &ctx_.cancel});
    } catch (const NoSecretService& e) {
        if (keptThere) {
            throw VelkarinError(std::string(e.what()) + "\n" + whose +
                                    " のパスワードはキーリングに保存する設定です（[security] passwords_in_keyring）。",
                                "keyring");
        }
        // No keyring at all and none meant to be used: the empty password is the record's own.
        noSecretService_ = true;
        ctx_.Warning(std::string(e.what()) + "（空のパスワードはキーリングから補えません）");
        return given;
    }
    if (!kept || kept->empty())
        throw VelkarinError("キーリングに " + whose + "のパスワードがありません（鍵がかかっているかもしれません）。",
                            "keyring");
    return *kept;
}

std::vector<std::string> MoveFileSecretsToKeyring(const std::filesystem::path& tomlFile) {
    Settings s = ReadSettingsFile(tomlFile);
    std::string* members[] = {&s.sources.rakuten_access_key, &s.sources.amazon_client_secret,
                              &s.sources.youtube_api_key};
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < ServiceSecretNames().size(); ++i) {
        if (members[i]->empty()) continue;
        KeyringStore({ServiceSecretNames()[i], {}, {}}, *members[i]);
        moved.push_back(ServiceSecretNames()[i]);
    }
    if (moved.empty()) return moved;
    // Blanked only once every secret is in the keyring, so a refusal half way loses none.
    for (std::string* member : members) member->clear();
    SaveSettings(tomlFile, s);
    return moved;
}

}  // namespace velkarin
