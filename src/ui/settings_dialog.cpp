/*
 * Edits the settings file in a tabbed window, keeps service secrets in the keyring, and tests the
 * services with the values on screen. AddField and AddSecret build the editors and register them
 * in fields_ and secrets_, which the later steps walk. FromFields lays the editors' values over
 * loaded_, the settings as last read or saved; both Save and TestConnection start from its result.
 * Tests run on worker threads, one controller per service, and the destructor waits for them.
 */
#include "ui/settings_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "driver/test_source_operation.h"
#include "keyring/keyring.h"
#include "platform/app_folder.h"
#include "platform/error.h"
#include "platform/settings_edit.h"
#include "ui/app_setup.h"
#include "ui/qt_text.h"
#include "ui/run_controller.h"

namespace velkarin::ui {

namespace fs = std::filesystem;

namespace {

// What the window calls each word of a choice; the words themselves are the settings table's.
struct ChoiceCaption {
    std::string_view key;
    std::string_view word;
    const char* caption;
};
// Looked up by setting and word together, because a word may recur: "classic" stands under both
// rakuten_api and amazon_api.
constexpr ChoiceCaption kChoiceCaptions[] = {
    {"rakuten_api", "classic", "従来の API（終了したサービス）"},
    {"rakuten_api", "openapi", "楽天 OpenAPI（今日のサービス）"},
    {"amazon_api", "classic", "従来の API（終了したサービス）"},
    {"amazon_api", "creators", "Amazon Creators API（今日のサービス）"},
    {"youtube_api", "browser", "動画ページから探す（従来）"},
    {"youtube_api", "data-api", "YouTube Data API v3"},
    {"blog_search", "yahoo", "Yahoo! ブログ検索（終了したサービス）"},
    {"blog_search", "hatena-bookmark", "はてなブックマーク検索"},
};
QString ChoiceCaptionOf(std::string_view key, std::string_view word) {
    for (const ChoiceCaption& c : kChoiceCaptions) {
        if (c.key == key && c.word == word) return QString::fromUtf8(c.caption);
    }
    // A choice without a caption here shows its own word, so a new one in the settings table still
    // appears. The length is passed because a string_view need not end in a null.
    return QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
}

// The environment variable for a secret. A name other than the first two gets the YouTube
// variable, so callers must pass one of the three secret names; SecretMember works the same way.
const char* EnvironmentOf(const std::string& secret) {
    if (secret == "rakuten_access_key") return "VELKARIN_RAKUTEN_ACCESS_KEY";
    if (secret == "amazon_client_secret") return "VELKARIN_AMAZON_CLIENT_SECRET";
    return "VELKARIN_YOUTUBE_API_KEY";
}

// Returns a pointer into the settings passed in, good for reading and writing while they live. It
// needs them non-const, which is why callers holding const settings make a copy first.
std::string* SecretMember(Settings& s, const std::string& name) {
    if (name == "rakuten_access_key") return &s.sources.rakuten_access_key;
    if (name == "amazon_client_secret") return &s.sources.amazon_client_secret;
    return &s.sources.youtube_api_key;
}

}  // namespace

// Gives back the record to write to the file. With an empty password, or with the keyring setting
// off, it comes back unchanged; otherwise the password goes to the keyring and the returned record
// has none. An exception from the keyring passes to the caller, so no record without its password
// is returned when storing failed.
SettingsRecord RecordForSaving(const fs::path& tomlFile, SettingsRecord record) {
    if (record.password.empty() || !ReadSettingsFile(tomlFile).security.passwords_in_keyring) return record;
    // The blog's address and login ID are part of the keyring key, so two blogs keep separate
    // passwords; with either one empty the key would not tell them apart.
    if (record.blogUrl.empty() || record.loginId.empty()) {
        throw VelkarinError("パスワードをキーリングに保存するには、ID と RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ を入れてください。", "keyring");
    }
    KeyringStore({kKeyringPasswordName, record.blogUrl, record.loginId}, record.password);
    record.password.clear();
    return record;
}

// Members are initialised in the order they are declared, so file_ must be declared before
// loaded_, which reads through it. The pages come afterwards because AddField takes its texts from
// loaded_.
SettingsDialog::SettingsDialog(fs::path tomlFile, QWidget* parent)
    : QDialog(parent), file_(std::move(tomlFile)), loaded_(ReadSettingsFile(file_)) {
    setObjectName("settingsDialog");
    setWindowTitle(QStringLiteral("設定"));
    pages_ = new QTabWidget;
    pages_->setObjectName("settingsPages");
    // This page also creates the secret boxes, the keyring label and the move button, which
    // ShowKeyringState needs further down.
    pages_->addTab(MaterialPage(), QStringLiteral("素材"));
    pages_->addTab(
        FieldPage(QStringLiteral("今日の楽天・Amazon の商品を載せた記事の先頭に入る表示です（空にすると入りません）。"),
                  {{"disclosure", "label", "広告の表示"},
                   {"disclosure", "sponsored_links", "商品のリンクに rel=\"sponsored\" を付ける"}}),
        QStringLiteral("広告の表示"));
    pages_->addTab(FieldPage({}, {{"browser", "visible", "ブラウザのウィンドウを表示する"},
                                  {"browser", "page_timeout_s", "ページを待つ時間（秒）"},
                                  {"browser", "chromium", "Chromium"},
                                  {"browser", "chromedriver", "chromedriver"}}),
                   QStringLiteral("ブラウザ"));
    pages_->addTab(FieldPage({}, {{"timing", "pause_after_browser_run_ms", "ブラウザでの投稿の後（ミリ秒）"},
                                  {"timing", "seesaa_pause_before_logout_ms", "Seesaa のログアウトの前（ミリ秒）"}}),
                   QStringLiteral("待ち時間"));
    pages_->addTab(FieldPage({}, {{"http", "connect_timeout_s", "接続を待つ時間（秒）"},
                                  {"http", "timeout_s", "応答を待つ時間（秒）"},
                                  {"http", "fc2_timeout_s", "FC2 の応答を待つ時間（秒）"},
                                  {"http", "max_response_bytes", "応答の上限（バイト）"},
                                  {"http", "user_agent", "User-Agent"}}),
                   QStringLiteral("通信"));
    pages_->addTab(FieldPage(QStringLiteral("wploop.csv の全ブログへ投稿するときの動きです。時間は小数でも書けます。"),
                             {{"loop", "keep_going", "失敗しても続ける"},
                              {"loop", "retries", "もう一度送る回数"},
                              {"loop", "backoff_s", "もう一度送るまでの時間（秒、毎回 2 倍、60 秒まで）"},
                              {"loop", "retry_after_max_s", "ブログが求める待ち時間の上限（秒）"},
                              {"loop", "min_gap_s", "同じホストへの投稿の間隔（秒）"},
                              {"loop", "parallel", "同時に投稿するブログの数"},
                              {"loop", "browser_parallel", "同時に動かすブラウザーの数"}}),
                   QStringLiteral("ループ投稿"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Save)->setObjectName("saveSettings");
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    // Save closes the dialog itself when it succeeds, so the button is not connected to accept
    // directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::Save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* where = new QLabel(QStringLiteral("設定ファイル: ") + Q(file_.string()));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);
    layout->addWidget(pages_);
    layout->addWidget(buttons);
    // Fills in the secrets' placeholders and the keyring label, so it must follow the building of
    // the pages.
    ShowKeyringState();
    ShowLabelsAsPlainText(this);
    resize(720, 640);
}

// Makes the editor that suits the setting: a drop-down for one with choices, a check box for a
// bool, a text line for the rest. The kind is read from the settings table, so the caller gives
// only section, key and label.
QWidget* SettingsDialog::AddField(QFormLayout* form, const char* section, const char* key, const QString& label) {
    const SettingKey& k = FindSettingKey(section, key);
    const std::string text = SettingText(loaded_, k);
    QWidget* editor = nullptr;
    if (!k.choices.empty()) {
        auto* combo = new QComboBox;
        for (std::string_view word : k.choices) {
            // The caption is what the user sees; the file's word is stored as the item's data, and
            // FromFields reads that, so captions can be reworded freely.
            combo->addItem(ChoiceCaptionOf(key, word),
                           QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())));
        }
        // findData gives -1 for a word that is not among the choices, and the first choice is
        // shown then.
        combo->setCurrentIndex(std::max(0, combo->findData(Q(text))));
        editor = combo;
    } else if (std::holds_alternative<bool>(k.defaultValue)) {
        auto* box = new QCheckBox(label);
        box->setChecked(text == "true");
        editor = box;
    } else {
        auto* line = new QLineEdit(Q(text));
        // Whole-number settings show their allowed range as a tooltip; other text lines get none.
        if (std::holds_alternative<int64_t>(k.defaultValue)) {
            line->setToolTip(QStringLiteral("%1〜%2").arg(k.lo).arg(k.hi));
        }
        editor = line;
    }
    editor->setObjectName(QString::fromUtf8(key));
    editor->setAccessibleName(label);
    editor->setAccessibleDescription(QStringLiteral("[%1] %2").arg(QString::fromUtf8(section), QString::fromUtf8(key)));
    // A check box already carries its label, so it takes the whole row.
    if (qobject_cast<QCheckBox*>(editor))
        form->addRow(editor);
    else
        form->addRow(label, editor);
    // Registers the editor under a name such as "sources.rakuten_api". The entry keeps a pointer
    // to the setting, which must stay valid as long as the dialog. A setting belongs on one page
    // only, since a second editor would take the place of the first here.
    fields_[std::string(section) + "." + key] = {&k, editor};
    return editor;
}

