#include "ui/form2.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "driver/article_input.h"
#include "driver/post_run.h"
#include "keyring/keyring.h"
#include "platform/app_title.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "platform/work_files.h"
#include "ui/app_setup.h"
#include "ui/form_layout.h"
#include "ui/history_dialog.h"
#include "ui/loop_report_dialog.h"
#include "ui/qt_text.h"
#include "ui/run_controller.h"
#include "ui/saved_blogs_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/twips.h"
#include "ui/window_fit.h"

namespace velkarin::ui {

namespace {

// The body editor gives LF; a post job and a settings record carry CR LF.
QString FromCrLf(const std::string& text) {
    QString out = Q(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// The client area the controls were drawn on. The form's outer size is 10500 × 10500 twips
// with the title bar, borders and menu bar; the client area here is a little taller than what
// is left of that so the bottom row of buttons is not cut off.
constexpr int kClientWidth = 10380;
constexpr int kClientHeight = 10095;

using enum ControlKind;
using enum ControlFont;

// Labels first: they lie beneath the boxes they overlap, as the form draws them.
constexpr ControlRow kForm2Controls[] = {
    {"Label2", Label, "ID", 1080, 0, 615, 495, Gothic9, kTopLeft},
    {"Label3", Label, "PassWord", 4440, 0, 2175, 375, Gothic9, kTopLeft},
    {"Label4", Label, "タイトル", 360, 1800, 1455, 375, Gothic9, kTopLeft},
    {"Label5", Label, "カテゴリー", 5520, 1800, 1215, 375, Gothic9, kTopLeft},
    {"Label6", Label, "RPCｴﾝﾄﾘｰﾎﾟｲﾝﾄ", 120, 600, 2295, 495, Gothic9, kTopLeft},
    {"Label7", Label, "ブログタイトル", 120, 1200, 2295, 495, Gothic9, kTopLeft},
    {"Label8", Label, "本文", 360, 2640, 1935, 495, Gothic9, kTopLeft},
    {"Label9", Label, "You Tube動画投稿用キーワード\n(オプション)", 240, 7440, 4215, 495, Gothic9, kTopLeft},
    {"Label10", Label, "投稿用検索キーワード(オプション)", 360, 6600, 2535, 495, Gothic9, kTopLeft | kWordWrap},
    {"Label11", Label, "取込数", 7080, 6720, 1215, 375, Form, kTopLeft},
    {"Label12", Label, "amazonアソシエイト：", 5520, 7920, 1575, 255, Form, kTopLeft},
    {"Label13", Label, "楽天アフィリエイト：", 5640, 8400, 1575, 255, Form, kTopLeft},
    {"id", TextBox, nullptr, 1680, 0, 2535, 375, Size9},
    {"pass", TextBox, nullptr, 5640, 0, 1935, 375, Size9},
    {"url", TextBox, nullptr, 1680, 600, 4575, 375, Size9},
    {"bname", TextBox, nullptr, 1680, 1200, 3015, 375, Size9},
    {"title", TextBox, nullptr, 360, 2160, 4935, 375, Size9},
    {"Combo1", ComboBox, nullptr, 5520, 2160, 2295, 300},
    {"Command5", Button, "カテゴリ取得", 7920, 2160, 1335, 495},
    {"note", TextArea, "note", 360, 3000, 9800, 3000},
    {"Text8", TextBox, nullptr, 3000, 6720, 3975, 375, Size9},
    {"Text9", TextBox, nullptr, 7800, 6720, 615, 375, Size9},
    {"Check1", CheckBox, "amazon", 8640, 6720, 1335, 255},
    {"Check3", CheckBox, "楽天", 8640, 7080, 1455, 375},
    {"Text2", TextBox, nullptr, 3000, 7440, 3975, 375, Size9},
    {"amazonid", TextBox, nullptr, 7200, 7920, 3015, 390},
    {"Check4", CheckBox, "Check4", 1080, 8160, 615, 495},
    // Placed right of Check4 once that is fitted to its caption.
    {"keepGoing", CheckBox, "失敗しても続ける", 1800, 8160, 2175, 495},
    {"rakutenid", TextBox, nullptr, 7200, 8400, 3015, 390},
    {"Command1", Button, "ブログへ投稿", 360, 9120, 2055, 735},
    {"Command3", Button, "設定読込み", 2760, 9120, 2055, 735},
    {"Command2", Button, "設定保存", 5160, 9120, 2055, 735},
    {"Command6", Button, "閉じる", 7560, 9120, 2055, 735},
};

}  // namespace

Form2::Form2(const std::filesystem::path& appDir, QWidget* parent)
    : QMainWindow(parent), folder_(appDir), run_(new RunController(appDir, this)) {
    setObjectName("Form2");
    Form_Load();
    connect(run_, &RunController::step, this, [this](const QString& text) {
        // A loop posting several records at once numbers each step itself ("[i/N] "): the record
        // last started is not the one speaking.
        static const QRegularExpression numbered(QStringLiteral("^\\[\\d+/\\d+\\] "));
        const QString& prefix = run_->RecordPrefix();
        SetStatusLine(prefix.isEmpty() || numbered.match(text).hasMatch() ? text
                                                                          : prefix + QStringLiteral(": ") + text);
    });
    // Connected after the controller's own, so the prefix is the new record's.
    connect(run_, &RunController::record, this, [this](int, int, const QString& blogUrl) {
        SetStatusLine(run_->RecordPrefix() + QStringLiteral(": ") + blogUrl);
    });
    connect(run_, &RunController::progress, this, &Form2::ShowLoopProgress);
    LoadLastRecord();
    ShowLabelsAsPlainText(this);
}

Form2::~Form2() { run_->CancelAndWait(); }

void Form2::Form_Load() {
    setWindowTitle(QStringLiteral("Velkarin"));
    auto* client = new QWidget(this);
    client->setObjectName("client");
    scroll_ = PutInScrollArea(this, client);

    const Controls c = BuildControls(client, kForm2Controls);
    for (const char* name : {"Label12", "Label13"}) {
        // The IPA face is wider than the one these captions were fitted to: keep their right
        // edge at the box they name and let them grow to the left.
        auto* caption = c.Get<QLabel>(name);
        const int missing = caption->sizeHint().width() - caption->width();
        if (missing > 0)
            caption->setGeometry(std::max(0, caption->x() - missing), caption->y(), caption->width() + missing,
                                 caption->height());
    }
    id_ = c.Get<QLineEdit>("id");
    pass_ = c.Get<QLineEdit>("pass");
    pass_->setEchoMode(QLineEdit::Password);
    // A record saved with its password in the keyring loads with this field empty.
    pass_->setPlaceholderText(QStringLiteral("空ならキーリングのパスワード"));
    url_ = c.Get<QLineEdit>("url");
    bname_ = c.Get<QLineEdit>("bname");
    title_ = c.Get<QLineEdit>("title");
    Combo1_ = c.Get<QComboBox>("Combo1");
    // Typed text is the category; it is not added to the list, which only the fetch fills.
    Combo1_->setInsertPolicy(QComboBox::NoInsert);
    Combo1_->resize(Combo1_->width(), std::max(Combo1_->height(), Combo1_->sizeHint().height()));
    Command5_ = c.Get<QPushButton>("Command5");
    note_ = c.Get<QPlainTextEdit>("note");
    Text8_ = c.Get<QLineEdit>("Text8");
    Text9_ = c.Get<QLineEdit>("Text9");
    Check1_ = c.Get<QCheckBox>("Check1");
    Check3_ = c.Get<QCheckBox>("Check3");
    Text2_ = c.Get<QLineEdit>("Text2");
    amazonid_ = c.Get<QLineEdit>("amazonid");
    Check4_ = c.Get<QCheckBox>("Check4");
    // Wide enough for its caption: the drawn width cuts "Check4" short with this font.
    Check4_->resize(std::max(Check4_->width(), Check4_->sizeHint().width()), Check4_->height());
    // Beside the loop's box, and only of use with it.
    keepGoing_ = c.Get<QCheckBox>("keepGoing");
    keepGoing_->setGeometry(Check4_->x() + Check4_->width() + Check4_->height() / 3, Check4_->y(),
                            keepGoing_->sizeHint().width(), Check4_->height());
    keepGoing_->setEnabled(false);
    connect(Check4_, &QCheckBox::toggled, keepGoing_, &QWidget::setEnabled);
    rakutenid_ = c.Get<QLineEdit>("rakutenid");
    Command1_ = c.Get<QPushButton>("Command1");
    Command3_ = c.Get<QPushButton>("Command3");
    Command2_ = c.Get<QPushButton>("Command2");
    Command6_ = c.Get<QPushButton>("Command6");

    // The category field of the settings record: kept, never shown.
    catego_ = new QLineEdit(client);
    catego_->setObjectName("catego");
    catego_->hide();

    QFont size9 = font();
    size9.setPointSize(9);
    catego_->setFont(size9);

    const qreal dpi = LogicalDpi(this);
    client->setFixedSize(TwipsToPixels(kClientWidth, dpi), TwipsToPixels(kClientHeight, dpi));

    QMenu* menuf = menuBar()->addMenu(QStringLiteral("ファイル（&F）"));
    menuf->setObjectName("menuf");
    menuSR_ = menuf->addAction(QStringLiteral("設定読み込み(&O)"), this, &Form2::menuSR_Click);
    menuSR_->setObjectName("menuSR");
    menuSH_ = menuf->addAction(QStringLiteral("設定保存(&A)"), this, &Form2::Command2_Click);
    menuSH_->setObjectName("menuSH");
    menuPicture_ = menuf->addAction(QStringLiteral("画像を挿入…"), this, &Form2::menuPicture_Click);
    menuPicture_->setObjectName("menuPicture");
    menuPreview_ = menuf->addAction(QStringLiteral("プレビュー(&V)"), this, &Form2::menuPreview_Click);
    menuPreview_->setObjectName("menuPreview");
    menuDraft_ = menuf->addAction(QStringLiteral("下書きとして投稿"), this, &Form2::menuDraft_Click);
    menuDraft_->setObjectName("menuDraft");
    menuSchedule_ = menuf->addAction(QStringLiteral("予約投稿…"), this, &Form2::menuSchedule_Click);
    menuSchedule_->setObjectName("menuSchedule");
    menuHistory_ = menuf->addAction(QStringLiteral("投稿履歴(&H)"), this, &Form2::menuHistory_Click);
    menuHistory_->setObjectName("menuHistory");
    menuSettings_ = menuf->addAction(QStringLiteral("設定…"), this, &Form2::menuSettings_Click);
    menuSettings_->setObjectName("menuSettings");
    menuBlogs_ = menuf->addAction(QStringLiteral("保存したブログ(&B)…"), this, &Form2::menuBlogs_Click);
    menuBlogs_->setObjectName("menuBlogs");

    // The status line: the step of a run and its Cancel button.
    status_ = new QLabel;
    status_->setObjectName("statusLine");
    // The summary quotes services' error texts: never read them as markup.
    status_->setTextFormat(Qt::PlainText);
    cancel_ = new QPushButton(QStringLiteral("中止"));
    cancel_->setAccessibleName(QStringLiteral("中止"));
    cancel_->setObjectName("cancelButton");
    cancel_->setEnabled(false);
    // A loop's progress: records done of all, posted and failed so far, the time left.
    progress_ = new QProgressBar;
    progress_->setObjectName("loopProgress");
    progress_->setAccessibleName(QStringLiteral("ブログリストの進み具合"));
    progress_->hide();
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancel_);
    statusBar()->setSizeGripEnabled(false);

    connect(Command1_, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command2_, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(Command3_, &QPushButton::clicked, this, &Form2::Command3_Click);
    connect(Command5_, &QPushButton::clicked, this, &Form2::Command5_Click);
    connect(Command6_, &QPushButton::clicked, this, &Form2::Command6_Click);
    connect(cancel_, &QPushButton::clicked, this, &Form2::CancelRun);

    SetTabOrderTopToBottom();
    SetUpKeyboardAndNames();

    // A fixed single border: the window takes the size of its contents and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(TwipsToPixels(600, dpi), TwipsToPixels(200, dpi));
    keptRecord_ = RecordFromWindow();
}

void Form2::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitToScreen(this, scroll_);
    refitWhenFramed_ = frameGeometry().size() == size();
    if (!shownOnce_) {
        shownOnce_ = true;
        // Typing starts in the first box, as a form is read.
        id_->setFocus(Qt::ActiveWindowFocusReason);
    }
    QWindow* handle = windowHandle();
    if (handle && handle != fittedWindow_) {
        // Moved to another screen: fit its room.
        connect(handle, &QWindow::screenChanged, this, [this] { FitToScreen(this, scroll_); });
        fittedWindow_ = handle;
    }
}

void Form2::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (refitWhenFramed_ && frameGeometry().size() != size()) {
        refitWhenFramed_ = false;
        FitToScreen(this, scroll_);
    }
}

void Form2::SetTabOrderTopToBottom() {
    QList<QWidget*> order;
    for (QWidget* w : scroll_->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->focusPolicy() & Qt::TabFocus && !w->isHidden()) order.append(w);
    }
    // The two affiliate IDs are read as one pair of rows: Check4 and the box beside it, drawn
    // between them, come after.
    auto row = [this](const QWidget* w) { return w == Check4_ || w == keepGoing_ ? rakutenid_->y() + 1 : w->y(); };
    std::stable_sort(order.begin(), order.end(), [&row](const QWidget* a, const QWidget* b) {
        return row(a) != row(b) ? row(a) < row(b) : a->x() < b->x();
    });
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void Form2::SetUpKeyboardAndNames() {
    QWidget* client = scroll_->widget();
    // Each box is named by the caption drawn beside it; a screen reader says that name, and the
    // caption hands the keyboard to its box.
    const std::pair<const char*, QWidget*> captions[] = {
        {"Label2", id_},     {"Label3", pass_},   {"Label6", url_},       {"Label7", bname_},
        {"Label4", title_},  {"Label5", Combo1_}, {"Label8", note_},      {"Label10", Text8_},
        {"Label11", Text9_}, {"Label9", Text2_},  {"Label12", amazonid_}, {"Label13", rakutenid_},
    };
    for (const auto& [labelName, box] : captions) {
        auto* label = client->findChild<QLabel*>(QString::fromLatin1(labelName), Qt::FindDirectChildrenOnly);
        if (!label) continue;
        label->setBuddy(box);
        box->setAccessibleName(label->text().replace(QLatin1Char('\n'), QString()));
    }
    // Its caption says nothing of what it does.
    Check4_->setAccessibleName(QStringLiteral("Check4（wploop.csv の全ブログへ投稿）"));
    Check4_->setToolTip(QStringLiteral("チェックすると、wploop.csv の全ブログへ投稿します"));
    keepGoing_->setAccessibleName(QStringLiteral("失敗しても続ける（wploop.csv の全ブログへ投稿するとき）"));
    keepGoing_->setToolTip(
        QStringLiteral("wploop.csv の全ブログへ投稿するとき、投稿できない記事があっても残りのブログへ投稿を続け、"
                       "最後に結果をまとめて表示します"));
    catego_->setAccessibleName(QStringLiteral("カテゴリー（設定の記録）"));

    // Access keys that leave the captions as they are drawn; the tooltip tells them.
    const std::pair<QPushButton*, const char*> keys[] = {
        {Command1_, "Alt+P"}, {Command3_, "Alt+L"}, {Command2_, "Alt+S"},
        {Command5_, "Alt+G"}, {Command6_, "Alt+C"}, {cancel_, "Alt+X"},
    };
    for (const auto& [button, key] : keys) {
        button->setShortcut(QKeySequence(QString::fromLatin1(key)));
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), QString::fromLatin1(key)));
        button->setAccessibleName(button->text());
    }
    Command1_->setToolTip(QStringLiteral("ブログへ投稿 (Alt+P, Ctrl+Enter)"));
    Command2_->setToolTip(QStringLiteral("設定保存 (Alt+S, Ctrl+S)"));
    cancel_->setToolTip(QStringLiteral("中止 (Alt+X, Esc)"));

    auto shortcut = [this](QKeySequence key, auto slot, QPushButton* button) {
        auto* s = new QShortcut(key, this);
        connect(s, &QShortcut::activated, this, [this, slot, button] {
            if (button->isEnabled()) (this->*slot)();
        });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &Form2::Command1_Click, Command1_);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), &Form2::Command1_Click, Command1_);
    shortcut(QKeySequence::Save, &Form2::Command2_Click, Command2_);
    shortcut(QKeySequence(Qt::Key_Escape), &Form2::CancelRun, cancel_);
}

