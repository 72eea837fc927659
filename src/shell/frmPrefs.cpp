/*
 * Builds the preferences dialog and carries its one setting between the check box, the running
 * program and the preferences file. Event_Open, run from opened(), copies App's
 * Default2SampleFolders into the box and forgets any earlier click. Close copies the box back into
 * App, marks the key changed when the user clicked, asks PreferenceWriter to write it and report a
 * failure, and then closes.
 */
#include "shell/frmPrefs.h"

#include "shell/App.h"
#include "shell/Module1Globals.h"
#include "shell/PreferenceWriter.h"
#include "shell/iniClass.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

frmPrefs* frmPrefs::instance()
{
    return implicitInstance<frmPrefs>();
}

frmPrefs::frmPrefs()
{
    setWindowTitle(QStringLiteral("Preferences"));
    setCloseBox(false);
    setMinimizeBox(false);
    setMaximizeBox(false);
    setFixedContentSize(263, 141);

    auto* group = place(new QGroupBox, QStringLiteral("GroupBox1"), 20, 14, 223, 73);
    group->setFont(designFont(12));

    auto* box = place(new QCheckBox(QStringLiteral("Default to Sample Folders")), QStringLiteral("CheckBox1"),
                      42, 43, 182, 20);
    box->setFont(designFont(12));
    // Event_Open overwrites this with App's setting whenever the dialog opens.
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this] { m_boxClicked = true; });

    auto* close = place(new QPushButton(QStringLiteral("Close")), QStringLiteral("PushButton1"), 163, 103, 80, 22);
    close->setFont(designFont());
    setDefaultButton(close);
    connect(close, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

QGroupBox* frmPrefs::GroupBox1() const { return control<QGroupBox>(QStringLiteral("GroupBox1")); }
QCheckBox* frmPrefs::CheckBox1() const { return control<QCheckBox>(QStringLiteral("CheckBox1")); }
QPushButton* frmPrefs::PushButton1() const { return control<QPushButton>(QStringLiteral("PushButton1")); }

void frmPrefs::Event_Open()
{
    CheckBox1()->setChecked(App::instance()->Default2SampleFolders);
    // Must follow setChecked, whose change of state fires toggled and would otherwise count as a
    // click.
    m_boxClicked = false;
}

void frmPrefs::PushButton1_Action()
{
    const bool checked = CheckBox1()->isChecked();
    App::instance()->Default2SampleFolders = checked;
    // The setting holds for this run even when the file cannot be written;
    // the user hears of that once, and the dialog closes either way.
    try {
        if (m_boxClicked && Module1::myINI)
            Module1::myINI->MarkChanged(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"));
        PreferenceWriter writer(Module1::myINI.get());
        writer.writeText(QStringLiteral("Prefs"), QStringLiteral("Default2SampleFolders"),
                         checked ? QStringLiteral("1") : QStringLiteral("0"));
        writer.reportFailure();
    } catch (...) {
    }
    close();
}
