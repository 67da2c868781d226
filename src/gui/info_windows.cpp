/*
 * Builds the program's modal help window and its warning, about, disclaimer and new-version
 * dialogs, taking their wording from the help pages, the text functions or a state object. For
 * help, show_help creates Thelppages, whose constructor turns the list of help pages into tabs and
 * stacked scrolling pages; select_topic and tab clicks both end in show_page. Formulas within a
 * page are labels that can open a picture window. The help and new-version dialogs settle their
 * size and position in showEvent, through the same two helpers that find the free screen area and
 * fit the window into it.
 */
#include "gui/info_windows.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/control_drawing.h"
#include "shell/help_pages.h"
#include "shell/info_texts.h"

namespace velmora {
namespace {

// The upper limit on tabs per row: the constructor starts with it, and showEvent goes lower when
// the screen is too narrow.
constexpr int kTabsPerRow = 7;

// Dialog border without system buttons.
constexpr Qt::WindowFlags kBareDialog = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// The blocks of a help page, top to bottom, in a scrolling area.
QWidget* help_blocks(const std::vector<HelpBlock>& blocks, PictureWindows* pictures) {
    // Created without a parent, as setWidget below hands it to the scroll area. The scroll area is
    // returned without a parent too, so the caller must place it in a layout or tab widget.
    auto* body = new QWidget;
    body->setObjectName("helpbody");
    // The selector names this one widget, so the labels inside don't take the rule over as their
    // own.
    body->setStyleSheet("#helpbody { background: white; }");
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 12, 24, 12);
    for (const HelpBlock& block : blocks) {
        // A block is either text or a row of formulas: once it has formulas, its own html isn't
        // shown.
        if (block.formulas.empty()) {
            auto* label = new QLabel(qs(block.html), body);
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(label);
            continue;
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        for (const HelpFormula& formula : block.formulas) {
            row->addWidget(new FormulaLabel(formula, pictures, body), 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }
    // Takes up the spare height, so the blocks of a short page stay together at the top.
    layout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    // Lets the body follow the width of the scroll area, so the wrapped text reflows when the
    // window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

// The free area of the screen that `window` (or else its parent) is on.
QRect available_area(const QWidget* window) {
    // A visible parent overrides the window's own screen, as a dialog not yet shown may still be
    // assigned to another one. With no screen at all, a fixed 1024 x 768 area keeps the callers'
    // arithmetic working.
    const QScreen* screen = window->screen();
    if (window->parentWidget() && window->parentWidget()->isVisible()) {
        screen = window->parentWidget()->screen();
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Shrinks `window` to fit `area` (with room for the frame) and centres it there.
void fit_and_centre(QWidget* window, const QRect& area) {
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    // Before the first showing the frame is not known yet: room for a title bar.
    if (frame.width() <= 0 && frame.height() <= 0) frame = QSize(16, 40);
    const QSize room = area.size() - frame - QSize(8, 8);
    // The minimum size is applied last and so wins over the room. In a 1024 x 768 area with the
    // assumed 16 x 40 frame the room is 1000 x 720, so a window of 1150 x 630 becomes 1000 x 630,
    // provided its minimum is no larger.
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSizeHint()));
    const QSize outer = window->size() + frame;
    // move() places the outer frame, so the centring uses the size with the frame: 1016 x 670 in
    // 1024 x 768 gives offsets 4 and 49. A window larger than the area starts at its top left
    // corner, which keeps the title bar in view.
    window->move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                 area.top() + std::max(0, (area.height() - outer.height()) / 2));
}

}  // namespace

// A formula in a larger serif font with its hint as tooltip. It becomes clickable only if
// `pictures` has a window for it; `pictures` may be null.
FormulaLabel::FormulaLabel(const HelpFormula& formula, PictureWindows* pictures, QWidget* parent)
    : QLabel(qs(formula.html), parent) {
    setTextFormat(Qt::RichText);
    setToolTip(qs(formula.hint));
    QFont f("serif");
    f.setPointSizeF(font().pointSizeF() * 1.3);
    setFont(f);
    setStyleSheet(
        "QLabel { background: #f7fafc; border: 1px solid #c8d3dc; border-radius: 4px;"
        " padding: 6px 10px; }");
    if (pictures) opens_ = pictures->window_for(formula.opens);
    // The hand cursor and the stronger colours appear under the same condition that
    // mousePressEvent tests, so a label looks clickable exactly when a left click opens something.
    if (opens_) {
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(
            "QLabel { background: #eef6ff; border: 1px solid #5b8fc7; border-radius: 4px;"
            " padding: 6px 10px; }");
    }
}

void FormulaLabel::mousePressEvent(QMouseEvent* event) {
    if (opens_ && event->button() == Qt::LeftButton) {
        // The position is passed in screen coordinates, not relative to the label.
        opens_->show_at(event->globalPosition().toPoint());
        return;
    }
    QLabel::mousePressEvent(event);
}

// Page i of help_pages() has index i everywhere: as button id in the group, in tabs_, in
// sub_pages_ and in PageControl1. The loop must therefore add one entry to each for every page, in
// the same order.
Thelppages::Thelppages(PictureWindows* pictures, QWidget* parent)
    : QDialog(parent), PageControl1(new QStackedWidget(this)) {
    setObjectName("Thelppages");
    setWindowTitle(kHelpCaption);
    resize(1150, 630);

    auto* layout = new QVBoxLayout(this);
    tab_grid_ = new QGridLayout;
    tab_grid_->setSpacing(2);
    auto* group = new QButtonGroup(this);
    const auto& pages = help_pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        const HelpPage& page = pages[i];
        auto* button = new QToolButton(this);
        button->setText(qs(page.title));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(button, static_cast<int>(i));
        tabs_.push_back(button);
        // The button of a page without a visible tab is still created and stored, so the indices
        // stay aligned and a help topic can still lead to that page.
        if (!page.tab_visible) button->hide();

        QTabWidget* subs = nullptr;
        QWidget* content = nullptr;
        if (page.sub_pages.empty()) {
            content = help_blocks(page.blocks, pictures);
        } else {
            content = new QWidget;
            auto* v = new QVBoxLayout(content);
            v->setContentsMargins(0, 0, 0, 0);
            if (!page.blocks.empty()) {
                auto* intro = help_blocks(page.blocks, pictures);
                // Limits the introduction to a strip above the sub-tabs, which get the remaining
                // height; longer text scrolls within it.
                intro->setMaximumHeight(70);
                v->addWidget(intro);
            }
            subs = new QTabWidget(content);
            for (const HelpSubPage& sub : page.sub_pages) {
                subs->addTab(help_blocks(sub.blocks, pictures), qs(sub.title));
            }
            v->addWidget(subs, 1);
        }
        // Null for a page without sub-pages, which keeps this list in step with tabs_.
        sub_pages_.push_back(subs);
        PageControl1->addWidget(content);
    }
    lay_out_tabs(kTabsPerRow);
    connect(group, &QButtonGroup::idClicked, this, &Thelppages::show_page);

    layout->addLayout(tab_grid_);
    layout->addWidget(PageControl1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Must come after the loop, as show_page reads tabs_ and the group of the button.
    show_page(0);
}

// Can be called repeatedly: the buttons are taken out of the grid without being deleted and then
// placed again, `per_row` to a row. `per_row` must be at least 1, as it is a divisor.
void Thelppages::lay_out_tabs(int per_row) {
    for (QToolButton* tab : tabs_) tab_grid_->removeWidget(tab);
    // A grid layout doesn't drop columns once it has had them. Without this reset, going from 7 to
    // 5 per row would leave columns 5 and 6 stretching as empty space.
    for (int col = 0; col < tab_grid_->columnCount(); ++col) tab_grid_->setColumnStretch(col, 0);
    int shown = 0;
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (!help_pages()[i].tab_visible) continue;
        // `shown` counts only visible tabs, so hidden ones leave no gaps. With 7 per row, the
        // ninth visible tab has shown = 8 and lands in row 1, column 1, both counted from 0.
        tab_grid_->addWidget(tabs_[i], shown / per_row, shown % per_row);
        ++shown;
    }
    for (int col = 0; col < per_row; ++col) tab_grid_->setColumnStretch(col, 1);
    tabs_per_row_ = per_row;
}

void Thelppages::showEvent(QShowEvent* event) {
    // As many equal-width tabs per row as the screen's width takes.
    const QRect area = available_area(this);
    int widest = 0;
    for (QToolButton* tab : tabs_) widest = std::max(widest, tab->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    // The 16 and 8 pixels match the frame width and the spare room that fit_and_centre assumes
    // before the first showing.
    const int room = area.width() - 16 - 8 - margins.left() - margins.right();
    // With room 982, the widest tab 160 and spacing 2, 982 / 162 gives 6 per row. The lower limit
    // keeps one tab per row even when a single tab is wider than the room.
    const int per_row = std::clamp(room / (widest + tab_grid_->spacing()), 1, kTabsPerRow);
    if (per_row != tabs_per_row_) {
        lay_out_tabs(per_row);
        // Applies the new arrangement at once, since fit_and_centre depends on the window's
        // current minimum size.
        layout()->activate();
    }
    fit_and_centre(this, area);
    QDialog::showEvent(event);
}

void Thelppages::select_topic(int topic) {
    show_page(help_page_for_topic(topic));
}

// `page` must be a valid index into help_pages(); it isn't checked here. setChecked doesn't emit
// the group's idClicked, so marking the tab doesn't call this method again.
void Thelppages::show_page(int page) {
    PageControl1->setCurrentIndex(page);
    QButtonGroup* group = tabs_[page]->group();
    // An exclusive group refuses to uncheck its checked button. Lifting the rule for a moment
    // allows a state with no tab marked, which is what a page with a hidden tab needs.
    group->setExclusive(false);
    for (QToolButton* tab : tabs_) tab->setChecked(false);
    group->setExclusive(true);
    if (help_pages()[page].tab_visible) tabs_[page]->setChecked(true);
}

void show_help(int topic, PictureWindows* pictures, QWidget* parent) {
    Thelppages help(pictures, parent);
    // The topic is chosen first because exec() returns only when the window is closed.
    help.select_topic(topic);
    help.exec();
}

// A negative `helptopic` means there is no help for this warning, and the Help button is hidden.
// `open_help` receives the topic and may be empty.
Twarningdialog::Twarningdialog(const std::string& title, const std::string& message, int helptopic,
                               std::function<void(int)> open_help, QWidget* parent)
    : QDialog(parent, kBareDialog),
      message_(new QPlainTextEdit(this)),
      ok_(new QPushButton("OK", this)),
      help_(new QPushButton("Help", this)),
      helptopic_(helptopic),
      open_help_(std::move(open_help)) {
    setObjectName("Twarningdialog");
    setWindowTitle(qs(warning_caption(title)));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    message_->setPlainText(qs(message));
    message_->setReadOnly(true);
    message_->setFrameShape(QFrame::NoFrame);
    // The text never takes the keyboard focus, and with the window colour as its base it looks
    // like a label, while a long message can still scroll.
    message_->setFocusPolicy(Qt::NoFocus);
    QPalette pal = message_->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    message_->setPalette(pal);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(message_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    bottom->addWidget(help_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    ok_->setDefault(true);
    ok_->setFocus();
    // An auto-default button becomes the default one when it gets the focus; this leaves that role
    // with OK.
    help_->setAutoDefault(false);
    help_->setVisible(helptopic >= 0);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(help_, &QPushButton::clicked, this, &Twarningdialog::warninghelpClick);
    resize(480, 200);
}

// Leaves the warning open. The test also matters because calling an empty std::function throws.
void Twarningdialog::warninghelpClick() {
    if (open_help_ && helptopic_ >= 0) open_help_(helptopic_);
}

// kBareDialog customizes the title bar and so drops the standard buttons; the close button has to
// be requested explicitly.
TAboutBox::TAboutBox(const std::string& version, QWidget* parent)
    : QDialog(parent, kBareDialog | Qt::WindowCloseButtonHint) {
    setObjectName("TAboutBox");
    AboutTexts texts = about_texts();
    setWindowTitle(qs(texts.caption));

    auto* picture = new QLabel(this);
    picture->setPixmap(program_picture(72));
    picture->setAlignment(Qt::AlignTop);
    auto* name = new QLabel(qs(texts.name), this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    version_ = new QLabel(qs(about_version_line(version)), this);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version_);
    text->addSpacing(8);
    for (const auto& line : texts.purpose) text->addWidget(new QLabel(qs(line), this));
    text->addSpacing(8);
    for (const auto& line : texts.credits) text->addWidget(new QLabel(qs(line), this));

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

// The button accepts the dialog, while Escape or the close button rejects it, so the result of
// exec() tells agreement from mere closing.
Tdisclaimwindow::Tdisclaimwindow(QWidget* parent)
    : QDialog(parent, kBareDialog | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Tdisclaimwindow");
    setWindowTitle(kDisclaimerCaption);
    auto* text = new QLabel(qs(disclaimer_text()), this);
    text->setWordWrap(true);
    // The height of wrapped text depends on its width; fixing the width gives the layout a
    // definite height to work with.
    text->setFixedWidth(440);
    auto* agree = new QPushButton(kDisclaimerButton, this);
    agree->setDefault(true);
    connect(agree, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->addWidget(text);
    layout->addSpacing(8);
    layout->addWidget(agree, 0, Qt::AlignHCenter);
}

// `state` and `browser` are kept by reference in the click handler below, so both must outlive the
// dialog.
NewVersionWarningDialog::NewVersionWarningDialog(const TNewVersionWarning& state,
                                                 WebBrowser& browser, QWidget* parent)
    : QDialog(parent, kBareDialog),
      visit_(new QPushButton(qs(state.visit_caption), this)),
      ok_(new QPushButton("OK", this)) {
    setObjectName("TNewVersionWarning");
    setWindowTitle(qs(state.caption));

    auto* panel = new QWidget(this);
    panel->setObjectName("panel");
    panel->setStyleSheet("#panel { background: white; }");
    auto* picture = new QLabel(panel);
    picture->setPixmap(program_picture(64));
    picture->setAlignment(Qt::AlignTop);
    auto* title = new QLabel(qs(state.title), panel);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    auto* versions = new QGridLayout;
    versions->addWidget(new QLabel(qs(state.previous_caption), panel), 0, 0);
    auto* newversionlab = new QLabel(qs(state.newversionlab()), panel);
    newversionlab->setObjectName("newversionlab");
    versions->addWidget(newversionlab, 0, 1);
    versions->addWidget(new QLabel(qs(state.current_caption), panel), 1, 0);
    auto* versionlab = new QLabel(qs(state.versionlab), panel);
    versionlab->setObjectName("versionlab");
    versions->addWidget(versionlab, 1, 1);
    // The empty third column takes the spare width, so the captions and version numbers stay side
    // by side.
    versions->setColumnStretch(2, 1);
    QStringList lines;
    for (const auto& line : state.text_lines()) lines << qs(line);
    auto* text = new QLabel(lines.join('\n'), panel);

    auto* right = new QVBoxLayout;
    right->addWidget(title);
    right->addLayout(versions);
    right->addSpacing(10);
    right->addWidget(text);
    auto* panel_layout = new QHBoxLayout(panel);
    panel_layout->setContentsMargins(16, 16, 16, 16);
    panel_layout->addWidget(picture);
    panel_layout->addSpacing(12);
    panel_layout->addLayout(right, 1);

    visit_->setVisible(state.visit_enabled());
    visit_->setAutoDefault(false);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(visit_, &QPushButton::clicked, this, [this, &state, &browser] {
        // The dialog closes only if the visit reports success; otherwise it stays open.
        if (state.VisitSiteButtonClick(browser)) accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(visit_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(panel);
    // The outer layout has no side margins, so the white panel reaches the window's edges.
    // Wrapping the buttons in their own widget gives their row the style's normal margins.
    auto* button_row = new QWidget(this);
    button_row->setLayout(buttons);
    layout->addWidget(button_row);
    ok_->setFocus();
}

void NewVersionWarningDialog::showEvent(QShowEvent* event) {
    // Sizes the window to its texts first, since fit_and_centre then only has to limit that size
    // to the screen.
    adjustSize();
    fit_and_centre(this, available_area(this));
    QDialog::showEvent(event);
}

}  // namespace velmora