WindowValues Form2::Snapshot() const {
    WindowValues w;
    w.id = S(id_->text());
    w.pass = S(pass_->text());
    w.url = S(url_->text());
    w.bname = S(bname_->text());
    w.title = S(title_->text());
    w.Combo1 = S(Combo1_->currentText());
    w.catego = S(catego_->text());
    w.note = BodyWithCrLf(S(note_->toPlainText()));
    w.Text2 = S(Text2_->text());
    w.Text8 = S(Text8_->text());
    w.Text9 = S(Text9_->text());
    w.amazonid = S(amazonid_->text());
    w.rakutenid = S(rakutenid_->text());
    w.Check1 = Check1_->isChecked();
    w.Check3 = Check3_->isChecked();
    w.Check4 = Check4_->isChecked();
    w.keepGoing = keepGoing_->isChecked();
    return w;
}

bool Form2::IsRunning() const { return run_->IsRunning(); }

void Form2::SetClock(const Clock& clock) { run_->SetClock(clock); }

SettingsRecord Form2::RecordFromWindow() const { return ui::RecordFromWindow(Snapshot()); }

void Form2::ApplyRecord(const SettingsRecord& r) {
    id_->setText(Q(r.loginId));
    pass_->setText(Q(r.password));
    url_->setText(Q(r.blogUrl));
    bname_->setText(Q(r.blogTitle));
    title_->setText(Q(r.articleTitle));
    catego_->setText(Q(r.category));
    // The record's category is the one to post with when the blog has it: offered in the box
    // unless the fetched list shows the blog lacks it.
    if (!r.category.empty() && (Combo1_->count() == 0 || Combo1_->findText(Q(r.category)) >= 0)) {
        Combo1_->setEditText(Q(r.category));
    }
    // The body keeps characters Shift_JIS lacks as numeric references; the window shows them.
    note_->setPlainText(FromCrLf(DecodeNumericReferences(r.body)));
    Text8_->setText(Q(r.searchKeyword));
    Text9_->setText(Q(r.itemCount));
}