// The box starts empty and an existing secret is not put into it; ShowKeyringState tells by the
// placeholder whether one is kept. An empty box therefore means "leave it as it is" to Save.
QLineEdit* SettingsDialog::AddSecret(QFormLayout* form, const std::string& name, const QString& label) {
    auto* line = new QLineEdit;
    line->setEchoMode(QLineEdit::Password);
    line->setObjectName(Q(name));
    line->setAccessibleName(label);
    line->setAccessibleDescription(QStringLiteral("キーリングに保存します"));
    form->addRow(label, line);
    secrets_[name] = line;
    return line;
}

// Adds a test button with a label beside it for the answer. The label is filed under its service,
// where TestConnection looks it up.
void SettingsDialog::AddTestButton(QFormLayout* form, Service service, const char* objectName) {
    auto* button = new QPushButton(QStringLiteral("接続テスト"));
    button->setObjectName(QString::fromUtf8(objectName));
    auto* result = new QLabel;
    result->setObjectName(QString::fromUtf8(objectName) + "Result");
    // Error messages can be long, so the label wraps, and it takes the width the button leaves.
    result->setWordWrap(true);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    button->setAccessibleName(QStringLiteral("接続テスト"));
    connect(button, &QPushButton::clicked, this, [this, service] { TestConnection(service); });
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addWidget(result, 1);
    form->addRow(row);
    testResults_[service] = result;
}

