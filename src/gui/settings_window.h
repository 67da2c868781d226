#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "app/settings_dialog.h"

namespace velmora {

class SettingsStore;

// The dialog "Settings", drawn from its presenter: OK hands the edited values to
// TSettingsForm::OKButtonClick and closes only when they were written.
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    SettingsDialog(TSettingsForm& form, SettingsStore& settings, UserInterface& ui,
                   QWidget* parent = nullptr);

    void accept() override;

  private:
    TSettingsForm& form_;
    SettingsStore& settings_;
    UserInterface& ui_;
    QComboBox* spreadsheet_;
    QLineEdit* office_;
    QLineEdit* threads_;
    QLineEdit* missing_code_;
    QCheckBox* update_check_;
    QComboBox* paper_;
};

}  // namespace velmora
