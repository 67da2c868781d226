#pragma once

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <vector>

#include "gui/picture_windows.h"
#include "shell/new_version.h"

namespace velmora {

// A formula picture of the help window: rich text with its hint; a click opens the
// picture window it names.
class FormulaLabel : public QLabel {
    Q_OBJECT

  public:
    FormulaLabel(const HelpFormula& formula, PictureWindows* pictures, QWidget* parent);

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    GeomWindow* opens_ = nullptr;
};

// The help window "Velmora HELP": a row of equal-width tabs per line above the pages,
// and OK. Hidden tabs have no button, but their pages still open by topic.
class Thelppages : public QDialog {
    Q_OBJECT

  public:
    Thelppages(PictureWindows* pictures, QWidget* parent = nullptr);

    // Shows the page that `topic` opens.
    void select_topic(int topic);
    // Position of the page shown, in tab order.
    int current_page() const { return PageControl1->currentIndex(); }
    // The tab button of a page (hidden for hidden tabs).
    QToolButton* tab_button(int page) const { return tabs_[page]; }
    // The sub-page control of a page, or nullptr.
    QTabWidget* sub_pages(int page) const { return sub_pages_[page]; }

  protected:
    // Fits the window into the free area of its screen and centres it there.
    void showEvent(QShowEvent* event) override;

  private:
    void show_page(int page);
    // Places the visible tabs in rows of `per_row` equal-width tabs.
    void lay_out_tabs(int per_row);

    QGridLayout* tab_grid_ = nullptr;
    int tabs_per_row_ = 0;
    QStackedWidget* PageControl1;
    std::vector<QToolButton*> tabs_;
    std::vector<QTabWidget*> sub_pages_;
};

// Opens the help window modally on a topic, over `parent`.
void show_help(int topic, PictureWindows* pictures, QWidget* parent);

// The warning dialog: caption = title in capitals, the message in a read-only scrolling
// text, a warning picture, "OK" (default) and "Help" (only for a topic of 0 or more),
// which opens the help window while the warning stays.
class Twarningdialog : public QDialog {
    Q_OBJECT

  public:
    Twarningdialog(const std::string& title, const std::string& message, int helptopic,
                   std::function<void(int)> open_help, QWidget* parent = nullptr);

    QPushButton* ok_button() const { return ok_; }
    QPushButton* help_button() const { return help_; }
    QPlainTextEdit* message_box() const { return message_; }

  private:
    void warninghelpClick();

    QPlainTextEdit* message_;
    QPushButton* ok_;
    QPushButton* help_;
    int helptopic_;
    std::function<void(int)> open_help_;
};

// The about box: the program picture, name, version line, purpose, credits and OK.
class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutBox(const std::string& version, QWidget* parent = nullptr);

    QLabel* version_label() const { return version_; }

  private:
    QLabel* version_;
};

// The disclaimer: a fixed text and "I agree"; stays on top of other windows.
class Tdisclaimwindow : public QDialog {
    Q_OBJECT

  public:
    explicit Tdisclaimwindow(QWidget* parent = nullptr);
};

// The window "Updated version was detected", drawn from its presenter.
class NewVersionWarningDialog : public QDialog {
    Q_OBJECT

  public:
    NewVersionWarningDialog(const TNewVersionWarning& state, WebBrowser& browser,
                            QWidget* parent = nullptr);

    QPushButton* visit_button() const { return visit_; }
    QPushButton* ok_button() const { return ok_; }

  protected:
    // Centres the window on the screen: it shows before the main window does.
    void showEvent(QShowEvent* event) override;

  private:
    QPushButton* visit_;
    QPushButton* ok_;
};

}  // namespace velmora