void Form2::Command2_Click() {
    const auto file = folder_.File(work_files::kSettings);
    try {
        const SettingsRecord record = RecordFromWindow();
        AppendSettingsRecord(file, RecordForSaving(folder_.File(work_files::kServiceSettings), record));
        keptRecord_ = record;
        status_->setText(QStringLiteral("設定を %1 に保存しました。").arg(Q(file.filename().string())));
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("設定を保存できませんでした。\n") + Q(e.what()));
    }
}

void Form2::LoadSettingsFrom(const std::filesystem::path& file) {
    // Every record is read before any is applied, so a file that fails half way leaves the
    // window as it was.
    std::vector<SettingsRecord> records;
    try {
        records = ReadSettingsRecords(file);
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("設定を読み込めませんでした。\n") + Q(e.what()));
        return;
    }
    for (const SettingsRecord& r : records) ApplyRecord(r);
    keptRecord_ = RecordFromWindow();
    status_->setText(QStringLiteral("%1 から設定を読み込みました。").arg(Q(file.filename().string())));
}

void Form2::Command3_Click() { LoadSettingsFrom(folder_.File(work_files::kSettings)); }

void Form2::menuBlogs_Click() {
    std::vector<SettingsRecord> records;
    const auto file = folder_.File(work_files::kSettings);
    try {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) records = ReadSettingsRecords(file);
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("設定を読み込めませんでした。\n") + Q(e.what()));
        return;
    }
    if (records.empty()) {
        ShowMessage(this, QMessageBox::Information,
                    QStringLiteral("保存したブログはまだありません。「設定保存」で wp.csv に保存できます。"));
        return;
    }
    SavedBlogsDialog dialog(std::move(records), this);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyRecord(dialog.Chosen());
    keptRecord_ = RecordFromWindow();
    SetStatusLine(QStringLiteral("「%1」の設定を読み込みました。").arg(Q(dialog.Chosen().blogTitle)));
}

