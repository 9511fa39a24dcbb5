/*
 * Builds a dialog from the options a driver script has for the project's target and keeps their
 * values in the project. The constructor loads the options with their stored values and makes the
 * controls; loadControls puts values into them, saveControls checks and takes them back, and
 * accept writes them out. m_options and m_controls run in parallel, so one index must mean the
 * same option in both. The two functions at the end use the dialog for the STRINGS driver and its
 * entry in the project's driver list.
 */
#include "project/dialogs/drvoptionsdlg.h"

#include "appservices/shellhelpers.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kIconInformation = 0x40;
constexpr UINT kIconExclamation = 0x30;

// Upper-cases what is typed into a hexadecimal option.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Changes the text in place and accepts whatever it is, so this refuses no character that is
    // not hexadecimal; the value itself is checked in saveControls.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Compares whole strings, so a driver stored as "Strings" counts as STRINGS but "STRINGS2" does
// not.
bool equalNoCase(const char *a, const char *b)
{
    return QString::compare(QString::fromLatin1(a), QString::fromLatin1(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// The driver may be null: the loop then loads nothing, the dialog has no options, and exec shows a
// message in its place.
CDrvOptionsDlg::CDrvOptionsDlg(const DriverInfo *driver, QWidget *parent)
    : QDialog(parent)
    , m_driver(driver)
{
    setWindowTitle(QStringLiteral("Driver Options"));
    CJQXProject *project = GetProject();
    const std::string target = project->GetTarget();
    // Options are numbered from 0 without gaps: the first number that does not load ends the list,
    // so an option behind a gap is not seen.
    for (int n = 0; driver && n < MAX_OPTIONS; ++n) {
        auto option = LoadDriverOption(driver->name, target, n);
        if (!option)
            break;
        // The script's default stands in for a setting the project does not have yet.
        option->value = project->ReadSetting(section(), option->key, option->defaultValue);
        m_options.push_back(std::move(option));
    }

    auto *column = new QVBoxLayout;
    unsigned short id = FIRST_CONTROL_ID;
    for (auto &option : m_options) {
        QWidget *control = nullptr;
        const QString label = plat::fromAnsi(option->label);
        switch (option->kind) {
        case DOK_YESNO:
            control = new QCheckBox(label, this);
            break;
        case DOK_TEXT:
        case DOK_DEC:
        case DOK_HEX: {
            column->addWidget(new QLabel(label, this));
            auto *edit = new QLineEdit(this);
            int low = 0, high = 0;
            // A limit of 0 is not passed on, since a maximum length of 0 would leave an edit that
            // takes no text.
            if (DriverTextLimits(*option, &low, &high) && high > 0)
                edit->setMaxLength(high);
            if (option->kind == DOK_HEX)
                edit->setValidator(new UpperCaseValidator(edit));
            control = edit;
            break;
        }
        case DOK_CHOICE:
        case DOK_DRIVE: {
            column->addWidget(new QLabel(label, this));
            auto *box = new QComboBox(this);
            // A drive may be typed freely, while a choice is bound to its list.
            box->setEditable(option->kind == DOK_DRIVE);
            control = box;
            break;
        }
        case DOK_STATIC: {
            auto *text = new QLabel(label, this);
            text->setWordWrap(true);
            // For a static text the range holds the number of lines to reserve: "3" gives three
            // line heights, while an empty or non-numeric range gives atoi's 0 and so one line.
            const int lines = std::max(1, std::atoi(option->range.c_str()));
            text->setMinimumHeight(text->fontMetrics().lineSpacing() * lines);
            column->addWidget(text);
            break;
        }
        default:
            break;
        }
        if (control) {
            // Ids count controls, not options: a check box, a static text and an edit in this
            // order get 101, none and 102.
            option->controlId = id++;
            control->setObjectName(QStringLiteral("option%1").arg(option->controlId));
            column->addWidget(control);
        }
        // Pushed even when null, for a static text or an unknown kind, to keep the indexes of
        // m_controls in step with m_options.
        m_controls.push_back(control);
    }
    column->addStretch(1);

    auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton *help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    QPushButton *defaults = buttons->addButton(QStringLiteral("&Defaults"), QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDrvOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDrvOptionsDlg::reject);
    connect(help, &QPushButton::clicked, this, &CDrvOptionsDlg::OnHelp);
    connect(defaults, &QPushButton::clicked, this, &CDrvOptionsDlg::OnDefaults);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(column, 1);
    layout->addWidget(buttons);

    if (!m_options.empty() && driver)
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + plat::fromAnsi(driver->displayName));
    loadControls();
    // The focus goes to the first option that has a control; static texts are passed over.
    for (QWidget *control : m_controls)
        if (control) {
            control->setFocus();
            break;
        }
}

CDrvOptionsDlg::~CDrvOptionsDlg() = default;

// The constructor reads and accept writes through this one name, so both use the same section.
// Target "X" and driver "STRINGS" give "X_DRV_STRINGS".
std::string CDrvOptionsDlg::section() const
{
    return GetProject()->GetTarget() + "_DRV_" + (m_driver ? m_driver->name : "");
}

QWidget *CDrvOptionsDlg::FindControl(unsigned short id) const
{
    // The null test comes first because an option without a control was given no id here, so its
    // controlId must not be compared.
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_controls[i] && m_options[i]->controlId == id)
            return m_controls[i];
    return nullptr;
}

int CDrvOptionsDlg::exec()
{
    // Nothing to edit counts as confirmed: the result is set by hand and accept is not run, so the
    // project stays untouched.
    if (m_options.empty()) {
        char text[600];
        std::snprintf(text, sizeof text, plat::LoadString(8407).c_str(), m_driver ? m_driver->name : "");
        UiMessageBox(text, kIconInformation);
        setResult(QDialog::Accepted);
        return QDialog::Accepted;
    }
    return QDialog::exec();
}

// Finds out from the control's class how to show a value; null controls fail all three casts and
// are skipped. Runs at construction and again after OnDefaults.
void CDrvOptionsDlg::loadControls()
{
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const DriverOption &option = *m_options[i];
        const QString value = plat::fromAnsi(option.value);
        if (auto *box = qobject_cast<QCheckBox *>(m_controls[i])) {
            box->setChecked(IsDriverYesValue(option.value));
        } else if (auto *edit = qobject_cast<QLineEdit *>(m_controls[i])) {
            edit->setText(value);
        } else if (auto *combo = qobject_cast<QComboBox *>(m_controls[i])) {
            // Without this a second run, from OnDefaults, would add the entries twice.
            combo->clear();
            if (option.kind == DOK_CHOICE) {
                for (const std::string &choice : DriverOptionChoices(option.range))
                    combo->addItem(plat::fromAnsi(choice));
            } else if (option.range.empty()) {
                combo->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
            }
            // The match is exact. A value missing from the list is still shown in an editable box;
            // a fixed list stays on its first entry.
            const int index = combo->findText(value);
            if (index >= 0)
                combo->setCurrentIndex(index);
            else if (combo->isEditable())
                combo->setEditText(value);
        }
    }
}

