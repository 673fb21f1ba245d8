#pragma once
// Form1, the start window: opens the main window and shows the About box.
#include <QMainWindow>
#include <filesystem>

class QPushButton;

namespace velkarin::ui {

class Form2;

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    // Deletes itself when closed.
    explicit Form1(std::filesystem::path appDir, QWidget* parent = nullptr);

signals:
    // The main window has been created and shown; the start window closes next.
    void mainWindowOpened(Form2* window);

public slots:
    void Command1_Click();   // 設定画面へ
    void menuabout_Click();  // about(&A)

private:
    std::filesystem::path appDir_;
};

}  // namespace velkarin::ui