QWidget* SettingsDialog::MaterialPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Adds a titled box to the page and returns the form inside it for the fields that follow.
    auto group = [&](const QString& title) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        layout->addWidget(box);
        return form;
    };
    QFormLayout* feed = group(QStringLiteral("RSS"));
    AddField(feed, "driver", "feed_address", QStringLiteral("RSS のアドレス"));
    AddField(feed, "sources", "extra_feed_address", QStringLiteral("追加の RSS のアドレス"));

    QFormLayout* rakuten = group(QStringLiteral("楽天"));
    AddField(rakuten, "sources", "rakuten_api", QStringLiteral("楽天のサービス"));
    AddField(rakuten, "sources", "rakuten_application_id", QStringLiteral("アプリ ID"));
    AddSecret(rakuten, "rakuten_access_key", QStringLiteral("アクセスキー"));
    AddField(rakuten, "sources", "rakuten_origin", QStringLiteral("許可されたサイト"));
    AddField(rakuten, "sources", "rakuten_default_affiliate_id", QStringLiteral("既定のアフィリエイト ID"));
    AddField(rakuten, "sources", "rakuten_openapi_address", QStringLiteral("OpenAPI のアドレス"));
    AddField(rakuten, "sources", "rakuten_developer_id", QStringLiteral("従来のデベロッパー ID"));
    AddTestButton(rakuten, Service::Rakuten, "testRakuten");

    QFormLayout* amazon = group(QStringLiteral("Amazon"));
    AddField(amazon, "sources", "amazon_api", QStringLiteral("Amazon のサービス"));
    AddField(amazon, "sources", "amazon_client_id", QStringLiteral("クライアント ID"));
    AddSecret(amazon, "amazon_client_secret", QStringLiteral("クライアントシークレット"));
    AddField(amazon, "sources", "amazon_default_tag", QStringLiteral("既定のアソシエイトタグ"));
    AddField(amazon, "sources", "amazon_marketplace", QStringLiteral("マーケットプレイス"));
    AddField(amazon, "sources", "amazon_token_address", QStringLiteral("トークンのアドレス"));
    AddField(amazon, "sources", "amazon_creators_address", QStringLiteral("検索のアドレス"));
    AddField(amazon, "sources", "amazon_subscription_id", QStringLiteral("従来のサブスクリプション ID"));
    AddTestButton(amazon, Service::Amazon, "testAmazon");

    QFormLayout* youtube = group(QStringLiteral("YouTube"));
    AddField(youtube, "sources", "youtube_api", QStringLiteral("動画の探し方"));
    AddSecret(youtube, "youtube_api_key", QStringLiteral("API キー"));
    AddField(youtube, "sources", "youtube_api_address", QStringLiteral("Data API のアドレス"));
    AddTestButton(youtube, Service::YouTube, "testYouTube");

    QFormLayout* search = group(QStringLiteral("ブログ検索"));
    AddField(search, "sources", "blog_search", QStringLiteral("ブログ検索のサービス"));
    AddField(search, "sources", "hatena_bookmark_address", QStringLiteral("はてなブックマーク検索のアドレス"));
    AddTestButton(search, Service::BlogSearch, "testBlogSearch");

    QFormLayout* keyring = group(QStringLiteral("キーリング"));
    keyringState_ = new QLabel;
    keyringState_->setObjectName("keyringState");
    keyringState_->setWordWrap(true);
    keyring->addRow(keyringState_);
    AddField(keyring, "security", "passwords_in_keyring",
             QStringLiteral("設定保存でブログのパスワードをキーリングに保存する"));
    moveButton_ = new QPushButton(QStringLiteral("ファイルから移す"));
    moveButton_->setObjectName("moveSecrets");
    moveButton_->setAccessibleName(QStringLiteral("velkarin.toml の秘密の値をキーリングに移す"));
    connect(moveButton_, &QPushButton::clicked, this, &SettingsDialog::MoveSecretsFromFile);
    keyring->addRow(moveButton_);
    // Takes up the spare height, so the groups stay together at the top.
    layout->addStretch(1);

    // The groups may be taller than the dialog, so the page scrolls. The scroll area takes
    // ownership of the page and is itself handed to the tabs.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    return scroll;
}