// Works in two passes: the first reads and checks the controls into a local list, the second
// stores it. A refused edit thus leaves all options with their former values.
bool CDrvOptionsDlg::saveControls()
{
    std::vector<std::string> values;
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const DriverOption &option = *m_options[i];
        // An option without a control keeps its value, and its place in the list, so that the
        // indexes still match in the second pass.
        std::string value = option.value;
        if (auto *box = qobject_cast<QCheckBox *>(m_controls[i])) {
            value = box->isChecked() ? "J" : "N";
        } else if (auto *edit = qobject_cast<QLineEdit *>(m_controls[i])) {
            value = plat::toAnsi(edit->text());
            if (const unsigned error = DriverOptionValueError(option, value)) {
                char text[600];
                int low = 0, high = 0;
                // The arguments must fit the message's placeholder: 8410 is given the lower length
                // limit as an int, the other messages the range as text.
                if (error == 8410 && DriverTextLimits(option, &low, &high))
                    std::snprintf(text, sizeof text, plat::LoadString(error).c_str(), low);
                else
                    std::snprintf(text, sizeof text, plat::LoadString(error).c_str(), option.range.c_str());
                UiMessageBox(text, kIconExclamation);
                edit->setFocus();
                return false;
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(m_controls[i])) {
            value = plat::toAnsi(combo->currentText());
        }
        values.push_back(value);
    }
    for (std::size_t i = 0; i < m_options.size(); ++i)
        m_options[i]->value = values[i];
    return true;
}

// Changes only the dialog's copies and the controls; the project gets the defaults when OK is
// pressed.
void CDrvOptionsDlg::OnDefaults()
{
    for (auto &option : m_options)
        option->value = option->defaultValue;
    loadControls();
}

void CDrvOptionsDlg::OnHelp()
{
    if (auto &open = GetOperandHostHooks().openHelp; open && m_driver)
        open(m_driver->name);
}

// A refused value ends here with the dialog still open and nothing written.
void CDrvOptionsDlg::accept()
{
    if (!saveControls())
        return;
    CJQXProject *project = GetProject();
    const std::string name = section();
    project->WriteSetting(name.c_str(), nullptr, nullptr);
    // Static texts and unknown kinds are written too, with the value they were loaded with.
    for (const auto &option : m_options)
        project->WriteSetting(name.c_str(), option->key, option->value.c_str());
    project->SetTimestamp(GetCurrentTime64());
    QDialog::accept();
}

// Testing option 0 is enough, since the constructor stops at the first missing number. Returning
// early also spares the user the dialog's message about a driver without options.
int EditStringsDriverOptions(QWidget *parent)
{
    const std::string target = GetProject()->GetTarget();
    if (!LoadDriverOption("STRINGS", target, 0))
        return 1;
    CDrvOptionsDlg dlg(FindDriver("STRINGS"), parent);
    return dlg.exec() == QDialog::Accepted ? 1 : 0;
}

// Walks DRV_0, DRV_1 and so on until it meets STRINGS, which leaves the list as it is, or an empty
// entry, which marks the end. With one other driver in DRV_0, STRINGS goes to DRV_1.
int AddStringsDriverToProject(QWidget *parent)
{
    CJQXProject *project = GetProject();
    const std::string section = project->GetTarget() + "_DRV";
    for (int i = 0;; ++i) {
        const std::string key = "DRV_" + std::to_string(i);
        const std::string value = project->ReadSetting(section, key);
        if (equalNoCase(value.c_str(), "STRINGS"))
            return 0;
        if (value.empty()) {
            // The options are confirmed before the driver is listed, so Cancel leaves the list
            // unchanged.
            if (EditStringsDriverOptions(parent) == 1)
                project->WriteSetting(section.c_str(), key.c_str(), "STRINGS");
            return 0;
        }
    }
}