void Form2::LoadLastRecord() {
    const auto file = folder_.File(work_files::kSettings);
    try {
        // Only the window's own keys are wanted: the keyring is not asked on the window's thread.
        const Settings settings = LoadSettingsWithoutKeyring(folder_.File(work_files::kServiceSettings));
        keepGoing_->setChecked(settings.loop.keep_going);
        std::error_code ec;
        if (!settings.window.load_last || !std::filesystem::exists(file, ec)) return;
        const std::vector<SettingsRecord> records = ReadSettingsRecords(file);
        if (records.empty()) return;
        ApplyRecord(records.back());
        keptRecord_ = RecordFromWindow();
    } catch (const std::exception& e) {
        // The window opens all the same; what could not be read is said on the status line.
        SetStatusLine(QStringLiteral("前回の設定を読み込めませんでした: ") + Q(e.what()));
    }
}

void Form2::menuSR_Click() {
    // The settings files live in the application folder.
    QFileDialog dialog(this, QStringLiteral("ファイルを開く"), QString::fromStdString(folder_.Root().string()));
    dialog.setObjectName("openSettingsDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("テキストファイル(*.txt)"), QStringLiteral("CSVファイル(*.csv)"),
                           QStringLiteral("すべてのファイル(*.*)")});
    dialog.selectNameFilter(QStringLiteral("テキストファイル(*.txt)"));
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    LoadSettingsFrom(LocalPath(chosen.first()));
}