QWidget* SettingsDialog::FieldPage(const QString& note, std::initializer_list<PlainField> fields) {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // An empty note adds no row.
    if (!note.isEmpty()) form->addRow(new QLabel(note));
    for (const PlainField& f : fields) AddField(form, f.section, f.key, QString::fromUtf8(f.label));
    return page;
}

// Shows whether the keyring can be used and which secrets it holds. It is called again after a
// move or a failed save, because both may have changed what is kept.
void SettingsDialog::ShowKeyringState() {
    // One listing, which reads no value: it cannot prompt to unlock, and it is bounded by the
    // keyring's deadline like every call, so the window waits at most that long here.
    std::optional<std::string> unavailable;
    std::vector<KeyringKey> kept;
    try {
        kept = KeyringList();
    } catch (const std::exception& e) {
        unavailable = e.what();
    }
    for (auto& [name, line] : secrets_) {
        line->setEnabled(!unavailable);
        QString hint = unavailable ? QStringLiteral("キーリングを使えません") : QStringLiteral("未設定");
        // The list is empty when the keyring failed, so the message that it cannot be used stands.
        if (std::any_of(kept.begin(), kept.end(), [&](const KeyringKey& k) { return k.name == name; }))
            hint = QStringLiteral("キーリングに保存済み（変えるときだけ入力）");
        const char* env = std::getenv(EnvironmentOf(name));
        // A variable that is set but empty does not count, the same test SecretFor makes.
        if (env && *env)
            hint += QStringLiteral("・環境変数 %1 が優先されます").arg(QString::fromUtf8(EnvironmentOf(name)));
        line->setPlaceholderText(hint);
    }
    // Moving secrets needs a keyring to move them to.
    moveButton_->setEnabled(!unavailable);
    keyringState_->setText(unavailable ? Q(*unavailable) +
                                             QStringLiteral("\n秘密の値は環境変数か velkarin.toml に置いてください。")
                                       : QStringLiteral("秘密の値はデスクトップのキーリングに保存します。"));
}

