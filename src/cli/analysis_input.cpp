/*
 * Turns a saved analysis into the options that the reading and correction steps work from.
 * Conflicting options are refused first, then the file is read and its inputs are checked, and
 * only then are blocks, definition, selection and RDML settings copied. For CSV and workbook
 * blocks, inputs and input_places grow in step, because read_input_files pairs them by index. The
 * options are changed in place, so a throw part way leaves them partly filled.
 */
#include "cli/analysis_input.h"

#include "analysis/analysis_file.h"

namespace velmora {

// options.analysis must hold a value: it is dereferenced without a check.
void apply_analysis(CliOptions& options) {
    const std::string& path = *options.analysis;
    // The missing code and the apply-to choice are compared with fixed values, so giving exactly
    // "-999" passes here.
    if (!options.inputs.empty() || options.session || options.value ||
        !options.conditions.empty() || !options.where.empty() || options.sheet || options.range ||
        options.office || options.missing != "-999" ||
        options.applytoall != ApplyTo::all_valid_cases) {
        throw UsageError(
            "--analysis gives the inputs and the definition: give no INPUT file, --session, "
            "--value, --condition, --where, --missing, --apply-to, --sheet, --range or --office");
    }
    SavedAnalysis analysis;
    try {
        analysis = read_analysis_file(path);
    } catch (const AnalysisFileError& e) {
        throw UsageError(e.what());
    }
    // The first missing input ends the run, while changed ones are collected and reading goes on.
    for (const InputCheck& check : check_inputs(analysis)) {
        if (check.state == InputState::missing) throw UsageError(input_warning(check));
        if (check.state == InputState::changed)
            options.analysis_warnings.push_back(input_warning(check));
    }
    if (analysis.blocks.empty()) throw UsageError(path + " holds no data set to read");
    // The first block decides the kind for all; a later block that differs is refused in the loop.
    const bool rdml = analysis.blocks.front().kind == AnalysisBlock::Kind::rdml;
    for (size_t i = 0; i < analysis.blocks.size(); ++i) {
        const AnalysisBlock& block = analysis.blocks[i];
        const std::string which = "data set " + std::to_string(i + 1) + " of " + path;
        if (block.file.empty()) {
            throw UsageError(which + " was read from the workbook \"" + block.book +
                             "\" without a file (a running office or a workbook never saved); "
                             "velmora-cli reads files only");
        }
        if ((block.kind == AnalysisBlock::Kind::rdml) != rdml)
            throw UsageError(which + ": RDML inputs cannot be mixed with CSV or workbook inputs");
        options.inputs.push_back(block.file);
        // RDML blocks add no place, which cannot shift the pairing since kinds never mix.
        if (rdml) continue;
        const std::optional<BlockCells> cells = parse_block_range(block.range);
        if (!cells) throw UsageError(which + ": \"" + block.range + "\" is no range of cells");
        InputPlace place;
        place.sheet = block.sheet;
        place.range =
            CellRange{cells->first_col, cells->last_col, cells->first_row, cells->last_row};
        place.missing = block.missing_code;
        options.input_places.push_back(std::move(place));
    }

    const AnalysisDefinition& d = analysis.definition;
    // An empty session stays unset, and define_correction then falls back to the "Run" column.
    if (!d.session.empty()) options.session = d.session;
    if (!d.value.empty()) options.value = d.value;
    options.conditions = d.conditions;
    // An RDML import marks a missing N0 with -999 whatever the code.
    if (!rdml) options.missing = d.missing_code;
    options.applytoall = d.included_only ? ApplyTo::included_cases_only : ApplyTo::all_valid_cases;
    for (const AnalysisCriterion& c : analysis.selection) {
        // Any operator text other than "=" becomes not_equal.
        options.where.push_back(
            {c.variable, c.op == "=" ? CriterionOp::equal : CriterionOp::not_equal, c.value});
    }
    const AnalysisRdmlSettings& r = analysis.rdml;
    if (!options.experiment && !r.experiment.empty()) options.experiment = r.experiment;
    if (options.chemistry == "Unknown" && !r.chemistry.empty()) options.chemistry = r.chemistry;
    // Only a saved "1.1" replaces "1.2"; other saved versions change nothing.
    if (options.rdml_version == "1.2" && r.version == "1.1") options.rdml_version = "1.1";
}

}  // namespace velmora
