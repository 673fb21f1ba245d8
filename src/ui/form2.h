#pragma once
// Form2, the main window: everything a posting run works from, the settings file buttons, the
// category fetch and the post button. Controls keep their designer names as object names.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <vector>

#include "driver/article_life.h"
#include "driver/post_job.h"
#include "driver/post_options.h"
#include "driver/run_session.h"
#include "platform/app_folder.h"
#include "platform/published.h"
#include "platform/settings_records.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWindow;

namespace velkarin::ui {

class HistoryDialog;
class PreviewDialog;
class RunController;

class Form2 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form2(const std::filesystem::path& appDir, QWidget* parent = nullptr);
    ~Form2() override;

    // The window's values as one snapshot; the body's line breaks as CR LF.
    WindowValues Snapshot() const;

    bool IsRunning() const;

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
    enum class RunKind { Post, Categories, Preview, Update, Delete };

    void Form_Load();
    void SetTabOrderTopToBottom();
    // Every input named by its caption for screen readers, the caption its buddy; access keys and
    // the window's shortcuts.
    void SetUpKeyboardAndNames();
    // The values a post needs that can be checked before anything is gathered; false (after
    // saying why and putting the keyboard on the box) when one is wrong.
    bool CheckBeforeRun(RunKind kind, const WindowValues& w);
    void LoadLastRecord();
    SettingsRecord RecordFromWindow() const;
    void ApplyRecord(const SettingsRecord& record);
    void LoadSettingsFrom(const std::filesystem::path& file);
    void FillCategories();
    void StartRun(RunKind kind);
    // A posting run (or a preview) from the snapshot `w`.
    void StartPost(RunKind kind, const WindowValues& w, PostOptions options);
    void SetRunning(bool running);
    // The history window's 更新 and 削除: the articles of the chosen rows, changed on a worker thread
    // (削除 asks first); each blog's outcome is reported when the run ends.
    void ChangeHistoryArticles(RunKind kind, const std::vector<std::int64_t>& rowIds);
    void ShowArticleChanges(const RunEnd& end);
    // Shows how a run ended; a posting run's own result is in lastRun_ by then.
    void OnRunFinished(const RunEnd& end);
    // The completion box of a post run that ended without an error.
    void ShowPostCompletion(const QString& warnings);
    // The status line shows one line: a run's summary is in its box.
    void SetStatusLine(const QString& text);
    // Typed input the settings file does not hold yet: the record fields differ from the ones
    // last loaded or saved.
    bool HasUnsavedInput() const;
    // Asks before typed input is thrown away; true when the window may close.
    bool MayDiscardInput();

    AppFolder folder_;
    RunController* run_ = nullptr;
    RunKind runKind_ = RunKind::Post;
    bool loopRun_ = false;
    PostMode postMode_ = PostMode::Publish;
    std::int64_t publishAt_ = 0;
    // What an update or deletion from the history window did on each blog.
    std::vector<BlogChange> changes_;
    bool returningToStart_ = false;
    // The last posting run: its values and what it gave back (the articles published and skipped,
    // its material, the record its loop stopped at), for the completion box, 「再試行」 and
    // 「続きから再開」; a preview's articles. Delivered on the window thread once the run is over.
    WindowValues lastPost_;
    PostResult lastRun_;
    int currentRecord_ = 0;  // the record of the list the loop run is at (0: none yet)
    bool shownOnce_ = false;
    // The window system tells the frame (title bar, borders) only after the window is shown: it is
    // fitted again, once, when the frame is known.
    bool refitWhenFramed_ = false;
    QPointer<HistoryDialog> history_;
    QPointer<PreviewDialog> preview_;
    // The material summary of the current run, shown when it ends.
    QStringList runNotes_;
    SettingsRecord keptRecord_{};       // the record fields as last loaded or saved
    QPointer<QWidget> focusBeforeRun_;  // where the keyboard was when the run started
    QString recordPrefix_;              // "ブログリスト i / N 件目" while a loop run posts record i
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
    QPushButton* cancel_ = nullptr;
};

}  // namespace velkarin::ui
