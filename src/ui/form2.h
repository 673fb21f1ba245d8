#pragma once
// Form2, the main window: everything a posting run works from, the settings file buttons, the
// category fetch and the post button. Controls keep their designer names as object names.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/app_folder.h"
#include "platform/settings_records.h"
#include "platform/time_text.h"
#include "ui/categories_adapter.h"
#include "ui/delete_adapter.h"
#include "ui/post_adapter.h"
#include "ui/preview_adapter.h"
#include "ui/run_host.h"
#include "ui/update_adapter.h"
#include "ui/window_values.h"

class QAction;
class QCheckBox;
class QProgressBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWindow;

namespace velkarin::ui {

class HistoryDialog;
class LoopReportDialog;
class RunController;

// Each operation it starts has an adapter of its own (ui/*_adapter.h) that reads the controls,
// starts the run and shows how it ended; the window is their host.
class Form2 : public QMainWindow, private RunHost {
    Q_OBJECT
public:
    explicit Form2(const std::filesystem::path& appDir, QWidget* parent = nullptr);
    ~Form2() override;

    // The window's values as one snapshot; the body's line breaks as CR LF.
    WindowValues Snapshot() const override;

    bool IsRunning() const;

    // The clock the runs and the scheduling dialog read (tests fix the time).
    void SetClock(const Clock& clock);

signals:
    // "閉じる" was pressed: the start window is to come back.
    void returnToStart();

public slots:
    void Command1_Click();      // ブログへ投稿
    void Command2_Click();      // 設定保存 (also 設定保存(&A) of the menu)
    void Command3_Click();      // 設定読込み
    void Command5_Click();      // カテゴリ取得
    void Command6_Click();      // 閉じる
    void menuSR_Click();        // 設定読み込み(&O)
    void menuHistory_Click();   // 投稿履歴
    void menuPreview_Click();   // プレビュー
    void menuSettings_Click();  // 設定…
    void menuBlogs_Click();     // 保存したブログ…

    void menuDraft_Click();     // 下書きとして投稿
    void menuSchedule_Click();  // 予約投稿…
    void menuPicture_Click();   // 画像を挿入…
    void CancelRun();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // RunHost
    QWidget* Window() override { return this; }
    RunController& Runs() override { return *run_; }
    const AppFolder& Folder() const override { return folder_; }
    void SetStatusTip(const QString& text) override;
    void SetRunning(bool running) override;
    void HistoryChanged() override;
    void OfferCategories(const std::vector<std::string>& names) override;
    void FocusControl(const char* name) override;
    void ShowLoopReport(const PostResult& result) override;

    void Form_Load();
    void SetTabOrderTopToBottom();
    // Every input named by its caption for screen readers, the caption its buddy; access keys and
    // the window's shortcuts.
    void SetUpKeyboardAndNames();
    void LoadLastRecord();
    SettingsRecord RecordFromWindow() const;
    void ApplyRecord(const SettingsRecord& record);
    void LoadSettingsFrom(const std::filesystem::path& file);
    // The status line shows one line: a run's summary is in its box.
    void SetStatusLine(const QString& text) override;
    // A loop's progress on the status bar.
    void ShowLoopProgress(int done, int total, int posted, int failed, double secondsLeft);
    // Typed input the settings file does not hold yet: the record fields differ from the ones
    // last loaded or saved.
    bool HasUnsavedInput() const;
    // Asks before typed input is thrown away; true when the window may close.
    bool MayDiscardInput();

    AppFolder folder_;
    RunController* run_ = nullptr;
    PostAdapter post_{*this};
    PreviewAdapter preview_{*this};
    CategoriesAdapter categories_{*this};
    UpdateAdapter update_{*this};
    DeleteAdapter delete_{*this};
    bool returningToStart_ = false;
    bool shownOnce_ = false;
    // The window system tells the frame (title bar, borders) only after the window is shown: it is
    // fitted again, once, when the frame is known.
    bool refitWhenFramed_ = false;
    QPointer<HistoryDialog> history_;
    QPointer<LoopReportDialog> loopReport_;  // the last loop's report, made at the first
    SettingsRecord keptRecord_{};            // the record fields as last loaded or saved
    QPointer<QWidget> focusBeforeRun_;       // where the keyboard was when the run started
    QScrollArea* scroll_ = nullptr;
    QWindow* fittedWindow_ = nullptr;  // the native window whose screen changes are followed

    QLineEdit* id_ = nullptr;
    QLineEdit* pass_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* bname_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* Combo1_ = nullptr;
    QLineEdit* catego_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QLineEdit* Text8_ = nullptr;
    QLineEdit* Text9_ = nullptr;
    QLineEdit* Text2_ = nullptr;
    QLineEdit* amazonid_ = nullptr;
    QLineEdit* rakutenid_ = nullptr;
    QCheckBox* Check1_ = nullptr;
    QCheckBox* Check3_ = nullptr;
    QCheckBox* Check4_ = nullptr;
    QCheckBox* keepGoing_ = nullptr;  // 失敗しても続ける, beside Check4
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    QPushButton* Command3_ = nullptr;
    QPushButton* Command5_ = nullptr;
    QPushButton* Command6_ = nullptr;
    QAction* menuSR_ = nullptr;
    QAction* menuSH_ = nullptr;
    QAction* menuHistory_ = nullptr;
    QAction* menuPreview_ = nullptr;
    QAction* menuDraft_ = nullptr;
    QAction* menuSchedule_ = nullptr;
    QAction* menuSettings_ = nullptr;
    QAction* menuBlogs_ = nullptr;
    QAction* menuPicture_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace velkarin::ui
