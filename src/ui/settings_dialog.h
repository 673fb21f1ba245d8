#pragma once
// ファイル → 設定…: velkarin.toml in five pages (素材, 広告の表示, ブラウザ, 待ち時間, 通信) through the
// one settings table, the services' secrets in password fields that go to the desktop's keyring
// only, a connection test per material service and the move of the file's secrets to the keyring.
#include <QDialog>
#include <QString>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "driver/test_source_operation.h"
#include "platform/settings.h"
#include "platform/settings_records.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace velkarin::ui {

class RunController;

// The record 設定保存 appends: with [security] passwords_in_keyring on, the password goes to the
// keyring under the record's blog URL and login ID and the record keeps an empty field. Throws
// VelkarinError when the keyring cannot take it (nothing is saved then).
SettingsRecord RecordForSaving(const std::filesystem::path& tomlFile, SettingsRecord record);

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the file as it is (no secret of the environment or the keyring mixed in); a file that
    // cannot be read throws VelkarinError, and nothing opens.
    explicit SettingsDialog(std::filesystem::path tomlFile, QWidget* parent = nullptr);
    // A connection test still going is cancelled and waited for.
    ~SettingsDialog() override;

    // The services a connection test asks.
    using Service = SourceService;

public slots:
    // Checks every field, stores the secrets typed in the keyring and writes the file; a value out
    // of its range is named in a message and nothing is written. Closes the dialog when all went in.
    void Save();
    // Sends one request to the service with what the page holds now; the answer shows beside its button.
    void TestConnection(Service service);
    // Moves the secrets velkarin.toml holds into the keyring and blanks them in the file.
    void MoveSecretsFromFile();

private:
    struct Field {
        const SettingKey* key = nullptr;
        QWidget* editor = nullptr;  // QLineEdit, QCheckBox or QComboBox
    };
    // The settings the fields hold now; throws VelkarinError naming the first key out of range.
    Settings FromFields() const;
    // The secret a connection test or a run would use: typed, else the environment's, the
    // keyring's, the file's.
    std::string SecretFor(const std::string& name, const Settings& fromFields) const;
    void ShowKeyringState();

    QWidget* MaterialPage();
    // A page of plain fields, each a key of velkarin.toml with its caption.
    struct PlainField {
        const char* section;
        const char* key;
        const char* label;
    };
    QWidget* FieldPage(const QString& note, std::initializer_list<PlainField> fields);
    QWidget* AddField(QFormLayout* form, const char* section, const char* key, const QString& label);
    QLineEdit* AddSecret(QFormLayout* form, const std::string& name, const QString& label);
    void AddTestButton(QFormLayout* form, Service service, const char* objectName);

    std::filesystem::path file_;
    Settings loaded_;
    std::map<std::string, Field> fields_;        // by "section.key"
    std::map<std::string, QLineEdit*> secrets_;  // by secret name
    std::map<Service, QLabel*> testResults_;
    std::map<Service, RunController*> tests_;  // one for each service tested so far
    QLabel* keyringState_ = nullptr;
    QPushButton* moveButton_ = nullptr;
    QTabWidget* pages_ = nullptr;
};

}  // namespace velkarin::ui