void Form2::Command5_Click() { categories_.Fetch(); }

void Form2::Command1_Click() { post_.Post(); }

void Form2::menuPreview_Click() { preview_.Preview(); }

void Form2::menuDraft_Click() { post_.PostDraft(); }

void Form2::menuSchedule_Click() { post_.PostScheduled(); }

void Form2::menuPicture_Click() {
    QFileDialog dialog(this, QStringLiteral("画像を挿入"), QString::fromStdString(folder_.Root().string()));
    dialog.setObjectName("insertPictureDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("画像(*.jpg *.jpeg *.png *.gif *.webp)"), QStringLiteral("すべてのファイル(*.*)")});
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    // A file: address names the picture wherever the article is posted from; the run sends it to
    // each blog's own media and puts the blog's address in its place.
    const QString src = QUrl::fromLocalFile(chosen.first()).toString(QUrl::FullyEncoded);
    note_->insertPlainText(QStringLiteral("<img src=\"%1\" alt=\"\">").arg(src.toHtmlEscaped()));
    note_->setFocus(Qt::OtherFocusReason);
}

void Form2::menuHistory_Click() {
    if (!history_) {
        history_ = new HistoryDialog(folder_.File(work_files::kPostHistory), this);
        history_->setAttribute(Qt::WA_DeleteOnClose);
        connect(history_, &HistoryDialog::updateRequested, this,
                [this](const std::vector<std::int64_t>& ids) { update_.Update(ids); });
        connect(history_, &HistoryDialog::deleteRequested, this,
                [this](const std::vector<std::int64_t>& ids) { delete_.Delete(ids, history_); });
    }
    history_->Reload();
    history_->show();
    history_->raise();
    history_->activateWindow();
}

void Form2::menuSettings_Click() {
    std::unique_ptr<SettingsDialog> dialog;
    try {
        dialog = std::make_unique<SettingsDialog>(folder_.File(work_files::kServiceSettings), this);
    } catch (const std::exception& e) {
        ShowMessage(this, QMessageBox::Warning, QStringLiteral("設定を開けませんでした。\n") + Q(e.what()));
        return;
    }
    if (dialog->exec() != QDialog::Accepted) return;
    // The loop's default may have changed; the box shows it for the next run.
    try {
        keepGoing_->setChecked(LoadSettingsWithoutKeyring(folder_.File(work_files::kServiceSettings)).loop.keep_going);
    } catch (const std::exception&) {
        // The dialog saved what it showed; a file unreadable now is said by the next run.
    }
}

void Form2::CancelRun() {
    if (!run_->IsRunning()) return;
    status_->setText(QStringLiteral("中止しています…"));
    cancel_->setEnabled(false);
    run_->Cancel();
}

void Form2::SetRunning(bool running) {
    // Locking the inputs moves the keyboard focus to the one button left (閉じる); it goes back
    // where it was when the run is over.
    if (running) focusBeforeRun_ = focusWidget();
    QWidget* locked[] = {id_,     pass_,     url_,      bname_,    title_,     Combo1_, note_,
                         Text8_,  Text9_,    Text2_,    amazonid_, rakutenid_, Check1_, Check3_,
                         Check4_, Command1_, Command2_, Command3_, Command5_};
    for (QWidget* w : locked) w->setEnabled(!running);
    keepGoing_->setEnabled(!running && Check4_->isChecked());
    // A new run starts without the last loop's progress.
    if (running) progress_->hide();
    menuSR_->setEnabled(!running);
    menuSH_->setEnabled(!running);
    menuPreview_->setEnabled(!running);
    menuDraft_->setEnabled(!running);
    menuSchedule_->setEnabled(!running);
    if (history_) history_->SetChangesEnabled(!running);
    menuPicture_->setEnabled(!running);
    cancel_->setEnabled(running);
    if (!running && focusBeforeRun_ && focusBeforeRun_->isEnabled() && focusBeforeRun_->window() == this) {
        focusBeforeRun_->setFocus(Qt::OtherFocusReason);
    }
}

void Form2::ShowLoopProgress(int done, int total, int posted, int failed, double secondsLeft) {
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(done);
    // The same counts as the command line's progress line.
    const QString text = Q(LoopProgressText({done, total, posted, failed, secondsLeft}));
    progress_->setFormat(text);
    progress_->setTextVisible(true);
    progress_->setToolTip(text);
    progress_->show();
}

void Form2::SetStatusLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    status_->setText(line);
}

