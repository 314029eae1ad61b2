/*
 * Shows the About box: a label with the program's name and build version, and one default button
 * that accepts the dialog, laid out below it at the right.
 */
#include "CAboutDlg.h"

#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    res::SetControlId(this, res::IDD_ABOUTBOX);
    setWindowTitle(QStringLiteral("Pelmar Info"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* text = new QLabel(QStringLiteral("TeskEMap %1 - site maps and live video of networked DVRs")
                                .arg(QStringLiteral(TESKEMAP_VERSION)),
                            this);
    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    // The stretch before the button pushes it to the row's right edge.
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // Taken after both rows are in the layout, so the dialog is fixed to the size its text and
    // button need and cannot be resized.
    setFixedSize(sizeHint());
}
