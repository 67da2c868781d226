#pragma once

#include <QComboBox>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "app/choose_xml_dialog.h"
#include "rdml/rdml12_reader.h"

namespace velmora {

// The dialog "Choose file that contains qPCR data" over its presenter `TChooseXMLForm`:
// the XML entries of an archive in the editable drop-down `zipcontentCB`, the first one
// preselected, and "Open", which closes the dialog only once the presenter accepts the
// choice. It has a fixed border and no title-bar buttons; Escape leaves it without a
// choice, which stops the import.
class ChooseXmlDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ChooseXmlDialog(TChooseXMLForm& form, QWidget* parent = nullptr);

  private:
    TChooseXMLForm& form_;
    QComboBox* zipcontentCB_ = nullptr;
    QPushButton* OpenButton_ = nullptr;
};

// The progress window "Preparing RDML 1.2" of the RDML reader, and "Preparing RDML 1.2"
// or "Preparing RDML 1.1" of the writers: a bar from 0 to the number of reactions,
// advanced as they go. It is not modal, has no title-bar buttons and stands in the
// middle of the screen.
class RdmlProgressWindow : public QWidget {
    Q_OBJECT

  public:
    explicit RdmlProgressWindow(QWidget* parent = nullptr);

    // Shows the reader's range and position; the bar repaints itself at once when the
    // change is visible.
    void draw(const TRDML12& reader);
    // Shows a writer's caption and the reactions written of all.
    void draw(const char* caption, int position, int count);
    // Shows the window centred on the screen.
    void show_centred();

  private:
    QProgressBar* ProgressBar_ = nullptr;
};

}  // namespace velmora
