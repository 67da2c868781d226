/*
 * Lays out the dialog that picks an XML entry from an archive, and the small window that shows a
 * progress bar. The dialog keeps no choice of its own: it fills its box from the presenter,
 * reports picks and typing back to it, and closes as accepted only when the presenter agrees. It
 * holds the presenter by reference, so the presenter must outlive it. The progress window only
 * displays the numbers its callers hand it.
 */
#include "gui/rdml_windows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <string_view>

#include "rdml/rdml11_writer.h"

namespace velmora {

ChooseXmlDialog::ChooseXmlDialog(TChooseXMLForm& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      form_(form) {
    setObjectName("ChooseXMLForm");
    setWindowTitle(TChooseXMLForm::caption);

    zipcontentCB_ = new QComboBox;
    zipcontentCB_->setObjectName("zipcontentCB");
    zipcontentCB_->setEditable(true);
    // Without this, Enter would add the typed text as a new entry, and the indexes passed to
    // select would no longer match the presenter's entries.
    zipcontentCB_->setInsertPolicy(QComboBox::NoInsert);
    zipcontentCB_->setMinimumContentsLength(30);
    for (const std::string& entry : form_.entries()) {
        zipcontentCB_->addItem(QString::fromStdString(entry));
    }
    zipcontentCB_->setCurrentIndex(form_.item_index());
    // Set after the index, because changing the index overwrites the text in the edit field.
    zipcontentCB_->setEditText(QString::fromStdString(form_.text()));

    OpenButton_ = new QPushButton(TChooseXMLForm::open_caption);
    OpenButton_->setObjectName("OpenButton");
    OpenButton_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    // Holds the dialog at its preferred size, also where the fixed-size window hint has no effect.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new QLabel(TChooseXMLForm::explanation));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(TChooseXMLForm::list_label));
    row->addWidget(zipcontentCB_, 1);
    layout->addLayout(row);
    layout->addWidget(OpenButton_, 0, Qt::AlignRight);

    connect(zipcontentCB_, &QComboBox::activated, this, [this](int index) { form_.select(index); });
    // Only what the user types: choosing an entry also sets the text, and `select`
    // keeps the exact entry where two names differ in letter case only.
    connect(zipcontentCB_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { form_.edit_text(text.toStdString()); });
    connect(OpenButton_, &QPushButton::clicked, this, [this] {
        // A refused choice leaves the dialog open for another try.
        if (form_.OpenButtonClick()) accept();
    });
}

RdmlProgressWindow::RdmlProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("RDML12");
    setWindowTitle(TRDML12::caption);
    ProgressBar_ = new QProgressBar;
    ProgressBar_->setObjectName("ProgressBar");
    ProgressBar_->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar_);
}

void RdmlProgressWindow::draw(const TRDML12& reader) {
    // The range comes first because the bar ignores a value outside it: on the default range of 0
    // to 100, a position of 120 would be lost.
    ProgressBar_->setRange(0, reader.progress_max());
    ProgressBar_->setValue(reader.progress_position());
}

void RdmlProgressWindow::draw(const char* caption, int position, int count) {
    // The window of an RDML 1.1 save is `TRDML11`, every other one `TRDML12`.
    setObjectName(std::string_view(caption) == kRdml11SaveCaption ? "RDML11" : "RDML12");
    setWindowTitle(caption);
    // With a count of 0 the range is 0 to 0, which Qt shows as a busy bar without a percentage.
    ProgressBar_->setRange(0, count);
    ProgressBar_->setValue(position);
}

void RdmlProgressWindow::show_centred() {
    // The size must be settled first, since the centring below works from the window's current
    // frame.
    adjustSize();
    if (const QScreen* shown_on = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown_on->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

}  // namespace velmora