// The settings as the window now shows them. An exception over a value is left to Save and
// TestConnection, which both catch it and show its text.
Settings SettingsDialog::FromFields() const {
    // Starts from the loaded settings, so what has no editor in the window, the file's own secrets
    // among it, is carried over unchanged.
    Settings s = loaded_;
    for (const auto& [id, field] : fields_) {
        std::string text;
        // These are the three kinds AddField makes. The last cast is not checked, so a new kind of
        // editor needs a branch of its own here.
        if (auto* combo = qobject_cast<QComboBox*>(field.editor))
            text = S(combo->currentData().toString());
        else if (auto* box = qobject_cast<QCheckBox*>(field.editor))
            text = box->isChecked() ? "true" : "false";
        else
            text = S(qobject_cast<QLineEdit*>(field.editor)->text().trimmed());
        SetSettingText(s, *field.key, text);
    }
    return s;
}

// Finds the secret a test should use: what is typed in the box, else the environment variable,
// else the keyring, else the value in the settings passed in. Typed text comes first so that a new
// key can be tried before it is saved.
std::string SettingsDialog::SecretFor(const std::string& name, const Settings& fromFields) const {
    const std::string typed = S(secrets_.at(name)->text());
    if (!typed.empty()) return typed;
    const char* env = std::getenv(EnvironmentOf(name));
    if (env && *env) return env;
    try {
        // The two empty parts mark a secret that belongs to no blog; Save stores under the same
        // key. A keyring that works but has no such entry also falls through to the file's value.
        if (auto kept = KeyringLookup({name, {}, {}})) return *kept;
    } catch (const std::exception&) {
        // No keyring: the file's value, as a run would take it.
    }
    Settings copy = fromFields;
    return *SecretMember(copy, name);
}