void Form2::SetStatusTip(const QString& text) { status_->setToolTip(text); }

void Form2::HistoryChanged() {
    if (history_) history_->Reload();
}

void Form2::ShowLoopReport(const PostResult& result) {
    if (!loopReport_) {
        loopReport_ = new LoopReportDialog(this);
        connect(loopReport_, &LoopReportDialog::retryFailed, this, [this] { post_.RetryFailed(); });
    }
    loopReport_->ShowResult(result);
    loopReport_->show();
    loopReport_->raise();
}

void Form2::FocusControl(const char* name) {
    if (auto* box = findChild<QWidget*>(QString::fromLatin1(name))) box->setFocus(Qt::OtherFocusReason);
}

void Form2::OfferCategories(const std::vector<std::string>& names) {
    Combo1_->clear();
    Combo1_->clearEditText();
    for (const std::string& name : names) Combo1_->addItem(Q(name));
    // Adding the first item would make it the text; the list is offered, nothing is picked.
    Combo1_->setCurrentIndex(-1);
    Combo1_->clearEditText();
    status_->setText(QStringLiteral("カテゴリを %1 件取得しました。").arg(names.size()));
}

void Form2::Command6_Click() {
    returningToStart_ = true;
    close();
}

bool Form2::HasUnsavedInput() const { return !(RecordFromWindow() == keptRecord_); }

bool Form2::MayDiscardInput() {
    if (!HasUnsavedInput() || ClosingWithoutQuestions()) return true;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kShortName),
                    QStringLiteral("保存されていない変更があります。\n入力した設定を wp.csv に保存しますか？"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName("unsavedInputBox");
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
        case QMessageBox::Save: Command2_Click(); return !HasUnsavedInput();
        case QMessageBox::Discard: return true;
        default: return false;
    }
}

void Form2::closeEvent(QCloseEvent* event) {
    if (!MayDiscardInput()) {
        returningToStart_ = false;
        event->ignore();
        return;
    }
    run_->CancelAndWait();
    event->accept();
    if (returningToStart_) {
        emit returnToStart();
    } else {
        // The close box ends the program at once.
        QCoreApplication::quit();
    }
}

}  // namespace velkarin::ui
