#include "keyring/keyring.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/error.h"

namespace velkarin {

namespace {

constexpr char kApplication[] = "velkarin";
constexpr char kSecretServiceName[] = "org.freedesktop.secrets";
// Asking the bus whether a Secret Service is there must not hold a run up; a bus that does not
// answer in this time is as good as none.
constexpr int kBusProbeTimeoutMs = 2000;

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

bool BusHas(GDBusConnection* bus, const char* method, GVariant* args, const char* name) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, kBusProbeTimeoutMs, nullptr, &error);
    if (!reply) {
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
        while (g_variant_iter_next(names, "&s", &each)) found = found || g_strcmp0(each, name) == 0;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return found;
}

[[noreturn]] void ThrowUnavailable(const std::string& why) {
    throw VelkarinError("キーリング（Secret Service）を使えません: " + why, "keyring");
}

void RequireKeyring() {
    if (auto why = KeyringUnavailable()) ThrowUnavailable(*why);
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
    if (!SessionBusKnown())
        return "D-Bus のセッションがありません（デスクトップの外や、ヘッドレスのサーバーでは使えません）";
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return "D-Bus のセッションに接続できません（" + Consume(error) + "）";
    // The connection is shared by the whole process: a session bus that goes away must not end
    // the program with it.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    const bool there = BusHas(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName), kSecretServiceName) ||
                       BusHas(bus, "ListActivatableNames", nullptr, kSecretServiceName);
    const bool closed = g_dbus_connection_is_closed(bus);
    g_object_unref(bus);
    if (closed) return "D-Bus のセッションが終わっています";
    if (!there) return "セッションに Secret Service（GNOME Keyring や KWallet）がありません";
    return std::nullopt;
}

std::optional<std::string> KeyringLookup(const KeyringKey& key) {
    RequireKeyring();
    GError* error = nullptr;
    Attributes attributes = AttributesOf(key);
    gchar* value = secret_password_lookupv_sync(Schema(), attributes.get(), nullptr, &error);
    if (error) ThrowUnavailable(Described(key) + " を読めません（" + Consume(error) + "）");
    if (!value) return std::nullopt;
    std::string out(value);
    secret_password_free(value);
    return out;
}

void KeyringStore(const KeyringKey& key, const std::string& value) {
    RequireKeyring();
    GError* error = nullptr;
    Attributes attributes = AttributesOf(key);
    const gboolean ok = secret_password_storev_sync(Schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                    Label(key).c_str(), value.c_str(), nullptr, &error);
    if (!ok || error) ThrowUnavailable(Described(key) + " を保存できません（" + Consume(error) + "）");
}

bool KeyringDelete(const KeyringKey& key) {
    RequireKeyring();
    GError* error = nullptr;
    Attributes attributes = AttributesOf(key);
    const gboolean removed = secret_password_clearv_sync(Schema(), attributes.get(), nullptr, &error);
    if (error) ThrowUnavailable(Described(key) + " を削除できません（" + Consume(error) + "）");
    return removed;
}

std::vector<KeyringKey> KeyringList() {
    RequireKeyring();
    GError* error = nullptr;
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("application"), const_cast<char*>(kApplication));
    // Only the attributes are loaded: a list never holds a value, and locked items need no prompt.
    GList* found = secret_password_searchv_sync(Schema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error) ThrowUnavailable("一覧を読めません（" + Consume(error) + "）");
    std::vector<KeyringKey> out;
    for (GList* at = found; at; at = at->next) {
        GHashTable* a = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(at->data));
        auto get = [&](const char* name) {
            const auto* v = static_cast<const char*>(g_hash_table_lookup(a, name));
            return std::string(v ? v : "");
        };
        out.push_back({get("name"), get("blog"), get("login")});
        g_hash_table_unref(a);
    }
    g_list_free_full(found, g_object_unref);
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
    if (!given.empty() || unavailable_) return given;
    try {
        return KeyringLookup({kKeyringPasswordName, blogUrl, login}).value_or("");
    } catch (const VelkarinError& e) {
        unavailable_ = true;
        ctx_.Warning(std::string(e.what()) + "（空のパスワードはキーリングから補えません）");
        return {};
    }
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