// Reads the fields first, then stores the typed secrets, then writes the file. A field that cannot
// be taken thus stops the save before the keyring or the file is touched.
void SettingsDialog::Save() {
    Settings s;
    try {
        s = FromFields();
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("設定を保存できませんでした。\n") + Q(e.what()));
        return;
    }
    try {
        for (const auto& [name, line] : secrets_) {
            // An empty box leaves the secret as it was, so a stored secret cannot be removed by
            // emptying its box.
            if (line->text().isEmpty()) continue;
            KeyringStore({name, {}, {}}, S(line->text()));
            // Kept in the keyring only: a copy left in the file would be read where the keyring is not.
            SecretMember(s, name)->clear();
            // Cleared once stored, so a further try after a failure does not store it again.
            line->clear();
        }
        SaveSettings(file_, s);
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("設定を保存できませんでした。\n") + Q(e.what()));
        // Secrets stored before the failure stay in the keyring and their boxes are already empty,
        // so the placeholders are refreshed to show them as kept.
        ShowKeyringState();
        return;
    }
    loaded_ = s;
    accept();
}

// Stops running tests while the dialog's members still exist. The controllers are child objects
// and would otherwise be stopped only when the QObject base deletes them, after those members are
// gone. CancelAndWait also drops the callback, so no result is reported to a closing dialog.
SettingsDialog::~SettingsDialog() {
    for (auto& [service, runs] : tests_) runs->CancelAndWait();
}

// Tests a service with the values on screen, saved or not. RunApart gives the run its own copy of
// the settings and works apart from the application folder and its lock.
void SettingsDialog::TestConnection(Service service) {
    QLabel* result = testResults_.at(service);
    Settings s;
    try {
        s = FromFields();
    } catch (const std::exception& e) {
        // A field that cannot be taken is reported beside the button, and no request is made.
        result->setText(Q(e.what()));
        return;
    }
    const std::string secret = service == Service::Rakuten  ? "rakuten_access_key"
                               : service == Service::Amazon ? "amazon_client_secret"
                                                            : "youtube_api_key";
    *SecretMember(s, secret) = SecretFor(secret, s);
    // The request may take up to the timeouts: the dialog stays usable meanwhile, and closing it
    // cancels the test and waits for it. One test per service at a time.
    RunController*& runs = tests_[service];
    // Created at the first test of the service and used again for later ones; the reference puts
    // it in the map. The dialog is its parent and deletes it.
    if (!runs) runs = new RunController(file_.parent_path(), this);
    // A second click during a test is ignored and leaves the label as it is.
    if (runs->IsRunning()) return;
    result->setText(QStringLiteral("問い合わせています…"));
    // The callback runs later on the window thread; the guarded pointer turns null if the label
    // has been deleted by then.
    QPointer<QLabel> target = result;
    runs->RunApart<TestSourceOperation>(s, {service}, [target](RunOutcome<TestSourceResult>& outcome) {
        if (target) target->setText(Q(outcome.end.ok ? TestSourceText(outcome.result) : outcome.end.message));
    });
}

// Moves the secrets in the settings file to the keyring and reports which ones went. This acts on
// the file at once, without waiting for Save.
void SettingsDialog::MoveSecretsFromFile() {
    try {
        const std::vector<std::string> moved = MoveFileSecretsToKeyring(file_);
        // The fields go on from the file as it is now.
        const Settings now = ReadSettingsFile(file_);
        // Only the secrets are taken over from the file as it now reads, so edits not yet saved
        // stay in their fields. Without this, the next Save would start from the old loaded_ and
        // write the moved secrets back to the file.
        for (const std::string& name : ServiceSecretNames()) {
            Settings copy = now;
            *SecretMember(loaded_, name) = *SecretMember(copy, name);
        }
        QString text = moved.empty() ? QStringLiteral("velkarin.toml に秘密の値はありません。")
                                     : QStringLiteral("キーリングに移しました: ");
        // The separator goes before each name but the first, so a and b read "a、b"; with nothing
        // moved the loop adds nothing.
        for (std::size_t i = 0; i < moved.size(); ++i) text += (i ? QStringLiteral("、") : QString()) + Q(moved[i]);
        // Refreshed before the box opens, so the placeholders behind it already show the moved
        // secrets as kept.
        ShowKeyringState();
        ShowMessage(this, QMessageBox::Information, text);
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("移せませんでした。\n") + Q(e.what()));
    }
}

}  // namespace velkarin::ui
