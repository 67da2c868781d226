#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <functional>

#include "app/export_page.h"
#include "app/main_presenter.h"
#include "gui/table_model.h"

namespace velmora {

// A model of a table whose data cells the user may edit; row 0 is the header row.
class EditableTableModel : public DataTableModel {
    Q_OBJECT

  public:
    // `edited` receives the table column, the table row (from 1) and the new text.
    EditableTableModel(const DataTable& table,
                       std::function<void(int column, int row, const std::string& text)> edited,
                       QObject* parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  private:
    std::function<void(int, int, const std::string&)> edited_;
};

// The tab control "export options": "1. select cases", "2. select variables" and "3.
// export to Excel", a passive view of the ExportPages presenter and of the form's export
// page. Every user action goes through `run`, which runs a handler through the
// presenter and redraws.
class ExportPagesView : public QTabWidget {
    Q_OBJECT

  public:
    using Runner = std::function<void(const std::function<void()>& handler)>;

    ExportPagesView(Tmainform& form, ExportPages& pages, Runner run, QWidget* parent = nullptr);

    // Draws every control from the presenters' state.
    void draw();
    // Refreshes the views of the criteria and code tables.
    void refresh_tables();
    // Forwards nothing more and lets go of the presenter's tables: the window calls it
    // before its presenters go, as the widgets' teardown can still move the focus or
    // repaint.
    void detach();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* build_cases_page();
    QWidget* build_variables_page();
    QWidget* build_output_page();
    // Puts the combination box beside the criteria-table row it belongs to.
    void place_combination_box();

    Tmainform& form_;
    ExportPages& pages_;
    Runner run_;

    // "1. select cases".
    QComboBox* exportvarCB_ = nullptr;
    QComboBox* exportoperatorCB_ = nullptr;
    QComboBox* exportvalueCB_ = nullptr;
    QComboBox* exportcombineCB_ = nullptr;
    QWidget* combine_column_ = nullptr;
    // The criteria-table row the combination box stands beside, as last drawn.
    int combine_row_ = 2;
    QTableView* exportcritsGrid_ = nullptr;
    EditableTableModel* criteria_model_ = nullptr;
    QPushButton* deletecritslineButton_ = nullptr;
    QPushButton* resetcritsButton_ = nullptr;
    QPushButton* exportallButton_ = nullptr;

    // "2. select variables".
    QListWidget* varsindatasetLB_ = nullptr;
    QListWidget* varsinexportLB_ = nullptr;
    QListWidget* codedvarsLB_ = nullptr;
    QPushButton* addonetoexportButton_ = nullptr;
    QPushButton* addalltoexportButton_ = nullptr;
    QPushButton* removeonefromexportButton_ = nullptr;
    QPushButton* resetexportvarsbutton_ = nullptr;
    QPushButton* getvariablesButton_ = nullptr;
    QPushButton* addcodedvarButton_ = nullptr;
    QPushButton* removecodedvarButton_ = nullptr;
    QGroupBox* codedvarsPanel_ = nullptr;
    QTableView* varcodeGrid_ = nullptr;
    DataTableModel* code_model_ = nullptr;

    // "3. export to Excel".
    QLineEdit* sheetnameEdit_ = nullptr;
    QCheckBox* overwrite_CBox_ = nullptr;
    QLineEdit* nrtoexportEdit_ = nullptr;
    QPushButton* save_exportButton_ = nullptr;
};

}  // namespace velmora
