/*
 * Asks on first start where the office data lives. Three radio choices each sit above a panel of
 * fields, and a panel can be edited only while its choice is checked. 開始 gathers the checked
 * choice's fields into an OfficeSetup and passes it to setUpOffice. A ConfigError is shown and
 * keeps the dialog open; on success the returned program folder is stored and the dialog is
 * accepted. Each input carries an object name so it can be found by name.
 */
#include "firststartdialog.h"

#include "app/startuperrors.h"
#include "base/messages.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vela::app {

namespace {

// Proposed for a new office and for the local data of a workstation of another machine's
// office.
QString proposedRoot()
{
    // The same proposal fills both the new-office folder and the workstation folder of the
    // other-server choice.
    return QDir::homePath() + QStringLiteral("/vela-office");
}

} // namespace

FirstStartDialog::FirstStartDialog(base::Messages &messages, QWidget *parent)
    : QDialog(parent)
    , m_messages(messages)
    , m_newOffice(new QRadioButton(QStringLiteral("新しい事務所を始める"), this))
    , m_thisMachine(new QRadioButton(QStringLiteral("この機械にある事務所のデータを使う"), this))
    , m_otherServer(new QRadioButton(
              QStringLiteral("ほかの機械のサーバーにある事務所のデータを使う"), this))
{
    setObjectName(QStringLiteral("FirstStartDialog"));
    setWindowTitle(QStringLiteral("VELA 見積 − 事務所のデータの場所"));
    m_newOffice->setObjectName(QStringLiteral("newOffice"));
    m_thisMachine->setObjectName(QStringLiteral("thisMachine"));
    m_otherServer->setObjectName(QStringLiteral("otherServer"));

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("このコンピューターで VELA 見積を使う準備をします。"
                                            "事務所のデータ（見積データベース、バックアップ）の"
                                            "場所を選んでください。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Adds the radio button, then an indented form panel under it. The panel starts disabled and
    // follows the button's toggled state, so only the checked choice's fields can be edited.
    // Returns the panel and its form for the caller to fill.
    const auto panelFor = [&](QRadioButton *choice) {
        layout->addSpacing(8);
        layout->addWidget(choice);
        auto *panel = new QWidget(this);
        auto *form = new QFormLayout(panel);
        form->setContentsMargins(28, 0, 0, 0);
        layout->addWidget(panel);
        panel->setEnabled(false);
        // Radio buttons with the same parent are auto-exclusive: checking one unchecks the
        // previous one, and that disables its panel.
        connect(choice, &QRadioButton::toggled, panel, &QWidget::setEnabled);
        return std::pair(panel, form);
    };

    {
        auto [panel, form] = panelFor(m_newOffice);
        // folderField returns the line edit, but the row that holds the edit and its browse button
        // is what goes into the form, hence parentWidget.
        m_newRoot = folderField(QStringLiteral("newRoot"), proposedRoot(), panel);
        form->addRow(QStringLiteral("データのフォルダー（空のフォルダー）"),
                     m_newRoot->parentWidget());
        m_companyName = new QLineEdit(panel);
        m_companyName->setObjectName(QStringLiteral("companyName"));
        m_companyName->setPlaceholderText(
                QStringLiteral("帳票に印刷する会社名（あとで変更できます）"));
        form->addRow(QStringLiteral("会社名"), m_companyName);
    }
    {
        auto [panel, form] = panelFor(m_thisMachine);
        m_existingRoot = folderField(QStringLiteral("existingRoot"), QString(), panel);
        m_existingRoot->setPlaceholderText(QStringLiteral("V_DEDEV.FDB のあるフォルダー"));
        form->addRow(QStringLiteral("データのフォルダー"), m_existingRoot->parentWidget());
    }
    {
        auto [panel, form] = panelFor(m_otherServer);
        // The structured bindings are taken through init-captures, because a lambda cannot capture
        // them directly before C++20.
        const auto field = [&, form = form, panel = panel](
                                   const char *name, const QString &label, const QString &hint) {
            auto *edit = new QLineEdit(panel);
            edit->setObjectName(QLatin1String(name));
            edit->setPlaceholderText(hint);
            form->addRow(label, edit);
            return edit;
        };
        m_server = field("server",
                         QStringLiteral("サーバー名"),
                         QStringLiteral("データベースのある機械の名前か IP アドレス"));
        m_databasePath = field("databasePath",
                               QStringLiteral("データベースのパス"),
                               QStringLiteral("そのサーバーでの V_DEDEV.FDB のパス"));
        m_programsFolder = field("programsFolder",
                                 QStringLiteral("プログラムのフォルダー"),
                                 QStringLiteral("共有のプログラムのフォルダー（なければ空）"));
        m_password = field("password",
                           QStringLiteral("パスワード"),
                           QStringLiteral("サーバーの PASS.inf と同じもの（なければ空）"));
        m_password->setEchoMode(QLineEdit::Password);
        m_workstationRoot = folderField(QStringLiteral("workstationRoot"), proposedRoot(), panel);
        form->addRow(QStringLiteral("この機械のデータのフォルダー"),
                     m_workstationRoot->parentWidget());
    }

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *start = buttons->addButton(QStringLiteral("開始"), QDialogButtonBox::AcceptRole);
    start->setObjectName(QStringLiteral("start"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("終了"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addSpacing(8);
    layout->addWidget(buttons);
    connect(start, &QPushButton::clicked, this, &FirstStartDialog::start);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This is checked only after the panels are connected, so toggled fires and enables the
    // new-office panel; checking it earlier would leave that panel disabled.
    m_newOffice->setChecked(true);
    // The width is fixed at 720 and the height follows the layout's own hint.
    resize(720, sizeHint().height());
}

QLineEdit *FirstStartDialog::folderField(const QString &name, const QString &start, QWidget *panel)
{
    auto *row = new QWidget(panel);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(start, row);
    edit->setObjectName(name);
    auto *browse = new QToolButton(row);
    browse->setText(QStringLiteral("参照…"));
    line->addWidget(edit);
    line->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, [this, edit] {
        // The browser opens at the field's current folder, or at home when the field is empty;
        // cancelling returns an empty string and leaves the field unchanged.
        const QString chosen = QFileDialog::getExistingDirectory(
                this,
                QStringLiteral("事務所のデータのフォルダー"),
                edit->text().isEmpty() ? QDir::homePath() : edit->text());
        if (!chosen.isEmpty())
            edit->setText(QDir::toNativeSeparators(chosen));
    });
    return edit;
}

OfficeSetup FirstStartDialog::setup() const
{
    OfficeSetup s;
    // Only the checked choice's fields are read, and anything typed under the other choices is
    // ignored. New office is the fallback when neither of the other two is checked.
    if (m_thisMachine->isChecked()) {
        s.kind = OfficeSetup::ThisMachine;
        s.dataRoot = m_existingRoot->text();
    } else if (m_otherServer->isChecked()) {
        s.kind = OfficeSetup::OtherServer;
        s.dataRoot = m_workstationRoot->text();
        s.server = m_server->text();
        s.databasePath = m_databasePath->text();
        s.programsFolder = m_programsFolder->text();
        s.password = m_password->text();
    } else {
        s.kind = OfficeSetup::NewOffice;
        s.dataRoot = m_newRoot->text();
        s.companyName = m_companyName->text();
    }
    return s;
}

void FirstStartDialog::start()
{
    try {
        // Only ConfigError is caught here; any other exception from setUpOffice propagates out of
        // the slot.
        m_programFolder = setUpOffice(setup());
    } catch (const ConfigError &e) {
        m_messages.notice(e.message());
        // The dialog stays open so the user can correct the fields and try again.
        return;
    }
    // Accepted only after m_programFolder holds the folder that setUpOffice returned.
    accept();
}

} // namespace vela::app
